#include "raravu_rarive/audio/playlist_controller.h"

#include "raravu_rarive/audio/audio_recovery.h"
#include "raravu_rarive/audio/audio_transition.h"
#include "raravu_rarive/audio/media_metadata.h"
#include "raravu_rarive/audio/output_retry.h"
#include "raravu_rarive/audio/player_common.h"
#include "raravu_rarive/audio/seam_probe.h"
#include "raravu_rarive/audio/volume_control.h"
#include "raravu_rarive/core/clock.h"
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/core/let_go.h"
#include "raravu_rarive/core/text.h"
#include "raravu_rarive/programme/audio_sources.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace raravu_rarive {

namespace {

// An existing regular file whose name has a supported audio suffix.
bool accepted_audio_file(const QString& path) {
    return is_regular_file(path) && has_audio_suffix(QFileInfo(path).fileName());
}

// How long before the end of a track the next one is to sound when the tracks do not overlap.
// GStreamer plays the encoder's padding at both ends of an MP3 or ADTS AAC stream (50-90 ms of
// an MP3) as part of it: once the probe has measured where the sound of such a track on the air
// ends, the lead is what its player plays after that (its padding, and the error of its
// length); until then, and for a file that cannot be decoded, it is UNMEASURED_PADDING_MS. An
// M4A's player plays its decoder's priming before its sound: the lead grows by what the probe
// measured of that (12-21 ms at 48 kHz).
constexpr qint64 UNMEASURED_PADDING_MS = 45;
// The next track is told this long before it is to sound when it must start (play_at): its
// deck prerolls from rest, making its stream (30-70 ms, far longer on a busy machine), and
// then starts by itself on the instant. Started by the GUI thread, it sounded as late as that
// thread was busy then, and its new stream later still.
constexpr qint64 NEXT_START_AHEAD_MS = 1000;
// The most a seam moves the next row's start toward the plan's (toward_plan).
constexpr qint64 SEAM_PULL_TO_PLAN_MS = 20;
// A row that starts more than this before its planned start puts the air ahead of the plan.
constexpr qint64 AHEAD_OF_PLAN_MS = 1000;
// A start told again moves only when its instant has moved by more than this.
constexpr std::int64_t NEXT_START_TOLERANCE_NS = 2'000'000;
// The end of the on-air track and the start of the next are measured once it has played this
// long, so that the probe's decoder does not compete with the start of its stream.
constexpr qint64 SEAM_PROBE_AFTER_MS = 500;

// Media of long frames (FLAC at 22.05 kHz: 209 ms) reports its position only frame by frame,
// so a seam lead could start up to a frame late: between two reports the position is carried
// on by the clock, by at most this much (a stalled player is never carried far).
constexpr qint64 LONGEST_CARRY_MS = 250;

// A new stream that starts late (on a busy machine it moved up to 60 ms after the lead) would
// leave a gap where the former track is stopped at the end of its tail: that track sounds on
// until the new one moves, until it ends by itself, or at most this long.
constexpr double LONGEST_TAIL_WAIT_MS = 100;

// A deck that plays loaded media but whose place has not moved at all for this long (a FLAC cut
// short whose header still tells its full length, started past the bytes left) holds the air
// silent and never tells an end: the row counts as ended, and the air goes on as after any end.
// A load, a start position waiting for its media and a lost output are the deck's own to wait on.
// The stillness is counted by the monotonic clock over the ticks whose interval the program's
// clock agrees with: they agree on the air, and a clock set (a test's jump to another hour, or a
// test's clock that stands while the test runs on) counts none.
constexpr double FROZEN_AS_ENDED_S = 2.0;
constexpr int FREEZE_TICK_MS = 500;
constexpr double CLOCKS_AGREE_S = 0.25;
constexpr int TAIL_WAIT_STEP_MS = 2;

// The preload tick's step near a preload and through a tail's fade, and its longest rest while
// the preload is still far: a take cut short by a new event is followed within that rest.
constexpr int PRELOAD_TICK_MS = 50;
constexpr qint64 LONGEST_PRELOAD_REST_MS = 1000;

// True when the tracks are not to overlap: sequential mode, or a crossfade without length.
bool overlap_is_off(const AudioConfig& config, qint64 overlap) {
    return config.fade_mode != QStringLiteral("crossfade") || overlap <= 0;
}

// Clears a flag however the block it guards ends.
struct FlagGuard {
    bool& flag;
    ~FlagGuard() { flag = false; }
};

}  // namespace

