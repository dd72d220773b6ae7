#pragma once

#include "raravu_rarive/audio/held_back_files.h"
#include "raravu_rarive/core/models.h"
#include "raravu_rarive/platform/media_deck.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace raravu_rarive {

class AutomaticVolumeLeveler;
class Clock;
class OutputRetry;
class SeamProbe;
class TrackEnvelope;

// What the playlist was doing when something else took the air.
struct PlaybackSnapshot {
    int index = -1;
    qint64 position_ms = 0;
    bool was_playing = false;
    bool operator==(const PlaybackSnapshot&) const = default;
};

// The daily programme: plays the persisted playlist on an on-air deck, preloads the next row
// on a silent standby deck and crossfades through it, fades every track, heals stalls in
// stages and removes rows that cannot be played.
class PlaylistController : public QObject {
    Q_OBJECT
    // The records used when the owner passes none; declared first so that they exist before
    // the references below are bound to them.
    std::unique_ptr<AudioConfig> own_config_;
    std::unique_ptr<QStringList> own_rejected_;

public:
    // `state`, `audio_config` and `rejected_files` are the settings document's own records,
    // edited in place; a controller given none keeps a default record of its own.
    explicit PlaylistController(PlaylistState& state, const Clock& clock, QObject* parent = nullptr,
                                AudioConfig* audio_config = nullptr, QStringList* rejected_files = nullptr,
                                DeckFactory decks = {});
    ~PlaylistController() override;

    const QStringList& files() const { return state.files; }
    std::optional<QString> current_path() const;

    // Editing.
    void add_files(const QStringList& files);
    void add_folder(const QString& folder);
    void remove_indices(const std::vector<int>& indices);
    void clear();
    // The audio files of `files` that `resolve` (found_audio_files, or answers taken ahead of
    // it) finds regular files, as it resolves them, less the refused ones.
    using FileResolver = std::function<QStringList(const QStringList&)>;
    void replace_files(const QStringList& files, const FileResolver& resolve = {});
    // Takes `files` as the playlist, `row` being the file on the air, which plays on: nothing
    // is stopped or loaded again.
    void adopt_files(const QStringList& files, int row);
    void reorder(const QStringList& ordered_files);
    void prepare_saved_track();

    // The one way a track starts.
    void play_index(int index, qint64 position_ms = 0);
    // Starts `index` from its start before its planned one, when nothing is planned on the air
    // until then (the event before it ended early): the air is ahead of the plan.
    void play_ahead_of_plan(int index);

    // Transport.
    void toggle_play_pause();
    void pause();
    void stop();
    void next();
    void previous();
    void seek(qint64 position_ms);
    void set_volume(int value);
    void set_output_gain(double gain);
    void refresh_volume_mode();
    void reconnect_output();
    void play_after(int index);
    // Plays the paused track on from where it stands; while the sound output is lost, the track
    // waits for the server instead.
    void resume();
    // While the sound output is lost, the row on the air is to come back at `position_ms`
    // (where its rundown has moved on to meanwhile) rather than where it stopped.
    void wait_at(qint64 position_ms);
    // A track is loaded, or waits for the sound output to be loaded again.
    bool has_media() const;
    // The air went on from a row that ended before its planned end (a file cut short after the
    // day was planned) or failed: the row on the air started ahead of its plan. It plays on from
    // there; the synchronisation leaves it until the air is paused or a row is sent for again.
    bool ahead_of_plan() const { return _ahead; }
    PlaybackSnapshot snapshot() const;
    void restore(const PlaybackSnapshot& snapshot, ResumeMode mode);

    // Timer slots, public so that tests drive them.
    void _preload_tick();
    // The preload tick comes every `ms` (at least its step, at most a second).
    void preload_every(qint64 ms);
    void _health_tick();
    void _freeze_tick();
    void _retry_output();

    std::optional<int> _next_preload_index() const;
    bool _is_rejected(const QString& path) const;
    // Rejected, or held back since it failed on the air: no row of it is to start.
    bool refuses(const QString& path) const { return _is_rejected(path) || held_back.holds(path); }
    void _reject_index(int index, const QString& reason);
    void _play_available_from(int start);
    // The first row from `start` on, wrapping round, whose file is there and not refused.
    std::optional<int> _available_from(int start) const;
    void _reset_health_monitor(double grace_seconds, std::optional<qint64> position = std::nullopt,
                               bool reset_stage = true);

