#pragma once

#include "raravu_rarive/audio/playlist_controller.h"

namespace raravu_rarive {

// Scheduled programmes, transition clips, recovered event clips and previews: short
// sequences played after fading the playlist out, skipping files that fail to decode, and
// handing the playlist back by the sequence's completion mode.
class ScheduledClipCoordinator : public QObject {
    Q_OBJECT
public:
    ScheduledClipCoordinator(PlaylistController& playlist, AudioConfig& config, const Clock& clock,
                             QObject* parent = nullptr, DeckFactory decks = {});

    bool is_active() const { return !_path.isEmpty(); }
    QString current_path() const { return _path; }
    void start(const QString& path);
    bool start_sequence(const QStringList& paths, ResumeMode completion_mode = ResumeMode::NEXT_TRACK,
                        const std::optional<PlaybackSnapshot>& snapshot_override = std::nullopt, bool fade = true,
                        qint64 start_position_ms = 0);
    void preload(const QString& path);
    // The loaded clip `path` starts by itself at `due` (an instant of the clock), off the GUI
    // thread, at the volume of its fade-in's head; the sequence that starts it at that minute
    // takes it up where it stands. Nothing while a clip plays, or when `path` is not loaded.
    void start_on_time(const QString& path, const DateTime& due);
    // The start told by start_on_time is not to come: the clip waits loaded, silent.
    void call_off_timed_start();
    // A start told for an instant now past that no sequence took up is called off: what was due
    // then did not start after all (another event had the air, the operator was live).
    void drop_untaken_start();
    void toggle_play_pause();
    void seek(qint64 position_ms);
    void seek_when_ready(qint64 position_ms);
    void set_volume(int value);
    void refresh_volume_mode();
    void stop();
    void cancel_and_advance();
    std::optional<PlaybackSnapshot> interrupt_for_priority();
    void cancel_for_adhan();
    std::optional<PlaybackSnapshot> take_completed_snapshot();

    // The fade timer's slot, public so that tests drive it.
    void _fade_tick();

    PlaylistController& playlist;
    AudioConfig& config;
    MediaDeck* player;
    AutomaticVolumeLeveler* volume_leveler;
    TrackEnvelope* envelope;
    QTimer* fade_timer;
    int _fade_step = 0;
    int _fade_steps = 20;
    double _fade_from = 1.0;  // the playlist's output gain when the fade began
    QString _path;
    QStringList _paths;
    int _path_index = -1;
    std::optional<PlaybackSnapshot> _snapshot;
    std::optional<PlaybackSnapshot> _completed_snapshot;
    ResumeMode _completion_mode = ResumeMode::NEXT_TRACK;
    qint64 _pending_position = 0;
    // The start told by start_on_time, until a sequence takes it up or it is called off.
    struct TimedStart {
        std::int64_t due_us;  // the clock's instant
        std::int64_t due_ns;  // the same on the monotonic clock, as the deck was told
    };
    std::optional<TimedStart> _timed_start;
    // The sound output is lost: the clip waits at `_outage_position` for the server.
    OutputRetry* outage;
    qint64 _outage_position = 0;

signals:
    void clip_started(const QString& path);
    void clip_finished(const QString& path);
    void position_changed(qint64 position, qint64 duration);
    void playback_changed(bool playing);
    void error_occurred(const QString& message);
    void clip_rejected(const QString& path, const QString& reason);
    // "output-lost" and "output-restored" around an outage; `path` is the clip's file.
    void self_healed(const QString& kind, const QString& path);

private:
    void _on_position();
    void _output_back();
    void _on_playback_state(QMediaPlayer::PlaybackState state);
    void _on_status(QMediaPlayer::MediaStatus status);
    void _on_error(QMediaPlayer::Error error, const QString& message);
    void _on_output_lost(const QString& message, qint64 position, bool was_playing);
    void _resume_after_outage();
    void _begin_clip();
    void _advance_or_finish();
    void _finish(bool restore, bool emit_finished = true);

    const Clock& clock_;
};

}  // namespace raravu_rarive