PlaylistController::PlaylistController(PlaylistState& state_, const Clock& clock, QObject* parent,
                                       AudioConfig* audio_config_, QStringList* rejected_files_, DeckFactory decks)
    : QObject(parent),
      state(state_),
      audio_config(audio_config_ ? *audio_config_ : *(own_config_ = std::make_unique<AudioConfig>())),
      rejected_files(rejected_files_ ? *rejected_files_ : *(own_rejected_ = std::make_unique<QStringList>())),
      held_back(clock),
      can_play([] { return true; }),
      steady_ns(monotonic_ns),
      clock_(clock) {
    DeckFactory make = or_real(std::move(decks));
    player = make(this);
    volume_leveler = new AutomaticVolumeLeveler(player, audio_config, [this] { return state.volume; }, this);
    volume_leveler->use_clock(&clock_);
    envelope = new TrackEnvelope(player, volume_leveler, audio_config, clock_, this);
    connect_on_air(player);
    _last_progress_at = now();
    _health_grace_until = _last_progress_at + 25.0;
    health_timer = new QTimer(this);
    health_timer->setInterval(5000);
    connect(health_timer, &QTimer::timeout, this, &PlaylistController::_health_tick);
    health_timer->start();
    freeze_timer = new QTimer(this);
    freeze_timer->setInterval(FREEZE_TICK_MS);
    connect(freeze_timer, &QTimer::timeout, this, &PlaylistController::_freeze_tick);
    freeze_timer->start();
    _standby_player = make(this);
    _standby_player->set_volume(0.0);
    preload_timer = new QTimer(this);
    preload_timer->setInterval(PRELOAD_TICK_MS);
    connect(preload_timer, &QTimer::timeout, this, &PlaylistController::_preload_tick);
    preload_timer->start();
    seam_probe = new SeamProbe(this);
    seam_timer = new QTimer(this);
    seam_timer->setSingleShot(true);
    seam_timer->setTimerType(Qt::PreciseTimer);
    connect(seam_timer, &QTimer::timeout, this, &PlaylistController::_preload_tick);
    tail_timer = new QTimer(this);
    tail_timer->setSingleShot(true);
    tail_timer->setTimerType(Qt::PreciseTimer);
    connect(tail_timer, &QTimer::timeout, this, &PlaylistController::_preload_tick);
    outage = new OutputRetry([this] { return player; }, [this] { _resume_after_outage(); }, this);
    outage_timer = outage->timer;
    // A row paused for an event stays unloaded until it is to play; its output is back as soon
    // as the server answers.
    outage->answered_while_held = [this] { _tell_output_back(); };
}

PlaylistController::~PlaylistController() = default;

double PlaylistController::now() const { return clock_seconds(clock_); }

void PlaylistController::connect_on_air(MediaDeck* deck) {
    connect(deck, &MediaDeck::position_changed, this, [this] { _on_position(); });
    connect(deck, &MediaDeck::duration_changed, this, [this] { _on_position(); });
    connect(deck, &MediaDeck::playback_state_changed, this, &PlaylistController::_on_playback_state);
    connect(deck, &MediaDeck::media_status_changed, this, &PlaylistController::_on_media_status);
    connect(deck, &MediaDeck::error_occurred, this, &PlaylistController::_on_error);
    connect(deck, &MediaDeck::output_lost, this, &PlaylistController::_on_output_lost);
}

void PlaylistController::disconnect_on_air(MediaDeck* deck) { disconnect(deck, nullptr, this, nullptr); }

void PlaylistController::restart_envelope(double fade_in_from) {
    begin_take(*envelope, *volume_leveler, audio_config, clock_, fade_in_from);
}

std::optional<QString> PlaylistController::current_path() const {
    int index = state.current_index;
    if (index >= 0 && index < state.files.size()) return state.files.at(index);
    return std::nullopt;
}

void PlaylistController::play_index(int index, qint64 position_ms) {
    if (!can_play()) {
        pause();
        return;
    }
    preload_every(PRELOAD_TICK_MS);
    if (index < 0 || index >= state.files.size()) return;
    const QString path = QDir::cleanPath(state.files.at(index));
    if (held_back.holds(path)) return pass_over_held(index);
    note_start_against_plan(index);
    if (!is_regular_file(path) || _is_rejected(path)) {
        emit error_occurred(QStringLiteral("Missing audio file: ") + path);
        _reject_index(index, QStringLiteral("missing-file"));
        return;
    }
    if (_output_lost) {
        // Without a server a player would play in silence: the row waits for the server.
        state.current_index = index;
        _outage_position = std::max<qint64>(0, position_ms);
        emit track_changed(index, path);
        _retry_output();
        return;
    }
    bool crossfade = _transitioning;
    // The next track told to start by itself has started, or is about to: it plays on from there,
    // its fade-in from the head it started with (see FADE_IN_HEAD_MS).
    const std::optional<std::int64_t> told_ns = _next_start_ns;
    const std::optional<double> deadline = envelope->deadline;
    const bool swapped = local_file(_standby_player) == path && _standby_player->is_loaded();
    const bool sounding = swapped && told_ns && position_ms == 0;
    const qint64 into_ms = sounding ? fade_in_reached_ms(*told_ns) : 0;
    const double fade_in_from = sounding ? envelope->fade_in_gain(into_ms, _standby_player->duration()) : 0.0;
    if (swapped) {
        _swap_preloaded(crossfade, fade_in_from);
    } else {
        call_off_next_start();
    }
    state.current_index = index;
    _pending_position = std::max<qint64>(0, position_ms);
    _reset_health_monitor(25.0, position_ms);
    volume_leveler->reset();
    restart_envelope(fade_in_from);
    if (local_file(player) != path) {
        load(path);
    } else if (sounding) {
        _pending_position = 0;
    } else {
        player->set_position(std::max<qint64>(0, position_ms));
        _pending_position = 0;
    }
    player->play();
    // Raised on before the handlers of the change of track run, however long they take.
    if (sounding) {
        envelope->take_began(now() - double(into_ms) / 1000.0);
        // A row that took over by itself under the fade toward an event (may_start_under_deadline)
        // keeps that fade: it is the air's, and the event's start reads it as the air gone silent.
        envelope->deadline = deadline;
        envelope->wake();
    }
    emit track_changed(index, path);
}

