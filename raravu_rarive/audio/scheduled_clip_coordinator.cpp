#include "raravu_rarive/audio/scheduled_clip_coordinator.h"

#include "raravu_rarive/audio/audio_recovery.h"
#include "raravu_rarive/audio/audio_transition.h"
#include "raravu_rarive/audio/output_retry.h"
#include "raravu_rarive/audio/player_common.h"
#include "raravu_rarive/audio/volume_control.h"
#include "raravu_rarive/core/clock.h"
#include "raravu_rarive/programme/audio_sources.h"

#include <QTimer>

#include <algorithm>

namespace raravu_rarive {

namespace {

// A clip's start told again for its minute is left as it is unless that moved by more than this
// (the clock and the monotonic clock part by a little between two tellings).
constexpr std::int64_t TIMED_START_TOLERANCE_NS = 5'000'000;

}  // namespace

ScheduledClipCoordinator::ScheduledClipCoordinator(PlaylistController& playlist_, AudioConfig& config_,
                                                   const Clock& clock, QObject* parent, DeckFactory decks)
    : QObject(parent), playlist(playlist_), config(config_), clock_(clock) {
    player = or_real(std::move(decks))(this);
    volume_leveler = new AutomaticVolumeLeveler(player, config, [this] { return config.scheduled_volume; }, this);
    volume_leveler->use_clock(&clock);
    envelope = new TrackEnvelope(player, volume_leveler, config, clock, this);
    fade_timer = new QTimer(this);
    fade_timer->setInterval(100);
    connect(fade_timer, &QTimer::timeout, this, &ScheduledClipCoordinator::_fade_tick);
    connect(player, &MediaDeck::position_changed, this, [this] { _on_position(); });
    connect(player, &MediaDeck::duration_changed, this, [this] { _on_position(); });
    connect(player, &MediaDeck::playback_state_changed, this, &ScheduledClipCoordinator::_on_playback_state);
    connect(player, &MediaDeck::media_status_changed, this, &ScheduledClipCoordinator::_on_status);
    connect(player, &MediaDeck::error_occurred, this, &ScheduledClipCoordinator::_on_error);
    connect(player, &MediaDeck::output_lost, this, &ScheduledClipCoordinator::_on_output_lost);
    outage = new OutputRetry([this] { return player; }, [this] { _resume_after_outage(); }, this);
}

void ScheduledClipCoordinator::start(const QString& path) { start_sequence({path}); }

bool ScheduledClipCoordinator::start_sequence(const QStringList& paths, ResumeMode completion_mode,
                                              const std::optional<PlaybackSnapshot>& snapshot_override, bool fade,
                                              qint64 start_position_ms) {
    QStringList valid;
    for (const auto& entry : paths) {
        if (entry.isEmpty() || !is_regular_file(entry)) continue;
        valid << resolved_or_self(entry);
    }
    if (is_active() || valid.isEmpty()) return false;
    _paths = valid;
    _path_index = 0;
    _path = _paths.front();
    _completion_mode = completion_mode;
    _completed_snapshot.reset();
    _pending_position = std::max<qint64>(0, start_position_ms);
    _snapshot = snapshot_override ? *snapshot_override : playlist.snapshot();
    const bool fades_first = fade && _snapshot->was_playing;
    // Only the clip told to start, from its start and at once, is taken up as it sounds.
    if (local_file(player) != _path || fades_first || _pending_position != 0) call_off_timed_start();
    if (local_file(player) != _path) player->set_source(QUrl::fromLocalFile(_path));
    _fade_steps = std::max(1, config.fade_ms / fade_timer->interval());
    if (fades_first) {
        _fade_step = 0;
        _fade_from = playlist.volume_leveler->external_gain;
        fade_timer->start();
        return true;
    }
    _begin_clip();
    return true;
}

void ScheduledClipCoordinator::_fade_tick() {
    ++_fade_step;
    // The fade starts from the gain the playlist has (lowered by a live fade, say), not from 1.
    playlist.set_output_gain(_fade_from * (1.0 - double(_fade_step) / double(_fade_steps)));
    if (_fade_step >= _fade_steps) {
        fade_timer->stop();
        _begin_clip();
    }
}

void ScheduledClipCoordinator::_begin_clip() {
    if (_path.isEmpty()) return;
    if (_snapshot && _snapshot->was_playing) playlist.pause();
    playlist.set_output_gain(1.0);
    volume_leveler->reset();
    // A clip told to start on time has started, or is about to: it plays on from there, its
    // fade-in from the head it started with.
    const std::optional<TimedStart> told = std::exchange(_timed_start, std::nullopt);
    const qint64 into_ms = told ? fade_in_reached_ms(told->due_ns) : 0;
    begin_take(*envelope, *volume_leveler, config, clock_, told ? envelope->fade_in_gain(into_ms, player->duration()) : 0.0);
    load_unless_held(*player, _path);
    if (!told) player->set_position(_pending_position);
    if (player->is_loaded()) _pending_position = 0;
    player->play();
    if (told) envelope->take_began(clock_seconds(clock_) - double(into_ms) / 1000.0);
    emit clip_started(_path);
}

void ScheduledClipCoordinator::preload(const QString& path) {
    if (is_active() || _timed_start || path.isEmpty() || local_file(player) == path) return;
    player->set_source(QUrl::fromLocalFile(path));
}

// Started at the scheduler's tick, the clip's deck prerolled from rest and made its stream then:
// a programme due on its minute was heard 0.2-0.35 s after it on a quiet machine and 0.5-0.7 s
// under load, and lost as much of its end to its window.
void ScheduledClipCoordinator::start_on_time(const QString& path, const DateTime& due) {
    if (is_active() || path.isEmpty() || local_file(player) != path || !player->is_loaded()) return;
    const std::int64_t until_us = due.instant_us() - clock_.instant_us();
    if (until_us <= 0) return;
    const std::int64_t due_ns = monotonic_ns() + until_us * 1000;
    if (_timed_start && std::llabs(_timed_start->due_ns - due_ns) <= TIMED_START_TOLERANCE_NS) return;
    _timed_start = TimedStart{due.instant_us(), due_ns};
    const double at = double(due.instant_us()) / 1e6;
    envelope->take_began(at - double(FADE_IN_HEAD_MS) / 1000.0);
    volume_leveler->reset();
    volume_leveler->transition_gain = config.fade_ms != 0 ? envelope->fade_in_gain(FADE_IN_HEAD_MS, player->duration()) : 1.0;
    volume_leveler->refresh();
    player->play_at(due_ns);
}

void ScheduledClipCoordinator::call_off_timed_start() {
    if (!_timed_start) return;
    _timed_start.reset();
    player->stop();
}

void ScheduledClipCoordinator::drop_untaken_start() {
    if (_timed_start && !is_active() && clock_.instant_us() >= _timed_start->due_us) call_off_timed_start();
}

void ScheduledClipCoordinator::toggle_play_pause() {
    if (!is_active()) return;
    if (player->playback_state() == QMediaPlayer::PlayingState) {
        player->pause();
    } else {
        player->play();
    }
}

void ScheduledClipCoordinator::seek(qint64 position_ms) {
    if (is_active()) player->set_position(std::max<qint64>(0, position_ms));
}

void ScheduledClipCoordinator::seek_when_ready(qint64 position_ms) {
    _pending_position = std::max<qint64>(0, position_ms);
    if (is_active()) player->set_position(_pending_position);
}

void ScheduledClipCoordinator::set_volume(int value) {
    config.scheduled_volume = std::clamp(value, 0, 100);
    volume_leveler->refresh();
}

void ScheduledClipCoordinator::refresh_volume_mode() { volume_leveler->reset(); }

void ScheduledClipCoordinator::stop() {
    call_off_timed_start();
    if (!is_active()) return;
    fade_timer->stop();
    player->stop();
    _finish(true);
}

void ScheduledClipCoordinator::cancel_and_advance() { stop(); }

std::optional<PlaybackSnapshot> ScheduledClipCoordinator::interrupt_for_priority() {
    call_off_timed_start();
    if (!is_active()) return std::nullopt;
    auto kept = _snapshot;
    fade_timer->stop();
    player->stop();
    _finish(false, false);
    return kept;
}

void ScheduledClipCoordinator::cancel_for_adhan() {
    if (!is_active()) return;
    auto kept = interrupt_for_priority();
    if (kept && kept->was_playing) playlist.play_index(kept->index, kept->position_ms);
}

std::optional<PlaybackSnapshot> ScheduledClipCoordinator::take_completed_snapshot() {
    auto kept = _completed_snapshot;
    _completed_snapshot.reset();
    return kept;
}

void ScheduledClipCoordinator::_on_position() {
    if (is_active() && player->position() > _outage_position + 200) _output_back();
    emit position_changed(player->position(), player->duration());
}

void ScheduledClipCoordinator::_on_playback_state(QMediaPlayer::PlaybackState state) {
    emit playback_changed(state == QMediaPlayer::PlayingState);
}

void ScheduledClipCoordinator::_on_status(QMediaPlayer::MediaStatus status) {
    if ((status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) && _pending_position != 0) {
        qint64 position = _pending_position;
        _pending_position = 0;
        player->set_position(position);
    }
    if (status == QMediaPlayer::EndOfMedia) {
        _output_back();
        _advance_or_finish();
    }
}

// Taken up again after its output went, the clip moved on (or ended, which a stream taken up
// near its end may do before it is seen to move): the output is back.
void ScheduledClipCoordinator::_output_back() {
    if (!outage->waiting()) return;
    outage->end();
    emit self_healed(QStringLiteral("output-restored"), _path);
}

void ScheduledClipCoordinator::_on_error(QMediaPlayer::Error, const QString& message) {
    emit error_occurred(message);
    // Only a file that a decoder of its own cannot decode either is reported as damaged.
    if (damage_can_be_confirmed(_path)) {
        const QString path = _path;
        player->probe_decoding(path, this, [this, path](bool damaged) {
            if (damaged) emit clip_rejected(path, QStringLiteral("scheduled-decoder-error"));
        });
    }
    _advance_or_finish();
}

// The file is not at fault: a clip cut short by a restarting sound server (a window's closing
// clip, the night remembrance) waits for the output and goes on from where it stopped, as the
// Adhan does; ended, it gave its window's rest to silence and skipped itself.
void ScheduledClipCoordinator::_on_output_lost(const QString&, qint64 position, bool) {
    if (!is_active()) return;
    if (!outage->waiting()) {
        _outage_position = std::max<qint64>(0, position);
        emit self_healed(QStringLiteral("output-lost"), _path);
    }
    outage->lost(true);
}

void ScheduledClipCoordinator::_resume_after_outage() {
    _pending_position = _outage_position;
    retake_after_outage(*player, *envelope, *volume_leveler, config, clock_, _path, _pending_position);
}

void ScheduledClipCoordinator::_advance_or_finish() {
    if (_path_index + 1 < _paths.size()) {
        ++_path_index;
        _path = _paths[_path_index];
        _pending_position = 0;
        _begin_clip();
    } else {
        _finish(true);
    }
}

void ScheduledClipCoordinator::_finish(bool restore, bool emit_finished) {
    if (_path.isEmpty()) return;
    const QString path = _path;
    auto snapshot = _snapshot;
    _path.clear();
    _paths.clear();
    _path_index = -1;
    _snapshot.reset();
    _pending_position = 0;
    outage->end();
    fade_timer->stop();
    playlist.set_output_gain(1.0);
    if (restore && snapshot) {
        if (_completion_mode == ResumeMode::STAY_PAUSED) {
            _completed_snapshot = snapshot;
        } else {
            playlist.restore(*snapshot, _completion_mode);
        }
    }
    _completion_mode = ResumeMode::NEXT_TRACK;
    emit position_changed(0, 0);
    emit playback_changed(false);
    if (emit_finished) emit clip_finished(path);
}

}  // namespace raravu_rarive
