#pragma once

#include "raravu_rarive/audio/playlist_controller.h"

namespace raravu_rarive {

// The audio files designated for a prayer's Adhan: every audio file below the prayer's own
// folder (or the shared dawn/regular folder when it has none), as resolved absolute paths,
// without repeats, in case-folded order. Empty for no folder or any file-system failure.
QStringList designated_adhan_files(const AudioConfig& config, const QString& prayer);

// The Adhan of a prayer on a player of its own: pauses the playlist, plays the chosen file,
// tries the built-in recording once when the file cannot be played, and hands the playlist
// back (or keeps its snapshot for the caller). Also previews any file as "__preview__".
// An Adhan whose sound output is lost waits for it and goes on from where it stopped. It counts
// as active at most until its length after its last progress, plus OVERDUE_MARGIN_S: an Adhan
// whose end is never reported then ends, or gives way to the next prayer's.
class AdhanCoordinator : public QObject {
    Q_OBJECT
public:
    AdhanCoordinator(PlaylistController& playlist, AudioConfig& config, const Clock& clock,
                     QObject* parent = nullptr, DeckFactory decks = {});

    bool is_active() const { return _prayer.has_value(); }
    std::optional<QString> resolve_audio(const QString& prayer);
    void play_adhan(const QString& prayer, const std::optional<PlaybackSnapshot>& snapshot_override = std::nullopt,
                    bool defer_restore = false, const std::optional<QString>& audio_override = std::nullopt,
                    qint64 start_position_ms = 0);
    void seek_when_ready(qint64 position_ms);
    std::optional<PlaybackSnapshot> interrupt_for_recovery();
    void preview(const QString& audio);
    void stop_adhan();
    void set_volume(int value);
    void refresh_volume_mode();
    std::optional<PlaybackSnapshot> take_deferred_snapshot();

    // The watch timer's slot, public so that tests drive it.
    void _watch_tick();

    static constexpr double OVERDUE_MARGIN_S = 10.0;

    PlaylistController& playlist;
    AudioConfig& config;
    MediaDeck* player;
    AutomaticVolumeLeveler* volume_leveler;
    TrackEnvelope* envelope;
    std::optional<QString> _prayer;
    std::optional<PlaybackSnapshot> _snapshot;
    bool _defer_restore = false;
    std::optional<PlaybackSnapshot> _deferred_snapshot;
    bool _fallback_attempted = false;
    qint64 _pending_position = 0;
    QString _audio;          // the file on the air while active
    qint64 _length_ms = 0;   // its length; 0 while unknown
    qint64 _progress_position = 0;
    std::optional<double> _due_by;  // when it counts as overdue; none while its length is unknown
    // The sound output is lost: the Adhan waits at `_outage_position` for the server.
    OutputRetry* outage;
    qint64 _outage_position = 0;
    QTimer* watch_timer;  // runs while active

signals:
    void adhan_started(const QString& prayer, const QString& path);
    void adhan_finished(const QString& prayer);
    void error_occurred(const QString& message);
    void clip_rejected(const QString& path, const QString& reason);
    // "output-lost" and "output-restored" around an outage, "adhan-overdue" for an Adhan that
    // never reported its end; `path` is its file.
    void self_healed(const QString& kind, const QString& path);

private:
    void _begin_file(const QString& path);
    void _on_status(QMediaPlayer::MediaStatus status);
    void _on_position();
    void _output_back();
    void _on_duration(qint64 duration);
    void _on_error(QMediaPlayer::Error error, const QString& message);
    void _on_output_lost(const QString& message, qint64 position, bool was_playing);
    void _resume_after_outage();
    bool _overdue() const;
    void _end_overdue();
    void _clear_state();
    void _finish();
    double now() const;

    const Clock& clock_;
};

}  // namespace raravu_rarive