void PlaylistController::play_ahead_of_plan(int index) {
    _leading = true;
    play_index(index);
    _leading = false;
}

// The deck is told where to start along with the file, so that it seeks as it loads and a
// track that is to play goes on to sound by itself: seeking only once the GUI thread had heard
// of the load, a start part-way in came as late as that thread was busy (see GstDeck::Onward).
void PlaylistController::load(const QString& path) {
    player->set_source(QUrl::fromLocalFile(path));
    if (_pending_position > 0) player->set_position(_pending_position);
}

void PlaylistController::_on_playback_state(QMediaPlayer::PlaybackState playback) {
    // The preload tick rests while nothing plays and no tail fades; playback wakes it.
    if (playback == QMediaPlayer::PlayingState) {
        preload_every(PRELOAD_TICK_MS);
        if (!preload_timer->isActive()) preload_timer->start();
    }
    emit playback_changed(playback == QMediaPlayer::PlayingState);
}

// ---- editing

void PlaylistController::add_files(const QStringList& files) {
    QSet<QString> known;
    for (const auto& entry : std::as_const(state.files)) known.insert(resolved_or_self(entry));
    bool added = false;
    for (const auto& item : files) {
        if (!accepted_audio_file(item)) continue;
        auto resolved = try_resolved(item);
        if (!resolved || known.contains(*resolved) || _is_rejected(*resolved)) continue;
        state.files.append(*resolved);
        state.durations_ms[*resolved] = audio_duration_ms(*resolved);
        known.insert(*resolved);
        added = true;
    }
    if (added) emit playlist_changed();
}

void PlaylistController::add_folder(const QString& folder) {
    try {
        if (entry_kind(folder) != EntryKind::FOLDER) return;
    } catch (const OSError&) {
        return;
    }
    AudioWalk walk = walk_audio_files(folder);
    if (walk.failed) return;
    QStringList texts;
    QSet<QString> seen;
    for (const auto& file : walk.files) {
        if (seen.contains(file)) continue;
        seen.insert(file);
        texts << file;
    }
    std::stable_sort(texts.begin(), texts.end(),
                     [](const QString& a, const QString& b) { return case_fold(a) < case_fold(b); });
    add_files(texts);
}

void PlaylistController::remove_indices(const std::vector<int>& indices) {
    const auto current = current_path();
    std::vector<int> rows(indices.begin(), indices.end());
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int index : rows) {
        if (index < 0 || index >= state.files.size()) continue;
        QString removed = state.files.takeAt(index);
        if (!state.files.contains(removed)) state.durations_ms.erase(removed);
    }
    if (current && state.files.contains(*current)) {
        state.current_index = int(state.files.indexOf(*current));
    } else if (state.files.isEmpty()) {
        stop();
        state.current_index = -1;
    } else {
        state.current_index = std::min(state.current_index, int(state.files.size()) - 1);
    }
    emit playlist_changed();
}

void PlaylistController::clear() {
    stop();
    state.files.clear();
    state.durations_ms.clear();
    state.current_index = -1;
    state.position_ms = 0;
    emit playlist_changed();
}

void PlaylistController::replace_files(const QStringList& files, const FileResolver& resolve) {
    stop();
    // Taken as found: a day's rundown, looked at ahead, comes as one list.
    QStringList accepted = resolve ? resolve(files) : found_audio_files(files);
    if (!rejected_files.isEmpty()) {
        // The refused files' forms are taken once for the whole list, as _is_rejected takes them.
        QSet<QString> refused;
        for (const auto& entry : rejected_files) {
            refused.insert(case_fold(QDir::current().absoluteFilePath(entry)));
            if (const auto resolved = try_resolved(entry)) refused.insert(case_fold(*resolved));
        }
        accepted.removeIf([&refused](const QString& resolved) { return refused.contains(case_fold(resolved)); });
    }
    let_go(std::exchange(state.files, std::move(accepted)));
    state.current_index = -1;
    state.position_ms = 0;
    emit playlist_changed();
}

void PlaylistController::adopt_files(const QStringList& files, int row) {
    let_go(std::exchange(state.files, files));
    state.current_index = row;
    emit playlist_changed();
}

void PlaylistController::reorder(const QStringList& ordered_files) {
    QStringList a = ordered_files;
    QStringList b = state.files;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    if (a != b) return;
    const auto current = current_path();
    state.files = ordered_files;
    if (current && !current->isEmpty()) state.current_index = int(state.files.indexOf(*current));
    emit playlist_changed();
}

void PlaylistController::prepare_saved_track() {
    const auto path = current_path();
    if (!path || path->isEmpty() || !is_regular_file(*path)) return;
    _pending_position = std::max<qint64>(0, state.position_ms);
    _reset_health_monitor(25.0);
    volume_leveler->reset();
    restart_envelope();
    load(*path);
    emit track_changed(state.current_index, *path);
}

// ---- transport

void PlaylistController::toggle_play_pause() {
    if (!can_play()) {
        pause();
        return;
    }
    if (player->playback_state() == QMediaPlayer::PlayingState) {
        pause();
    } else if (_output_lost) {
        _retry_output();
    } else if (player->source().isEmpty()) {
        _play_available_from(std::max(state.current_index, 0));
    } else {
        player->play();
    }
}

void PlaylistController::pause() {
    _ahead = false;
    _next_start_ns.reset();
    outage->hold();
    player->pause();
    _standby_player->pause();
    _tail_until = 0.0;
    _standby_player->set_volume(0.0);
}

