/*
 * Runs one playback at a time through its own deck, with `_prayer` set for as long as it lasts,
 * previews included. A start saves a playlist snapshot, pauses the playlist if it was playing, and
 * chooses and loads a file; from then on the deck's signals drive everything. Position and
 * duration reports push the deadline `_due_by` forward, errors may switch to the built-in
 * recording, and a lost output hands over to `outage`. Normal end, stop, failure and missed
 * deadline meet in `_finish`, which clears the state before it restores or keeps the snapshot.
 */
#include "raravu_rarive/audio/adhan_coordinator.h"

#include "raravu_rarive/audio/audio_recovery.h"
#include "raravu_rarive/audio/audio_transition.h"
#include "raravu_rarive/audio/media_metadata.h"
#include "raravu_rarive/audio/output_retry.h"
#include "raravu_rarive/audio/player_common.h"
#include "raravu_rarive/audio/volume_control.h"
#include "raravu_rarive/core/clock.h"
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/core/text.h"
#include "raravu_rarive/programme/audio_sources.h"
#include "raravu_rarive/settings/resources.h"

#include <QSet>
#include <QTimer>

#include <algorithm>

namespace raravu_rarive {

namespace {

// These markers share the assignment setting with plain file paths, so `resolve_audio` has to test
// for them before it treats the value as a path.
const QString BUILTIN_MARKER = QStringLiteral("__BUILTIN__");
const QString FOLDER_MARKER = QStringLiteral("__FOLDER__");
const QString RANDOM_MARKER = QStringLiteral("__RANDOM__");
const QString SILENT_MARKER = QStringLiteral("__SILENT__");
// Takes the place of a prayer in `_prayer`, so a preview counts as active and blocks a second one;
// `_on_output_lost` tells it apart by this value.
const QString PREVIEW_KEY = QStringLiteral("__preview__");

}  // namespace

// The shared folder stands in only when the prayer has no folder of its own. A configured folder
// that is missing or unreadable gives an empty list and does not lead back to the shared one.
QStringList designated_adhan_files(const AudioConfig& config, const QString& prayer) {
    QString folder = config.adhan_folders.value(prayer);
    if (folder.isEmpty()) folder = prayer == QStringLiteral("fajr") ? config.fajr_folder : config.regular_folder;
    if (folder.isEmpty()) return {};
    try {
        if (entry_kind(folder) != EntryKind::FOLDER) return {};
    } catch (const OSError&) {
        return {};
    }
    AudioWalk walk = walk_audio_files(folder);
    // A walk that failed part way is dropped whole, so a partial list is not taken for the
    // folder's content.
    if (walk.failed) return {};
    QStringList files;
    QSet<QString> seen;
    for (const auto& file : walk.files) {
        if (seen.contains(file)) continue;
        seen.insert(file);
        files << file;
    }
    // Being stable, the sort leaves names that differ only in case in the order the walk found
    // them.
    std::stable_sort(files.begin(), files.end(),
                     [](const QString& a, const QString& b) { return case_fold(a) < case_fold(b); });
    return files;
}

// The deck comes first because the leveler and the envelope are built on it. The volume is passed
// as a function so that the leveler reads the current setting, not the one at construction.
AdhanCoordinator::AdhanCoordinator(PlaylistController& playlist_, AudioConfig& config_, const Clock& clock,
                                   QObject* parent, DeckFactory decks)
    : QObject(parent), playlist(playlist_), config(config_), clock_(clock) {
    player = or_real(std::move(decks))(this);
    volume_leveler = new AutomaticVolumeLeveler(player, config, [this] { return config.adhan_volume; }, this);
    volume_leveler->use_clock(&clock_);
    envelope = new TrackEnvelope(player, volume_leveler, config, clock_, this);
    connect(player, &MediaDeck::media_status_changed, this, &AdhanCoordinator::_on_status);
    connect(player, &MediaDeck::error_occurred, this, &AdhanCoordinator::_on_error);
    connect(player, &MediaDeck::output_lost, this, &AdhanCoordinator::_on_output_lost);
    connect(player, &MediaDeck::position_changed, this, [this] { _on_position(); });
    connect(player, &MediaDeck::duration_changed, this, &AdhanCoordinator::_on_duration);
    outage = new OutputRetry([this] { return player; }, [this] { _resume_after_outage(); }, this);
    watch_timer = new QTimer(this);
    watch_timer->setInterval(1000);
    connect(watch_timer, &QTimer::timeout, this, &AdhanCoordinator::_watch_tick);
}

double AdhanCoordinator::now() const { return clock_seconds(clock_); }

// Not a pure query: a pick from a folder is written to `last_random_adhan`, so each such call
// moves the choice on. A prayer without an assignment is silent, while an empty folder or a
// vanished file gives the built-in recording, or nothing where there is none.
std::optional<QString> AdhanCoordinator::resolve_audio(const QString& prayer) {
    const QString builtin = builtin_adhan_file(prayer);
    const std::optional<QString> fallback = builtin.isEmpty() ? std::nullopt : std::optional<QString>(builtin);
    const auto found = config.assignments.find(prayer);
    const QString assignment = found == config.assignments.end() ? SILENT_MARKER : found->second;
    if (assignment == SILENT_MARKER) return std::nullopt;
    if (assignment == BUILTIN_MARKER) return fallback;
    if (assignment == FOLDER_MARKER || assignment == RANDOM_MARKER) {
        const QStringList candidates = designated_adhan_files(config, prayer);
        if (candidates.isEmpty()) return fallback;
        const QString previous = config.last_random_adhan.value(prayer);
        // Leaves out the previous pick so that it is not heard twice running: with a, b and c in
        // the folder and b played last, the draw is between a and c. A folder with a single file
        // has no alternative and repeats it.
        QStringList alternatives;
        for (const auto& candidate : candidates) {
            if (candidate != previous) alternatives << candidate;
        }
        const QStringList& pool = alternatives.isEmpty() ? candidates : alternatives;
        const QString pick = pool[uniform_index(int(pool.size()))];
        config.last_random_adhan[prayer] = pick;
        return pick;
    }
    if (is_regular_file(assignment)) return assignment;
    return fallback;
}

// Does nothing while another Adhan or a preview is active and not overdue. An override file that
// is empty or no longer a regular file is ignored in favour of the prayer's assignment.
void AdhanCoordinator::play_adhan(const QString& prayer, const std::optional<PlaybackSnapshot>& snapshot_override,
                                  bool defer_restore, const std::optional<QString>& audio_override,
                                  qint64 start_position_ms) {
    std::optional<PlaybackSnapshot> given = snapshot_override;
    if (is_active()) {
        if (!_overdue()) return;
        // The Adhan on the air never reported its end: the new prayer's takes over, and hands
        // the playlist back as that one found it.
        emit self_healed(QStringLiteral("adhan-overdue"), _audio);
        // A fresh snapshot would show the playlist as the old Adhan left it, already paused; the
        // old one still knows whether it was playing.
        if (!given) given = _snapshot;
        player->stop();
        _clear_state();
    }
    _prayer = prayer;
    _snapshot = given ? *given : playlist.snapshot();
    _defer_restore = defer_restore;
    _deferred_snapshot.reset();
    _fallback_attempted = false;
    // Has to be set before `_begin_file`, which takes it as the starting point of the progress.
    _pending_position = std::max<qint64>(0, start_position_ms);
    if (_snapshot->was_playing) playlist.pause();
    std::optional<QString> audio;
    if (audio_override && !audio_override->isEmpty() && is_regular_file(*audio_override)) {
        audio = audio_override;
    } else {
        audio = resolve_audio(prayer);
    }
    // A silent prayer still reports its start, with an empty path, and its finish, and its
    // snapshot is restored or deferred as usual.
    if (!audio || audio->isEmpty()) {
        emit adhan_started(prayer, QString());
        _finish();
        return;
    }
    volume_leveler->reset();
    begin_take(*envelope, *volume_leveler, config, clock_);
    _begin_file(*audio);
    load_unless_held(*player, *audio);
    player->set_position(_pending_position);
    // A deck that is still loading may not keep the seek, so the position stays pending for
    // `_on_status` to apply. Once loaded it is cleared, or a later buffered status would jump back
    // to it.
    if (player->is_loaded()) _pending_position = 0;
    player->play();
    emit adhan_started(prayer, *audio);
}

void AdhanCoordinator::seek_when_ready(qint64 position_ms) {
    _pending_position = std::max<qint64>(0, position_ms);
    if (is_active()) player->set_position(_pending_position);
}

// Unlike `_finish`, this neither restores the playlist nor emits `adhan_finished`: the caller
// receives the snapshot and with it the task of handing the playlist back.
std::optional<PlaybackSnapshot> AdhanCoordinator::interrupt_for_recovery() {
    if (!is_active()) return std::nullopt;
    auto kept = _snapshot;
    player->stop();
    _clear_state();
    _defer_restore = false;
    _deferred_snapshot.reset();
    return kept;
}

void AdhanCoordinator::preview(const QString& audio) {
    if (is_active() || !is_regular_file(audio)) return;
    _prayer = PREVIEW_KEY;
    _snapshot = playlist.snapshot();
    _defer_restore = false;
    _deferred_snapshot.reset();
    if (_snapshot->was_playing) playlist.pause();
    volume_leveler->reset();
    begin_take(*envelope, *volume_leveler, config, clock_);
    _begin_file(audio);
    player->set_source(QUrl::fromLocalFile(audio));
    player->play();
    emit adhan_started(PREVIEW_KEY, audio);
}

void AdhanCoordinator::stop_adhan() {
    if (!is_active()) return;
    player->stop();
    _finish();
}

// Values outside 0 to 100 are clamped, so 130 is stored as 100 and -5 as 0.
void AdhanCoordinator::set_volume(int value) {
    config.adhan_volume = std::max(0, std::min(100, value));
    volume_leveler->refresh();
}

void AdhanCoordinator::refresh_volume_mode() { volume_leveler->reset(); }

// Hands the snapshot out once; a second call returns nothing until another deferred Adhan has
// finished.
std::optional<PlaybackSnapshot> AdhanCoordinator::take_deferred_snapshot() {
    auto kept = _deferred_snapshot;
    _deferred_snapshot.reset();
    return kept;
}

void AdhanCoordinator::_on_status(QMediaPlayer::MediaStatus status) {
    if ((status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) && _pending_position != 0) {
        qint64 position = _pending_position;
        // Cleared before the seek so that a status change caused by seeking does not seek again.
        _pending_position = 0;
        player->set_position(position);
    }
    if (status == QMediaPlayer::EndOfMedia) {
        // Must precede `_finish`, which ends the outage and clears `_audio`, both needed for the
        // report.
        _output_back();
        _finish();
    }
}

// Taken up again after its output went, the Adhan moved on (or ended, which a stream taken up
// near its end may do before it is seen to move): the output is back.
void AdhanCoordinator::_output_back() {
    if (!outage->waiting()) return;
    outage->end();
    emit self_healed(QStringLiteral("output-restored"), _audio);
}

void AdhanCoordinator::_on_error(QMediaPlayer::Error, const QString& message) {
    emit error_occurred(message);
    // A preload's failure is met again when the Adhan is due (load_unless_held).
    if (!is_active()) return;
    const QString fallback = builtin_adhan_file(_prayer.value_or(QString()));
    // Copied now because the probe answers later, when the deck may already hold the fallback.
    // Playback does not wait for that answer.
    const QString current = local_file(player);
    const QString current_resolved = resolved_or_self(current);
    const bool is_fallback = !fallback.isEmpty() && resolved_or_self(fallback) == current_resolved;
    // Only a file that a decoder of its own cannot decode either is reported as damaged.
    if (!is_fallback && damage_can_be_confirmed(current)) {
        player->probe_decoding(current, this, [this, current](bool damaged) {
            if (damaged) emit clip_rejected(current, QStringLiteral("adhan-decoder-error"));
        });
    }
    // One try per Adhan, and none when the built-in recording is itself what failed; otherwise two
    // unplayable files could keep the error handler going round.
    if (!_fallback_attempted && !fallback.isEmpty() && is_regular_file(fallback) && !is_fallback) {
        _fallback_attempted = true;
        _begin_file(fallback);
        player->set_source(QUrl::fromLocalFile(fallback));
        player->play();
        return;
    }
    _finish();
}

// The file is not at fault, and an Adhan cut short by a restarting sound server, its protected
// window still running, left the prayer without it: it waits for the output and goes on from
// where it stopped. An operator's preview just ends.
void AdhanCoordinator::_on_output_lost(const QString&, qint64 position, bool) {
    if (!is_active()) return;
    if (_prayer == PREVIEW_KEY) {
        _finish();
        return;
    }
    if (!outage->waiting()) {
        // Only the first loss of an outage records the position. A failed retry reports another
        // loss, whose position need not be where the listener was cut off.
        _outage_position = std::max<qint64>(0, position);
        emit self_healed(QStringLiteral("output-lost"), _audio);
    }
    outage->lost(true);
}

void AdhanCoordinator::_resume_after_outage() {
    _pending_position = _outage_position;
    retake_after_outage(*player, *envelope, *volume_leveler, config, clock_, _audio, _pending_position);
}

// The file now on the air, and the time it may take: its length from its start position.
void AdhanCoordinator::_begin_file(const QString& path) {
    _audio = path;
    _length_ms = audio_duration_ms(path);
    _progress_position = _pending_position;
    _due_by.reset();
    // The deck's length counts only if it already holds this file; otherwise it would be the
    // previous file's, and 0 keeps the length read from the metadata.
    _on_duration(player->source() == QUrl::fromLocalFile(path) ? player->duration() : 0);
    watch_timer->start();
}

void AdhanCoordinator::_on_position() {
    if (!is_active()) return;
    const qint64 position = player->position();
    // With progress at 30000 ms, a report of 30150 is ignored, 30200 counts as progress and 27999
    // as a seek back. While an outage waits, a lower position is not taken for a seek, since a
    // reloaded file may start from the beginning.
    const bool moved_back = position + 2000 < _progress_position && !outage->waiting();
    if (position < _progress_position + 200 && !moved_back) return;
    _progress_position = position;
    _on_duration(0);
    _output_back();
}

// A length the player reports (0: none) replaces the file's own; the bound follows the progress.
void AdhanCoordinator::_on_duration(qint64 duration) {
    if (duration > 0) _length_ms = duration;
    if (_length_ms <= 0 || !is_active()) return;
    // With a length of 180000 ms and progress at 30000 ms, the deadline is 150 s plus the margin
    // of 10 s from now.
    _due_by = now() + double(std::max<qint64>(0, _length_ms - _progress_position)) / 1000.0 + OVERDUE_MARGIN_S;
}

// Without a known length there is no deadline, so such an Adhan is not overdue however long it
// runs.
bool AdhanCoordinator::_overdue() const { return is_active() && _due_by && now() >= *_due_by; }

void AdhanCoordinator::_watch_tick() {
    if (_overdue()) _end_overdue();
}

// Its end never came (a player that stalled at the end, an output that never came back): the
// Adhan ends as it would have, and the playlist is handed back.
void AdhanCoordinator::_end_overdue() {
    emit self_healed(QStringLiteral("adhan-overdue"), _audio);
    player->stop();
    _finish();
}

// Leaves `_defer_restore` alone because `_finish` still reads it afterwards;
// `interrupt_for_recovery` resets it separately.
void AdhanCoordinator::_clear_state() {
    _prayer.reset();
    _snapshot.reset();
    _pending_position = 0;
    _audio.clear();
    _length_ms = 0;
    _due_by.reset();
    outage->end();
    watch_timer->stop();
}

void AdhanCoordinator::_finish() {
    // Copies are taken because `_clear_state` empties both members. Clearing first means that a
    // slot on `adhan_finished` finds the coordinator idle and may start the next Adhan at once.
    auto prayer = _prayer;
    auto snapshot = _snapshot;
    _clear_state();
    if (snapshot) {
        if (_defer_restore) {
            _deferred_snapshot = snapshot;
        } else {
            playlist.restore(*snapshot, config.resume_mode);
        }
    }
    _defer_restore = false;
    if (prayer) emit adhan_finished(*prayer);
}

}  // namespace raravu_rarive