    PlaylistState& state;
    AudioConfig& audio_config;
    QStringList& rejected_files;
    bool _rejecting = false;
    HeldBackFiles held_back;
    std::function<bool()> can_play;
    // How long `row`, the next row, waits for its planned start once the row on the air ends
    // (0 or less: it follows at once). A rundown that plans a gap or a protected window between
    // them holds it back: started at once, it was heard for a moment until the plan stopped it.
    std::function<qint64(int row)> wait_for_row;
    // How long from now `row` is planned to begin (negative once that is past); nothing for a
    // row the plan does not hold. Each seam draws the next row toward it (toward_plan).
    std::function<std::optional<qint64>(int row)> planned_start_in;
    MediaDeck* player;
    AutomaticVolumeLeveler* volume_leveler;
    TrackEnvelope* envelope;
    qint64 _pending_position = 0;
    qint64 _last_progress_position = 0;
    double _last_progress_at = 0.0;
    double _health_grace_until = 0.0;
    int _recovery_stage = 0;
    QTimer* health_timer;
    QTimer* freeze_timer;
    qint64 _frozen_position = -1;  // where the on-air deck stood at the last freeze tick
    double _still_s = 0.0;  // how long it has stood there
    // The last freeze tick by the program's clock and by the monotonic one (ns).
    double _freeze_tick_at = 0.0;
    std::int64_t _freeze_tick_ns = 0;
    // The monotonic clock of the freeze check, which tests move by hand.
    std::function<std::int64_t()> steady_ns;
    MediaDeck* _standby_player;
    double _tail_until = 0.0;
    double _tail_volume = 0.0;
    double _tail_duration = 0.0;
    bool _transitioning = false;
    bool _ahead = false;      // see ahead_of_plan
    int _going_on_from = -1;  // moving on from this row, which ended or failed; -1: not
    bool _leading = false;    // starting a row ahead of its plan (play_ahead_of_plan)
    bool _seam_lead = false;  // the transition is the short lead of a seam without crossfade
    // The standby deck is told to start the next track by itself at this instant of the
    // monotonic clock (ns); none when it is not.
    std::optional<std::int64_t> _next_start_ns;
    // The on-air position the preload tick saw last, and when it first saw it (none: -1).
    qint64 _reported_position = -1;
    double _reported_at = 0.0;
    QTimer* preload_timer;
    SeamProbe* seam_probe;
    // Starts the next track at its lead to the millisecond, between two preload ticks.
    QTimer* seam_timer;
    // Stops the former track when its tail ends. Stopped by the next preload tick instead, it
    // sounded up to a tick longer under the new one wherever it had not ended by itself: a
    // FLAC track whose stream started on an idle sound server reaches its end later than its
    // position says, and as the first track it overlapped the next one by 30-37 ms.
    QTimer* tail_timer;
    // The sound output is lost: the row on the air waits, at `_outage_position`, for the
    // server to answer; `outage` asks it again and again (its timer: `outage_timer`).
    bool _output_lost = false;
    bool _output_lost_told = false;  // the journal has the loss, and not yet the output back
    qint64 _outage_position = 0;
    OutputRetry* outage;
    QTimer* outage_timer;

signals:
    void playlist_changed();
    void track_changed(int index, const QString& path);
    void position_changed(qint64 position, qint64 duration);
    void playback_changed(bool playing);
    void error_occurred(const QString& message);
    void self_healed(const QString& kind, const QString& path);
    void track_rejected(const QString& path, const QString& reason, qint64 remaining_ms, int index);
    // The row on the air has ended and the next one, `row`, waits `wait_ms` for its planned start.
    void row_held(int row, qint64 wait_ms);

private:
    // `fade_in_from`: the transition gain the new take starts with when fades are on.
    void _swap_preloaded(bool crossfade = false, double fade_in_from = 0.0);
    void start_next_at(qint64 until_ms);
    void call_off_next_start();
    qint64 carried_position(const MediaDeck& deck);
    // True when the former track's tail, `remaining` seconds from its end (none left), may stop.
    bool tail_may_end(double remaining) const;
    // The length of `deck`'s track, `path` of the playlist. An ADTS stream carries none: the
    // player guesses it from the bit rate, some 30 ms short, where the playlist counted frames;
    // an MP3 without a header that tells is known to its player only once it plays.
    qint64 track_length(const MediaDeck& deck, const QString& path) const;
    // How long before the end of the on-air track `on_air` the next one, `next`, starts at a
    // seam without overlap.
    qint64 seam_lead(const QString& on_air, const QString& next) const;
    void _on_position();
    void _on_playback_state(QMediaPlayer::PlaybackState state);
    void _on_media_status(QMediaPlayer::MediaStatus status);
    void _on_error(QMediaPlayer::Error error, const QString& text);
    void _on_output_lost(const QString& text, qint64 position, bool was_playing);
    void _tell_output_back();
    void _resume_after_outage();
    void _end_outage();
    void _reject_damaged(int row, const QString& path, qint64 remaining);
    // Goes on past `index`, whose file is held back, as from a row that failed.
    void pass_over_held(int index);
    void remove_rejected_row(int index, const QString& reason, qint64 remaining, int new_current);
    qint64 remaining_of(const QString& path) const;
    // Loads `path` on the on-air deck, to start at `_pending_position`.
    void load(const QString& path);
    void connect_on_air(MediaDeck* deck);
    void disconnect_on_air(MediaDeck* deck);
    void restart_envelope(double fade_in_from = 0.0);
    // `may_lead`: the air may run ahead of the plan from here (see ahead_of_plan).
    void _skip_current(bool may_lead);
    // Moves on from the row on the air, which ended or failed, and notes whether the air is now
    // ahead of the plan.
    void go_on_from_current();
    void note_start_against_plan(int row);
    // True when a row between `from` and `to`, passed over, was not refused (its file had gone),
    // or when `to` is no later row.
    bool passed_gone_rows(int from, int to) const;
    // How long the row after the one on the air waits, by `wait_for_row`.
    qint64 held_for(int row) const;
    qint64 toward_plan(int row, qint64 until_ms) const;
    bool may_start_under_deadline(bool seam, qint64 until_ms) const;
    double now() const;

    const Clock& clock_;
};

}  // namespace raravu_rarive