void PlaylistController::stop() {
    _ahead = false;
    _next_start_ns.reset();
    outage->hold();
    player->stop();
    _standby_player->stop();
    _tail_until = 0.0;
    _standby_player->set_volume(0.0);
}

void PlaylistController::next() {
    const int count = int(state.files.size());
    if (count == 0) return;
    if (state.shuffle && count >= 2) {
        std::vector<int> candidates;
        for (int row = 0; row < count; ++row) {
            if (row != state.current_index) candidates.push_back(row);
        }
        _play_available_from(candidates[uniform_index(int(candidates.size()))]);
        return;
    }
    int following = state.current_index + 1;
    if (following >= count) {
        if (state.repeat_mode != QStringLiteral("all")) {
            stop();
            return;
        }
        following = 0;
    }
    _play_available_from(following);
}

void PlaylistController::previous() {
    const int count = int(state.files.size());
    if (count == 0) return;
    if (player->position() > 5000) {
        player->set_position(0);
        return;
    }
    int index = state.current_index - 1;
    if (index < 0) index = state.repeat_mode == QStringLiteral("all") ? count - 1 : 0;
    play_index(index);
}

void PlaylistController::seek(qint64 position_ms) {
    qint64 position = std::max<qint64>(0, position_ms);
    _reset_health_monitor(12.0, position);
    player->set_position(position);
    // A seek is no progress: a deck sent on to its place again and again while it stands still
    // (the synchronisation does so once a second with a row that lags its plan) stays frozen.
    _frozen_position = player->position();
    preload_every(PRELOAD_TICK_MS);
}

void PlaylistController::preload_every(qint64 ms) {
    const int interval = int(std::clamp<qint64>(ms, PRELOAD_TICK_MS, LONGEST_PRELOAD_REST_MS));
    if (preload_timer->interval() != interval) preload_timer->setInterval(interval);
}

void PlaylistController::play_after(int index) {
    state.current_index = index;
    next();
}

void PlaylistController::set_volume(int value) {
    state.volume = std::clamp(value, 0, 100);
    volume_leveler->refresh();
}

void PlaylistController::set_output_gain(double gain) { volume_leveler->set_external_gain(gain); }

void PlaylistController::refresh_volume_mode() { volume_leveler->reset(); }

void PlaylistController::resume() {
    if (_output_lost) {
        _retry_output();
    } else {
        player->play();
    }
}

void PlaylistController::wait_at(qint64 position_ms) {
    if (!_output_lost) return;
    _outage_position = std::max<qint64>(0, position_ms);
    // Loaded again already, it starts there once it has loaded.
    if (_pending_position != 0 && !player->is_loaded()) {
        _pending_position = _outage_position;
        player->set_position(_outage_position);
    }
}

bool PlaylistController::has_media() const { return _output_lost ? current_path().has_value() : !player->source().isEmpty(); }

PlaybackSnapshot PlaylistController::snapshot() const {
    // While the output is lost the on-air player is empty; the row waits where it was.
    if (_output_lost) return PlaybackSnapshot{state.current_index, _outage_position, !outage->held()};
    return PlaybackSnapshot{state.current_index, player->position(),
                            player->playback_state() == QMediaPlayer::PlayingState};
}

void PlaylistController::restore(const PlaybackSnapshot& snapshot, ResumeMode mode) {
    if (!snapshot.was_playing || mode == ResumeMode::STAY_PAUSED) return;
    if (mode == ResumeMode::NEXT_TRACK) {
        state.current_index = snapshot.index;
        next();
        return;
    }
    play_index(snapshot.index, snapshot.position_ms);
}

// ---- preload and crossfade

std::optional<int> PlaylistController::_next_preload_index() const {
    if (state.files.isEmpty() || state.shuffle || state.repeat_mode == QStringLiteral("one")) return std::nullopt;
    int following = state.current_index + 1;
    if (state.current_index < 0) following = 0;
    if (following >= state.files.size()) {
        if (state.repeat_mode == QStringLiteral("all")) return 0;
        return std::nullopt;
    }
    return following;
}

void PlaylistController::_preload_tick() {
    if (_tail_until != 0.0) {
        double remaining = _tail_until - now();
        if (remaining > 0) {
            _standby_player->set_volume(_tail_volume * std::min(1.0, remaining / std::max(0.001, _tail_duration)));
            return;
        }
        if (!tail_may_end(remaining)) {
            tail_timer->start(TAIL_WAIT_STEP_MS);
            return;
        }
        _standby_player->stop();
        _standby_player->set_volume(0.0);
        _tail_until = 0.0;
    }
    if (player->playback_state() != QMediaPlayer::PlayingState) {
        // Nothing to do until the on-air deck plays again (_on_playback_state restarts the
        // timer), so an idle program does not wake twenty times a second for it.
        preload_timer->stop();
        _reported_position = -1;
        return;
    }
    auto index = _next_preload_index();
    if (!index) return call_off_next_start();
    const QString on_air = state.files.value(state.current_index);
    const qint64 fade_ms = audio_config.fade_ms;
    // A take that the programme cuts short ends at its planned end, silent from there: the next
    // row starts there as at the end of a file, not once a synchronisation started it cold.
    const std::optional<qint64> take = envelope->planned_take ? envelope->planned_take() : std::nullopt;
    const qint64 length = track_length(*player, on_air);
    qint64 remaining = (take ? std::min(*take, length) : length) - carried_position(*player);
    const qint64 preload_due = std::max<qint64>(30000, 2 * fade_ms);
    const bool preloading = remaining <= preload_due;
    // A next row whose file has gone (its folder or share dropped out) is passed over here as the
    // end of the track passes over it, and the row after it is preloaded in its place: found only
    // as its turn came, that row started cold a second or two after every separator. Looked for
    // on disk only once the preload is near, not twenty times a second through the whole track.
    // Far from it, the tick only waits for the preload to come due: it rests until then.
    preload_every(remaining - preload_due);
    if (preloading) index = _available_from(*index);
    if (!index) return call_off_next_start();
    const QString path = state.files.at(*index);
    // Measured only where a seam without overlap comes: the end of the track on the air and the
    // start of the next (before the preload nears, of the next row as the order has it).
    if (overlap_is_off(audio_config, fade_ms) && player->position() >= SEAM_PROBE_AFTER_MS) {
        seam_probe->measure(on_air);
        seam_probe->measure_start(path);
    }
    if (!preloading) return call_off_next_start();
    // At its end by the clock, or of no known length: a start told stands, and the end swaps.
    // (Called off there, the next track of a FLAC or WMA, whose position runs past its length
    // a frame at a time, started only once the end had reached the GUI thread: 40-110 ms late.)
    // A cut take has no end to swap at.
    if (remaining <= 0 && !take) return;
    if (local_file(_standby_player) != path) {
        call_off_next_start();
        _standby_player->set_source(QUrl::fromLocalFile(path));
    }
    qint64 overlap = std::min({fade_ms, player->duration() / 3, std::max<qint64>(0, track_length(*_standby_player, path) / 3)});
    if (!_standby_player->is_loaded() || held_for(*index) > 0) return call_off_next_start();
    // Without a crossfade the next track would start only once the end has been reported: it
    // starts where the sound of the former one ends instead, that track sounding on as a short
    // tail to its end.
    const bool seam = overlap_is_off(audio_config, overlap);
    const qint64 until = toward_plan(*index, remaining - (seam ? seam_lead(on_air, path) : overlap));
    if (until > NEXT_START_AHEAD_MS || !may_start_under_deadline(seam, until)) return call_off_next_start();
    if (until > 0) {
        start_next_at(until);
        // The swap follows the start: the next tick would come up to a whole interval after it.
        if (until < preload_timer->interval()) seam_timer->start(int(until));
        return;
    }
    _transitioning = true;
    _seam_lead = seam;
    FlagGuard guard{_transitioning};
    FlagGuard seam_guard{_seam_lead};
    play_index(*index);
}

// A fade toward an event's deadline is never replaced by a crossfade. A seam without overlap
// still hands over to a row that begins before the deadline, as the end of the track does: called
// off, the short row cut to end at the event (a separator filling the last seconds) waited silent
// until a synchronisation started it cold.
bool PlaylistController::may_start_under_deadline(bool seam, qint64 until_ms) const {
    const std::optional<double>& deadline = envelope->deadline;
    return !deadline || (seam && now() + double(until_ms) / 1000.0 < *deadline);
}

bool PlaylistController::tail_may_end(double remaining) const {
    return player->position() > 0 || _standby_player->playback_state() != QMediaPlayer::PlayingState ||
           -remaining * 1000.0 >= LONGEST_TAIL_WAIT_MS;
}

qint64 PlaylistController::carried_position(const MediaDeck& deck) {
    const qint64 reported = deck.position();
    const double at = now();
    if (reported != _reported_position) {
        _reported_position = reported;
        _reported_at = at;
    }
    return reported + std::clamp<qint64>(std::llround((at - _reported_at) * 1000.0), 0, LONGEST_CARRY_MS);
}

qint64 PlaylistController::track_length(const MediaDeck& deck, const QString& path) const {
    const bool adts = local_file(&deck).endsWith(QLatin1String(".aac"), Qt::CaseInsensitive);
    if (!adts && deck.duration() > 0) return deck.duration();
    const auto counted = state.durations_ms.find(path);
    return counted != state.durations_ms.end() && counted->second > 0 ? counted->second : deck.duration();
}

qint64 PlaylistController::seam_lead(const QString& on_air, const QString& next) const {
    // The next track is heard only once its player has played what comes before its sound.
    const qint64 start = seam_probe->audible_start_ms(next).value_or(0);
    if (!SeamProbe::measures(on_air)) return start;
    const auto end = seam_probe->audible_end_ms(on_air);
    if (!end) return start + UNMEASURED_PADDING_MS;
    return start + track_length(*player, on_air) - *end;
}

// The next track starts by itself `until_ms` from now, at the volume it is to take the air with
// (a fade-in at its head), so that the GUI thread need not be on time for it; the swap follows
// when that thread gets to it. The volume follows a MUTE or a change of level until then.
void PlaylistController::start_next_at(qint64 until_ms) {
    const qint64 length = track_length(*_standby_player, local_file(_standby_player));
    const double volume = audio_config.fade_ms != 0 ? volume_leveler->fresh_volume(envelope->fade_in_gain(FADE_IN_HEAD_MS, length))
                                                    : player->volume();
    if (_standby_player->volume() != volume) _standby_player->set_volume(volume);
    const std::int64_t due = monotonic_ns() + until_ms * 1'000'000;
    if (_next_start_ns && std::llabs(*_next_start_ns - due) <= NEXT_START_TOLERANCE_NS) return;
    _next_start_ns = due;
    _standby_player->play_at(due);
}

// The next track is not to start by itself after all: it waits in silence, loaded.
void PlaylistController::call_off_next_start() {
    if (!_next_start_ns) return;
    _next_start_ns.reset();
    _standby_player->stop();
    _standby_player->set_volume(0.0);
}

void PlaylistController::_swap_preloaded(bool crossfade, double fade_in_from) {
    _next_start_ns.reset();
    MediaDeck* old = player;
    disconnect_on_air(old);
    player = _standby_player;
    _standby_player = old;
    volume_leveler->set_deck(player);
    envelope->follow(player);
    envelope->last_source.reset();
    volume_leveler->transition_gain = audio_config.fade_ms != 0 ? fade_in_from : 1.0;
    volume_leveler->refresh();
    connect_on_air(player);
    if (crossfade) {
        _tail_volume = old->volume();
        const qint64 left = std::max<qint64>(0, track_length(*old, state.files.value(state.current_index)) - carried_position(*old));
        _tail_duration = double(_seam_lead ? left : std::min<qint64>(audio_config.fade_ms, left)) / 1000.0;
        _tail_until = now() + _tail_duration;
        preload_every(PRELOAD_TICK_MS);  // the tail fades at each tick
        tail_timer->start(int(std::ceil(_tail_duration * 1000.0)) + 1);
    } else {
        old->stop();
        old->set_volume(0.0);
    }
}

// ---- rejection

bool PlaylistController::_is_rejected(const QString& path) const {
    if (rejected_files.isEmpty()) return false;
    const QString normalized = normalized_audio_path(path);
    for (const auto& entry : rejected_files) {
        if (normalized == case_fold(QDir::current().absoluteFilePath(entry))) return true;
        auto resolved = try_resolved(entry);
        if (resolved && normalized == case_fold(*resolved)) return true;
    }
    return false;
}

qint64 PlaylistController::remaining_of(const QString& path) const {
    auto stored = state.durations_ms.find(path);
    qint64 duration = std::max<qint64>(player->duration(), stored == state.durations_ms.end() ? 0 : stored->second);
    return std::max<qint64>(0, duration - player->position());
}

void PlaylistController::_reject_index(int index, const QString& reason) {
    if (_rejecting) return;
    if (index < 0 || index >= state.files.size()) return;
    const qint64 remaining = remaining_of(state.files.at(index));
    player->stop();
    player->set_source(QUrl());
    state.position_ms = 0;
    remove_rejected_row(index, reason, remaining, index - 1);
    if (!state.files.isEmpty()) _play_available_from(std::min(index, int(state.files.size()) - 1));
}

void PlaylistController::remove_rejected_row(int index, const QString& reason, qint64 remaining, int new_current) {
    _rejecting = true;
    FlagGuard guard{_rejecting};
    const QString path = state.files.at(index);
    state.files.removeAt(index);
    if (!state.files.contains(path)) state.durations_ms.erase(path);
    state.current_index = new_current;
    emit playlist_changed();
    emit track_rejected(path, reason, remaining, index);
}

// The decoding probe confirmed that a file the player failed on is damaged; the air has moved
// on meanwhile. The row goes, wherever it is now; when it is on the air again, it is rejected
// like any other.
void PlaylistController::_reject_damaged(int row, const QString& path, qint64 remaining) {
    if (_rejecting) return;
    const int index = row >= 0 && row < state.files.size() && state.files.at(row) == path ? row : int(state.files.indexOf(path));
    if (index < 0) return;
    if (index == state.current_index) {
        _reject_index(index, QStringLiteral("decoder-error"));
        return;
    }
    remove_rejected_row(index, QStringLiteral("decoder-error"), remaining,
                        index < state.current_index ? state.current_index - 1 : state.current_index);
}

void PlaylistController::_play_available_from(int start) {
    if (const auto row = _available_from(start)) play_index(*row);
}

std::optional<int> PlaylistController::_available_from(int start) const {
    const int rows = int(state.files.size());
    const auto row_at = [rows, start](qsizetype offset) { return (int((start + offset) % rows) + rows) % rows; };
    const std::optional<qsizetype> found = first_regular_file(
        rows, [&](qsizetype offset) -> const QString& { return state.files.at(row_at(offset)); },
        [&](qsizetype offset) { return !refuses(state.files.at(row_at(offset))); });
    if (!found) return std::nullopt;
    return row_at(*found);
}

// ---- watchdog

void PlaylistController::_reset_health_monitor(double grace_seconds, std::optional<qint64> position,
                                               bool reset_stage) {
    double at = now();
    _last_progress_position = position ? std::max<qint64>(0, *position) : player->position();
    _last_progress_at = at;
    _health_grace_until = at + std::max(0.0, grace_seconds);
    if (reset_stage) _recovery_stage = 0;
}

void PlaylistController::_on_position() {
    const qint64 position = player->position();
    // While a start position waits for its media, the reports are of the load, not of
    // playback: a reload must not count as a backward jump that restarts the healing stages.
    if (_pending_position == 0) {
        if (position >= _last_progress_position + 200) {
            _last_progress_position = position;
            _last_progress_at = now();
            _recovery_stage = 0;
            if (_output_lost) _end_outage();
        } else if (std::abs(position - _last_progress_position) > 2000) {
            _reset_health_monitor(12.0, position);
        }
    }
    // A try to reach a lost output reports the load, not the place the row waits at.
    if (!_output_lost) state.position_ms = position;
    emit position_changed(position, player->duration());
}

void PlaylistController::_health_tick() {
    const double at = now();
    if (player->playback_state() != QMediaPlayer::PlayingState) {
        _last_progress_position = player->position();
        _last_progress_at = at;
        _recovery_stage = 0;
        return;
    }
    const qint64 position = player->position();
    const qint64 duration = player->duration();
    const double stalled_for = at - _last_progress_at;
    if (duration > 0 && position >= std::max<qint64>(0, duration - 2500)) {
        // The last seconds are not healed in stages, but a track that sits there without
        // ever reporting its end would hold the air for good: after 10 s it counts as ended.
        if (stalled_for >= 10.0) _on_media_status(QMediaPlayer::EndOfMedia);
        return;
    }
    if (at < _health_grace_until) return;
    const QString path = current_path().value_or(QString());
    if (_recovery_stage == 0 && stalled_for >= 30.0) {
        _recovery_stage = 1;
        _last_progress_at = at;
        player->play();
        emit self_healed(QStringLiteral("resume-stalled"), path);
    } else if (_recovery_stage == 1 && stalled_for >= 20.0) {
        _recovery_stage = 2;
        _last_progress_at = at;
        reconnect_output();
    } else if (_recovery_stage == 2 && stalled_for >= 30.0 && !path.isEmpty()) {
        _recovery_stage = 3;
        _pending_position = std::max<qint64>(0, position);
        _health_grace_until = at + 25.0;
        _last_progress_at = at;
        load(path);
        player->play();
        emit self_healed(QStringLiteral("reload-stalled"), path);
    } else if (_recovery_stage >= 3 && stalled_for >= 45.0) {
        _recovery_stage = 0;
        emit self_healed(QStringLiteral("skip-stalled"), path);
        _reject_index(state.current_index, QStringLiteral("confirmed-stall"));
    }
}

void PlaylistController::_freeze_tick() {
    const QMediaPlayer::MediaStatus status = player->media_status();
    const bool loaded = status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia;
    const qint64 position = player->position();
    const double at = now();
    const std::int64_t at_ns = steady_ns();
    const double by_clock = at - _freeze_tick_at;
    const double by_steady = double(at_ns - _freeze_tick_ns) / 1e9;
    _freeze_tick_at = at;
    _freeze_tick_ns = at_ns;
    if (player->playback_state() != QMediaPlayer::PlayingState || !loaded || _pending_position != 0 || _output_lost ||
        position != _frozen_position || std::abs(by_clock - by_steady) > CLOCKS_AGREE_S) {
        _frozen_position = position;
        _still_s = 0.0;
        return;
    }
    _still_s += by_steady;
    if (_still_s < FROZEN_AS_ENDED_S) return;
    _frozen_position = -1;
    player->stop();
    _on_media_status(QMediaPlayer::EndOfMedia);
}

void PlaylistController::reconnect_output() {
    const qint64 position = player->position();
    const bool was_playing = player->playback_state() == QMediaPlayer::PlayingState;
    player->reconnect_output();
    volume_leveler->reset();
    if (was_playing) {
        player->set_position(position);
        player->play();
    }
    _reset_health_monitor(20.0, position, false);
    emit self_healed(QStringLiteral("reconnect-output"), current_path().value_or(QString()));
}

void PlaylistController::_on_error(QMediaPlayer::Error, const QString& text) {
    const QString path = current_path().value_or(QString());
    emit error_occurred(text.isEmpty() ? QStringLiteral("Audio playback error: ") + path : text);
    emit self_healed(QStringLiteral("skip-error"), path);
    if (path.isEmpty()) {
        _reject_index(state.current_index, QStringLiteral("decoder-error"));
        return;
    }
    // The air moves on at once. Only a file that a decoder of its own cannot decode either
    // is removed as damaged (and so may be set aside); one the player alone failed on, or
    // one this program may not read, is passed over and kept.
    const int row = state.current_index;
    const qint64 remaining = remaining_of(path);
    // A file that has gone is no fault of its own: the synchronisation covers its slots. One
    // that is there is held back before the air moves on, so that the move passes over its
    // other rows too.
    const bool there = is_regular_file(path);
    if (there) held_back.failed(path);
    _skip_current(there);
    if (!there) return;
    if (!damage_can_be_confirmed(path)) {
        held_back.decodes(path);
        return;
    }
    player->probe_decoding(path, this, [this, row, path, remaining](bool damaged) {
        if (damaged) {
            _reject_damaged(row, path, remaining);
        } else {
            held_back.decodes(path);
        }
    });
}

// Started again, a file that failed a moment ago fails again: the air goes on past its row as it
// went on from the failure. The row on the air, reached so, plays on where it stands, ahead of
// the row sent for: sent for again at every check, it was journalled each time.
void PlaylistController::pass_over_held(int index) {
    const std::optional<int> row = _available_from(index + 1);
    if (!row) return;
    if (*row == state.current_index && player->playback_state() == QMediaPlayer::PlayingState) {
        _ahead = true;
        return;
    }
    const int going_on_from = _going_on_from;
    _going_on_from = index;
    play_index(*row);
    _going_on_from = going_on_from;
}

// The output is not the track's fault: no row is skipped, and it is no error of the programme
// (three of these in a row rolled the rundown back). The row on the air waits at its place, and
// while it is to play it is tried again, less and less often, until the sound server takes it.
void PlaylistController::_on_output_lost(const QString&, qint64 position, bool was_playing) {
    if (!_output_lost) {
        _output_lost = true;
        _outage_position = std::max<qint64>(0, position);
        _tail_until = 0.0;
        _standby_player->stop();
        _standby_player->set_volume(0.0);
    }
    // Told back while it waited paused, the output may be lost again as the row plays.
    if (!_output_lost_told) {
        _output_lost_told = true;
        emit self_healed(QStringLiteral("output-lost"), current_path().value_or(QString()));
    }
    outage->lost(was_playing);
}

void PlaylistController::_tell_output_back() {
    if (!_output_lost_told) return;
    _output_lost_told = false;
    emit self_healed(QStringLiteral("output-restored"), current_path().value_or(QString()));
}

void PlaylistController::_retry_output() { outage->try_now(); }

void PlaylistController::_resume_after_outage() {
    const auto path = current_path();
    if (!path) {
        _end_outage();
        return;
    }
    // A row whose file went meanwhile is rejected as any missing file is.
    if (!is_regular_file(*path)) {
        _end_outage();
        play_index(state.current_index);
        return;
    }
    _pending_position = _outage_position;
    _reset_health_monitor(25.0, _outage_position);
    volume_leveler->reset();
    restart_envelope();
    load(QDir::cleanPath(*path));
    player->play();
}

void PlaylistController::_end_outage() {
    _output_lost = false;
    outage->end();
    _tell_output_back();
}

void PlaylistController::_skip_current(bool may_lead) {
    if (_rejecting) return;
    player->stop();
    if (may_lead) return go_on_from_current();
    next();
}

void PlaylistController::go_on_from_current() {
    _going_on_from = state.current_index;
    next();
    _going_on_from = -1;
}

// A row that the air reaches by itself (at a seam, or going on from a row that ended or failed)
// before its planned start, by more than a crossfade moves it, puts the air ahead of the plan; a
// row the plan does not place keeps the air where it was, unless the row before it failed or
// ended. Any other start is sent for, where the plan wants it, and so is a row reached past rows
// whose files have gone (not refused): their slots are the synchronisation's to cover.
void PlaylistController::note_start_against_plan(int row) {
    if (_leading) {
        _ahead = true;
        return;
    }
    const bool going_on = _going_on_from >= 0;
    if ((!_transitioning && !going_on) || (going_on && passed_gone_rows(_going_on_from, row))) {
        _ahead = false;
        return;
    }
    const std::optional<qint64> planned = planned_start_in ? planned_start_in(row) : std::nullopt;
    if (planned) {
        // A seam's crossfade starts the next row early by the fade. Going on from a row that ended
        // or failed starts the next one with no crossfade: counted against the fade, a row that
        // ended seconds early left the air in step, and each synchronisation sent for it again,
        // where it ended at once.
        const qint64 crossfade = going_on ? 0 : std::max<qint64>(0, audio_config.fade_ms);
        _ahead = *planned > AHEAD_OF_PLAN_MS + crossfade;
    } else if (going_on) {
        _ahead = true;
    }
}

bool PlaylistController::passed_gone_rows(int from, int to) const {
    if (to <= from) return true;
    for (int row = from + 1; row < to; ++row) {
        if (!refuses(state.files.at(row))) return true;
    }
    return false;
}

void PlaylistController::_on_media_status(QMediaPlayer::MediaStatus status) {
    // The deck was told the start position with the source (load) and is there now.
    if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) _pending_position = 0;
    if (status == QMediaPlayer::EndOfMedia) {
        // A row taken up again near its end may end before its progress tells that the output
        // is back: it played to its end, so it is. Still waiting, the next row waited for the
        // server as well while the old stream ended, and the row after it took the air.
        if (_output_lost) _end_outage();
        const std::optional<int> following = _next_preload_index();
        const qint64 wait = following ? held_for(*following) : 0;
        if (wait > 0) {
            // Silent until the plan's start of the row: the synchronisation starts it then.
            player->stop();
            emit row_held(*following, wait);
        } else if (state.repeat_mode == QStringLiteral("one")) {
            play_index(state.current_index);
        } else {
            go_on_from_current();
        }
    }
}

qint64 PlaylistController::held_for(int row) const { return wait_for_row ? wait_for_row(row) : 0; }

// Where the deck puts a seam runs a few tens of milliseconds a row off the plan: the next track
// starts where the sound before it ends, over the quiet tail and an MP3's padding that the
// plan's lengths count, and a new stream sounds a little before or after the instant it was
// given. Added up over hundreds of short rows the air reached an event seconds early and held
// silent before it, or a synchronisation cut a row. Each seam draws the next row toward its
// planned start instead, by no more than a row change may add in silence or overlap.
qint64 PlaylistController::toward_plan(int row, qint64 until_ms) const {
    const std::optional<qint64> planned = planned_start_in ? planned_start_in(row) : std::nullopt;
    if (!planned) return until_ms;
    return std::clamp(*planned, until_ms - SEAM_PULL_TO_PLAN_MS, until_ms + SEAM_PULL_TO_PLAN_MS);
}

}  // namespace raravu_rarive
