#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/audio/audio_disposal.h"
#include "raravu_rarive/audio/audio_recovery.h"
#include "raravu_rarive/audio/audio_transition.h"
#include "raravu_rarive/audio/media_metadata.h"
#include "raravu_rarive/computer/command_engine.h"
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/core/let_go.h"
#include "raravu_rarive/audio/player_common.h"
#include "raravu_rarive/programme/audio_sources.h"
#include "raravu_rarive/programme/broadcast_log.h"
#include "raravu_rarive/programme/broadcast_manager.h"
#include "raravu_rarive/programme/broadcast_sequence.h"
#include "raravu_rarive/programme/daily_broadcast.h"
#include "raravu_rarive/programme/rundown.h"
#include "raravu_rarive/programme/vanished_content.h"
#include "raravu_rarive/settings/resources.h"
#include "raravu_rarive/time/broadcast_windows.h"
#include "raravu_rarive/time/scheduler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QStatusBar>
#include <QTimer>
#include <QtDebug>

#include <algorithm>
#include <cstdlib>

namespace raravu_rarive {

namespace {

// The longest single-shot wait Qt takes; later ends are reached by a retry.
constexpr std::int64_t LONGEST_WAIT_MS = 2000000000;

const QString PRE_TRANSITION = QStringLiteral("pre_transition");
// How far ahead of its slot a content row whose file is missing is given to separators: more
// than the heartbeat's second, so that one beat finds it.
constexpr std::int64_t COVER_AHEAD_US = 1500000;
const QString POST_TRANSITION = QStringLiteral("post_transition");

bool is_transition_role(const QString& role) { return role == PRE_TRANSITION || role == POST_TRANSITION; }

bool is_folder_source(const ScheduledClip& clip) {
    return clip.source == QStringLiteral("random") || clip.source == QStringLiteral("sequence");
}

QString shown_file_name(const QString& path) { return QFileInfo(path).fileName(); }

// Whole milliseconds from `from` to `to`, the fraction cut toward zero.
std::int64_t ms_from_to(const DateTime& from, const DateTime& to) { return to.us_since(from) / 1000; }

// Whole milliseconds from `from` until `to`, the fraction rounded up: a timer set to them fires at
// `to` or after it, never the fraction before, when what it comes for is not due yet.
std::int64_t ms_until(const DateTime& from, const DateTime& to) {
    const std::int64_t us = to.us_since(from);
    return us > 0 ? (us + 999) / 1000 : us / 1000;
}

int timer_ms(std::int64_t wait) { return int(std::min(wait, LONGEST_WAIT_MS)); }

// A stored window end; none when the text does not read as a time with its offset, so that a
// damaged plan costs the protected wait, never the Adhan.
std::optional<DateTime> protected_end_of(const ProtectedEvent& event) {
    auto end = DateTime::parse_iso(event.protected_end);
    if (!end || end->is_naive()) return std::nullopt;
    return end;
}

CommandRule command_rule(const Json& automation, const char* phase) {
    return CommandRule::from_dict(automation.is_object() && automation.contains(phase) ? automation[phase]
                                                                                       : Json::object());
}

// The same file when both paths resolve to one; when either cannot be resolved, the same text.
bool same_file(const QString& a, const QString& b) {
    const std::optional<QString> first = try_resolved(a), second = try_resolved(b);
    if (!first || !second) return a == b;
    return *first == *second;
}

QString canonical_or_clean_path(const QString& path) {
    return try_resolved(path).value_or(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

// Built-in audio is everything at or below the application's assets folder.
bool is_builtin_audio(const QString& path) {
    const QString assets = canonical_or_clean_path(resource_path(QStringLiteral("assets")));
    const QString resolved = canonical_or_clean_path(path);
    return resolved == assets || resolved.startsWith(assets + QLatin1Char('/'));
}

// The texts of the self-healing steps, held here in both languages.
struct HealingText {
    const char* action;
    const char* english;
    const char* arabic;
};
constexpr HealingText HEALING_TEXTS[]{
    {"reconnect-output", "Audio output was restored without changing the track",
     "تمت إعادة تهيئة مخرج الصوت دون تغيير المقطع"},
    {"reload-stalled", "Track restored after a confirmed audio stall", "تمت استعادة المقطع بعد توقف صوتي مؤكد"},
    {"skip-stalled", "Track could not be restored; moved to the next item",
     "تعذر استعادة المقطع؛ تم الانتقال إلى التالي"},
    {"skip-error", "Track could not be played; moved to the next item",
     "المقطع غير قابل للتشغيل؛ تم الانتقال إلى التالي"},
    {"output-lost", "The sound output was lost; the broadcast waits for it at its place",
     "انقطع مخرج الصوت؛ ينتظره البث في موضعه"},
    {"output-restored", "The sound output is back", "عاد مخرج الصوت"},
    {"adhan-overdue", "The Adhan never reported its end; it was ended", "لم ينتهِ الأذان من تلقاء نفسه؛ تم إنهاؤه"},
};

}  // namespace

// ---- Boundary ---------------------------------------------------------------------------------

void MainWindow::_guarded(const std::function<void()>& step) {
    // A failure of one runtime step (a damaged stored time, say) is shown and the next event
    // starts afresh: nothing may leave a slot or a timer and stop the broadcast.
    try {
        step();
    } catch (const std::exception& error) {
        const QString message = QString::fromUtf8(error.what());
        qWarning().noquote() << "broadcast runtime:" << message;
        statusBar()->showMessage(message, 10000);
    }
}

void MainWindow::_after(std::int64_t milliseconds, void (MainWindow::*step)()) {
    // Never kept or cancelled: each firing looks at the state afresh.
    QTimer::singleShot(timer_ms(milliseconds), this, [this, step] { _guarded([this, step] { (this->*step)(); }); });
}

void MainWindow::_show_balloon(const QString& text) {
    if (tray && tray->isVisible()) tray->showMessage(t(QStringLiteral("app_name")), text, QSystemTrayIcon::Information, 8000);
}

void MainWindow::_resume_playlist_player() {
    // A fade towards a window end or an event is undone: otherwise the programme would come
    // back at the gain the fade had reached, silence.
    playlist_controller->envelope->deadline.reset();
    playlist_controller->resume();
}

// ---- Prayers and the Adhan ----------------------------------------------------------------------

void MainWindow::_on_prayer_due(const QString& key, const DateTime& when) {
    // A prayer that fell due before the scheduler started (announced by the process before a
    // restart, or missed while the computer started) belongs to its planned protected window:
    // inside it the recovery brings the Adhan back where it has got to, after it nothing of it
    // plays. Announced again, the Adhan started over, or sounded outside its window.
    const std::optional<DateTime>& started = scheduler->started_at();
    if (started && when < *started && _runtime_event(QStringLiteral("adhan"), key, when)) return;
    broadcast_log->write(QStringLiteral("adhan-due"), {{"prayer", key}, {"when", when.iso()}});
    _end_cut_window();
    const QVariantMap prayer{{QStringLiteral("prayer"), t(key)}};
    if (_live_active && settings.mixer.live_adhan_policy == QStringLiteral("external_covers")) {
        broadcast_log->write(QStringLiteral("live-adhan-covered"), {{"prayer", key}, {"when", when.iso()}});
        const QString message = t(QStringLiteral("live_adhan_covered"), prayer);
        statusBar()->showMessage(message, 10000);
        _show_balloon(message);
        return;
    }
    _fixed_start_suspended = true;
    if (scheduled_coordinator->is_active()) {
        if (is_transition_role(_scheduled_role)) {
            _priority_snapshot = scheduled_coordinator->interrupt_for_priority();
        } else {
            if (_active_scheduled_clip)
                _queue_fixed_clip(*_active_scheduled_clip, _active_scheduled_when.value_or(scheduler->now()));
            scheduled_coordinator->cancel_for_adhan();
        }
        _clear_scheduled_state();
    }
    const CommandRule before = command_rule(settings.automation, "before");
    if (before.action == QStringLiteral("none")) {
        _begin_adhan(key, when);
    } else if (before.delay_seconds != 0) {
        command_engine->schedule(before);
        _begin_adhan(key, when);
    } else {
        command_engine->execute(before);
        QTimer::singleShot(300, this, [this, key, when] { _guarded([&] { _begin_adhan(key, when); }); });
    }
    _show_balloon(t(QStringLiteral("prayer_now"), prayer));
}

void MainWindow::_begin_adhan(const QString& key, const std::optional<DateTime>& when) {
    std::optional<DateTime> event_time = when;
    if (!event_time && scheduler->today) {
        const auto found = scheduler->today->times.find(key);
        if (found != scheduler->today->times.end()) event_time = found->second;
    }
    const auto planned = event_time ? _runtime_event(QStringLiteral("adhan"), key, *event_time) : std::nullopt;
    _pending_post_transition = planned ? planned->after_path : QString();
    _pending_post_protected_end = planned ? protected_end_of(*planned) : std::nullopt;
    const auto snapshot = _priority_snapshot;
    adhan_coordinator->play_adhan(key, snapshot, !_pending_post_transition.isEmpty(),
                                  planned ? std::optional<QString>(planned->main_path) : std::nullopt);
    _priority_snapshot.reset();
    _fixed_start_suspended = false;
    if (planned) _watch_cut_window(*planned);
    _start_next_pending_fixed();
}

// A window that its clips would have carried into the next prayer's window was planned to end
// where that one opens; the Adhan or closing clip still playing then held the air (the next
// prayer's lead-in was barred and its Adhan dropped). They end a moment before, so that the
// next prayer finds the air free.
void MainWindow::_watch_cut_window(const ProtectedEvent& planned) {
    constexpr std::int64_t FREE_BEFORE_MS = 250;
    const std::optional<DateTime> end = protected_end_of(planned);
    if (!end) return;
    const bool cut = std::any_of(_runtime_events.begin(), _runtime_events.end(), [&](const ProtectedEvent& next) {
        const std::optional<DateTime> start = DateTime::parse_iso(next.protected_start);
        return next.id != planned.id && start && *start == *end;
    });
    if (!cut) return;
    _cut_window_end = end->add_us(-FREE_BEFORE_MS * 1000);
    _after(std::max<std::int64_t>(0, ms_from_to(local_now(clock), *_cut_window_end)), &MainWindow::_end_cut_window);
}

void MainWindow::_end_cut_window() {
    // Timers are never called off: one left from an earlier window finds another end, or none.
    if (!_cut_window_end || local_now(clock).add_us(100000) < *_cut_window_end) return;
    _cut_window_end.reset();
    if (adhan_coordinator->is_active()) {
        _pending_post_transition.clear();
        adhan_coordinator->stop_adhan();
    } else if (scheduled_coordinator->is_active() && _scheduled_role == POST_TRANSITION) {
        scheduled_coordinator->interrupt_for_priority();
        _clear_scheduled_state();
    }
}

void MainWindow::_on_adhan_started(const QString& key, const QString& path) {
    broadcast_log->write(QStringLiteral("adhan-started"), {{"prayer", key}, {"path", path}});
    _active_adhan_path = path;
    _refresh_adhan_folder_contents();
    _autosave();
    _show_event_status(QStringLiteral("adhan"), t(QStringLiteral("prayer_now"), {{QStringLiteral("prayer"), t(key)}}));
}

void MainWindow::_on_adhan_finished(const QString& key) {
    broadcast_log->write(QStringLiteral("adhan-finished"), {{"prayer", key}});
    _active_adhan_path.clear();
    _refresh_adhan_folder_contents();
    command_engine->schedule(command_rule(settings.automation, "after"));
    _end_event_status(QStringLiteral("adhan"));
    statusBar()->showMessage(t(QStringLiteral("adhan_finished")), 5000);
    const auto snapshot = adhan_coordinator->take_deferred_snapshot();
    const QString post = _pending_post_transition;
    const auto protected_end = _pending_post_protected_end;
    _pending_post_transition.clear();
    _pending_post_protected_end.reset();
    const ResumeMode resume = settings.audio.resume_mode;
    if (!post.isEmpty()) {
        _scheduled_role = POST_TRANSITION;
        _active_scheduled_protected_end = protected_end;
        if (scheduled_coordinator->start_sequence({post}, resume, snapshot, false)) {
            _record_event_policy_clip(QStringLiteral("adhan"), key, QStringLiteral("after"), post);
            return;
        }
        // Nothing plays the closing clip: the role must not outlive it.
        _clear_scheduled_state();
        if (snapshot) playlist_controller->restore(*snapshot, resume);
    }
    if (protected_end && local_now(clock) < *protected_end) {
        _go_on_before_window_end(*protected_end);
        return;
    }
    _start_next_pending_fixed();
}

// The window's audio has all played before the window's planned end: a built-in Adhan that stood
// in for a file planned longer, a clip whose audio ended before its header said. Waiting for the
// end left the rest of the window silent (8 s after a fallback Adhan): the air goes on at once
// with what the plan has next, ahead of it, as after a row that ended early. An end within a
// second of the plan's is the plan's own rounding: the air waits for the window's end then.
void MainWindow::_go_on_before_window_end(const DateTime& protected_end) {
    constexpr std::int64_t PLANNED_END_MS = 1000;
    const DateTime now = local_now(clock);
    const bool early = ms_from_to(now, protected_end) > PLANNED_END_MS;
    if (early && !settings.daily_broadcast.auto_sync) {
        _resume_after_protected_event();
        return;
    }
    const auto next = broadcast_manager->expected(protected_end);
    const auto row = next ? _expected_row(*next) : std::nullopt;
    const bool may_go_on = early && row && _plays_file(next->item.path) && on_air(settings.daily_broadcast, now) && !_live_active &&
                           !_live_return_pending && !adhan_coordinator->is_active() && !scheduled_coordinator->is_active();
    if (!may_go_on) {
        playlist_controller->pause();
        // The row after the window is planned from its end: a moment before, it is not due, and
        // the air would wait for the next second's synchronisation.
        _after(std::max<std::int64_t>(1, ms_until(now, protected_end)), &MainWindow::_resume_after_protected_event);
        return;
    }
    // Journalled as the synchronisation's start of a row, at the start of the row.
    broadcast_log->write(QStringLiteral("rundown-sync"), {{"action", QStringLiteral("track")},
                                                         {"index", *row},
                                                         {"path", next->item.path},
                                                         {"position_ms", std::int64_t(0)}});
    playlist_controller->play_ahead_of_plan(*row);
    _start_next_pending_fixed();
}

void MainWindow::_schedule_protected_end_resume(const ProtectedEvent& event, const DateTime& now) {
    const DateTime protected_end = _as_datetime(event.protected_end);
    _after(std::max<std::int64_t>(50, ms_from_to(now, protected_end) + 100), &MainWindow::_resume_after_protected_event);
}

void MainWindow::_resume_after_protected_event() {
    if (!on_air(settings.daily_broadcast, local_now(clock))) {
        playlist_controller->pause();
        return;
    }
    if (_live_active) return;
    if (_live_return_pending) {
        _return_from_live();
        return;
    }
    if (adhan_coordinator->is_active() || scheduled_coordinator->is_active()) return;
    if (settings.daily_broadcast.auto_sync) {
        _sync_to_rundown();
    } else if (playlist_controller->has_media()) {
        _resume_playlist_player();
    }
    _start_next_pending_fixed();
}

// ---- Scheduled clips: due, queue and start ------------------------------------------------------

void MainWindow::_on_fixed_clip_due(const ScheduledClip& due_clip, const DateTime& when) {
    const ScheduledClip clip = due_clip;  // the settings' own record may change under the handlers
    if (!clip_allowed(clip, settings.daily_broadcast, when, clock.local_zone())) return;
    broadcast_log->write(QStringLiteral("scheduled-due"), {{"clip_id", clip.id}, {"when", when.iso()}});
    if (_live_active) {
        broadcast_log->write(QStringLiteral("live-scheduled-covered"), {{"clip_id", clip.id}, {"when", when.iso()}});
        return;
    }
    std::optional<PlaybackSnapshot> snapshot = _priority_snapshot;
    _priority_snapshot.reset();
    if (scheduled_coordinator->is_active() && is_transition_role(_scheduled_role)) {
        snapshot = scheduled_coordinator->interrupt_for_priority();
        _clear_scheduled_state();
    }
    if (_fixed_start_suspended || adhan_coordinator->is_active() || scheduled_coordinator->is_active()) {
        _queue_fixed_clip(clip, when);
        _autosave();
        return;
    }
    _start_fixed_clip(clip, snapshot, when);
}

void MainWindow::_queue_fixed_clip(const ScheduledClip& clip, const DateTime& when) {
    const bool queued = std::any_of(_pending_fixed_clips.begin(), _pending_fixed_clips.end(),
                                    [&](const ScheduledClip& entry) { return entry.id == clip.id; });
    if (queued) return;
    _pending_fixed_clips.push_back(clip);
    _pending_fixed_when.insert_or_assign(clip.id, when);
}

void MainWindow::_start_next_pending_fixed() {
    if (_live_active || _fixed_start_suspended || adhan_coordinator->is_active() || scheduled_coordinator->is_active())
        return;
    while (!_pending_fixed_clips.empty()) {
        const ScheduledClip clip = _pending_fixed_clips.front();
        _pending_fixed_clips.erase(_pending_fixed_clips.begin());
        std::optional<DateTime> due;
        if (auto found = _pending_fixed_when.find(clip.id); found != _pending_fixed_when.end()) {
            due = found->second;
            _pending_fixed_when.erase(found);
        }
        // Judged by the day on which it fell due, not by the day it finally starts.
        if (due && !clip_allowed(clip, settings.daily_broadcast, *due, clock.local_zone())) continue;
        if (_start_fixed_clip(clip, std::nullopt, due)) return;
    }
    _run_pending_daily_rotation();
    _try_activate_standby();
}

bool MainWindow::_start_fixed_clip(const ScheduledClip& given, const std::optional<PlaybackSnapshot>& snapshot_override,
                                   const std::optional<DateTime>& when) {
    ScheduledClip clip = given;
    const auto planned = when ? _runtime_event(QStringLiteral("scheduled"), clip.id, *when) : std::nullopt;
    QString main_path = planned ? planned->main_path : clip.file;
    if (is_folder_source(clip)) {
        // A folder choice is recorded in the stored clip, so the sequence moves on for good.
        auto stored = std::find_if(settings.scheduled_clips.begin(), settings.scheduled_clips.end(),
                                   [&](const ScheduledClip& entry) { return entry.id == clip.id; });
        ScheduledClip& record = stored != settings.scheduled_clips.end() ? *stored : clip;
        if (main_path.isEmpty()) {
            main_path = take_next_scheduled_file(record, when ? when->iso() : QStringLiteral("runtime")).value_or(QString());
        } else if (planned) {
            const QString token = clip.id + QLatin1Char(':') + planned->event_time;
            if (_sequence_consumed_events.insert(token).second) consume_scheduled_file(record, main_path);
        }
        clip = record;
    }
    if (main_path.isEmpty() || !is_regular_file(main_path)) {
        _on_audio_error(t(is_folder_source(clip) ? QStringLiteral("empty_broadcast_folder") : QStringLiteral("file_missing")));
        return false;
    }
    _daily_duration(main_path);
    QStringList paths{main_path};
    if (planned && !planned->after_path.isEmpty()) paths << planned->after_path;
    _scheduled_role = QStringLiteral("fixed");
    _active_scheduled_clip_id = clip.id;
    _active_scheduled_clip = clip;
    _active_scheduled_when = when;
    _active_scheduled_protected_end = planned ? protected_end_of(*planned) : std::nullopt;
    if (!scheduled_coordinator->start_sequence(paths, ResumeMode::NEXT_TRACK, snapshot_override, false)) {
        _clear_scheduled_state();
        return false;
    }
    if (planned) _record_event_policy_clip(planned->kind, planned->id, QStringLiteral("after"), planned->after_path);
    _autosave();
    _refresh_fixed_clips();
    _refresh_sequence_status();
    _refresh_timeline();
    _show_balloon(t(QStringLiteral("fixed_due"), {{QStringLiteral("name"), shown_file_name(main_path)}}));
    return true;
}

// ---- Transitions and the scheduled player's lifecycle -------------------------------------------

bool MainWindow::_transition_barred() const {
    return _live_active || _fixed_start_suspended || adhan_coordinator->is_active() || scheduled_coordinator->is_active();
}

void MainWindow::_on_transition_due(const QString& kind, const QVariant& event, const DateTime& when) {
    // A long timer may fire late: the next window's opening ends the cut one as surely.
    _end_cut_window();
    if (_transition_barred()) return;
    std::optional<ProtectedEvent> planned;
    if (kind == QStringLiteral("prayer")) {
        planned = _runtime_event(QStringLiteral("adhan"), event.toString(), when);
    } else if (event.metaType() == QMetaType::fromType<ScheduledClip>()) {
        planned = _runtime_event(QStringLiteral("scheduled"), event.value<ScheduledClip>().id, when);
    }
    if (!planned || planned->before_path.isEmpty()) return;
    // The before clip takes the air where its window places it, a fade lead after the window
    // opens, without a fade of its own (which had started it as much later). A playlist that
    // sounds plays on into the lead while the studio tick fades it out by the clip's start; one
    // already silent is held at once, so that no next track sounds in the window.
    const DateTime begins = before_clip_start(*planned, [this](const QString& path) { return _daily_duration(path); });
    const std::int64_t wait_ms = ms_from_to(local_now(clock), begins);
    if (wait_ms <= 0) {
        _start_before_clip(*planned, std::nullopt);
        return;
    }
    const bool silent = playlist_controller->player->playback_state() != QMediaPlayer::PlayingState ||
                        playlist_controller->envelope->faded_out();
    const auto hold_playlist = [this] {
        const PlaybackSnapshot snapshot = playlist_controller->snapshot();
        if (snapshot.was_playing) playlist_controller->pause();
        return snapshot;
    };
    const std::optional<PlaybackSnapshot> held = silent ? std::optional(hold_playlist()) : std::nullopt;
    QTimer::singleShot(timer_ms(wait_ms), this, [this, event = *planned, held, hold_playlist] {
        _guarded([&] {
            if (!_transition_barred()) _start_before_clip(event, held ? *held : hold_playlist());
        });
    });
}

void MainWindow::_start_before_clip(const ProtectedEvent& event, const std::optional<PlaybackSnapshot>& snapshot) {
    _scheduled_role = PRE_TRANSITION;
    if (!scheduled_coordinator->start_sequence({event.before_path}, ResumeMode::STAY_PAUSED, snapshot, !snapshot)) {
        _clear_scheduled_state();
        return;
    }
    _record_event_policy_clip(event.kind, event.id, QStringLiteral("before"), event.before_path);
}

void MainWindow::_on_scheduled_clip_started(const QString& path) {
    // A clip around an event is journalled as it starts, so that one that never came shows.
    const std::optional<ProtectedEvent> programme =
        _scheduled_role == QLatin1String("fixed") && _active_scheduled_when
            ? _runtime_event(QStringLiteral("scheduled"), _active_scheduled_clip_id, *_active_scheduled_when)
            : std::nullopt;
    const bool after = _scheduled_role == POST_TRANSITION || (programme && programme->after_path == path);
    const QString phase = _scheduled_role == PRE_TRANSITION ? QStringLiteral("before")
                          : after                           ? QStringLiteral("after")
                                                            : QString();
    if (!phase.isEmpty()) broadcast_log->write(QStringLiteral("event-clip-started"), {{"phase", phase}, {"path", path}});
    _apply_mixer_audio();
    scheduled_track->set_track(QStringLiteral("EVENT • ") + shown_file_name(path));
    scheduled_track->setToolTip(path);
    _show_event_status(QStringLiteral("scheduled"),
                       t(QStringLiteral("fixed_due"), {{QStringLiteral("name"), shown_file_name(path)}}));
}

void MainWindow::_on_scheduled_clip_finished(const QString&) {
    if (_scheduled_role == PRE_TRANSITION) {
        // The Adhan or clip that follows takes this snapshot, so its end resumes the playlist
        // from where the transition found it.
        _priority_snapshot = scheduled_coordinator->take_completed_snapshot();
        _clear_scheduled_state();
        return;
    }
    const auto protected_end = _active_scheduled_protected_end;
    _clear_scheduled_state();
    if (protected_end && local_now(clock) < *protected_end) {
        _go_on_before_window_end(*protected_end);
        return;
    }
    // The window ended with this clip: the playlist takes up the rundown at once, not at the
    // next tick's synchronisation, which left up to a second of silence after the window.
    if (protected_end) {
        _resume_after_protected_event();
    } else {
        _start_next_pending_fixed();
    }
}

void MainWindow::_clear_scheduled_state() {
    _scheduled_role.clear();
    _active_scheduled_clip_id.clear();
    _active_scheduled_clip.reset();
    _active_scheduled_when.reset();
    _active_scheduled_protected_end.reset();
    _unshown_scheduled_position.reset();
    scheduled_track->set_idle(QStringLiteral("EVENT • ") + t(QStringLiteral("no_scheduled_audio")));
    _end_event_status(QStringLiteral("scheduled"));
    _apply_mixer_audio();
    _refresh_fixed_clips();
    _refresh_special_folder_lists();
}

QString MainWindow::_choose_transition_path(const QDate& day, const QString& phase, const QString& event_kind) {
    AudioConfig& audio = settings.audio;
    if (audio.transition_folder.isEmpty()) return {};
    if (audio.transition_folder == BUILTIN_BEFORE_ADHAN_SOURCE)
        return builtin_transition_file(audio.transition_folder, phase, event_kind);
    const QString choice = choose_daily_special(audio.transition_folder, day, audio.last_transition_file,
                                                [this](const QString& path) { return _daily_duration(path); })
                               .value_or(QString());
    if (choice.isEmpty()) return {};
    audio.last_transition_file = choice;
    _autosave();
    return choice;
}

// ---- Rundown synchronisation and standby activation ---------------------------------------------

namespace {

// The playlist row of a rundown item: the row at the item's own index when it holds the item's
// file, else the nearest row that does (a playlist that lost a missing file is shorter than its
// rundown). None when no row holds it. A file that cannot be played is looked for at its own
// index only: the nearest other row holding it belongs to another slot of the rundown, and each
// such row sent for would be rejected in turn, one a second, while the slot lasts.
//
// Rows are compared by their text before the file system is asked: the playlist names its files
// as the rundown does. Resolving every row (a call per folder of each) at every check took 40 %
// of a core on the GUI thread once a rejected row had shifted a day's 16,000 rows off their items.
// Whether the file plays is asked only when its own index does not hold it: the question reads
// the file system, and the once-a-second check nearly always finds the file at its index.
template <typename Playable>
std::optional<int> playlist_row_of(const QStringList& files, int index, const QString& path, Playable playable) {
    const bool at_index = index >= 0 && index < files.size();
    if (at_index && files[index] == path) return index;
    const QString wanted = normalized_audio_path(path);
    if (at_index && normalized_audio_path(files[index]) == wanted) return index;
    if (!playable()) return std::nullopt;
    const auto nearest = [&](const std::function<bool(const QString&)>& same) {
        std::optional<int> best;
        for (int row = 0; row < files.size(); ++row) {
            if (!same(files[row])) continue;
            if (!best || std::abs(row - index) < std::abs(*best - index)) best = row;
        }
        return best;
    };
    if (const auto row = nearest([&](const QString& file) { return file == path; })) return row;
    return nearest([&](const QString& file) { return normalized_audio_path(file) == wanted; });
}

// How far the player may stand from the plan's position on the planned row and still be in step.
constexpr qint64 IN_STEP_MS = 1000;

// A playlist that lost rows to rejected files stands some rows off its rundown, and the row at an
// item's own index may hold the same file (a separator comes back every few rows) for a later
// slot. The two checks below keep the air off such a row.

// True when planned row `row`, at `position`, lies behind an air that is ahead of its plan: a row
// before the air, or the air's own row with the player past the position. A row after the air
// that holds the planned file, while a row at or before the air holds it too, is a later slot of
// it: sent there, the air cut the row it played and played a separator it had just played again.
bool plan_behind_air(const QStringList& files, int on_air, int row, const MediaDeck& player, qint64 position) {
    if (row < on_air) return true;
    if (row == on_air) return player.position() >= position;
    return on_air >= 0 && files.lastIndexOf(files[row], on_air) >= 0;
}

// True when the row on the air, another than `row`, holds the same file and the player plays it
// where the plan stands on it or ahead: sent to the other row, a player already into that file
// started it again from near its start.
bool playing_planned_file_elsewhere(const QStringList& files, int on_air, int row, const MediaDeck& player,
                                    qint64 position) {
    if (on_air == row || on_air < 0 || on_air >= files.size() || player.source().isEmpty()) return false;
    if (player.playback_state() != QMediaPlayer::PlayingState || player.position() < position - IN_STEP_MS) return false;
    return files[on_air] == files[row] || normalized_audio_path(files[on_air]) == normalized_audio_path(files[row]);
}

struct FlagHold {
    explicit FlagHold(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagHold() { flag_ = false; }
    bool& flag_;
};

}  // namespace

void MainWindow::_sync_to_rundown() {
    if (!on_air(settings.daily_broadcast, local_now(clock))) return;
    if (_sync_in_progress || _live_active || _live_return_pending) return;
    const auto expected = broadcast_manager->expected(local_now(clock));
    if (!expected || adhan_coordinator->is_active() || scheduled_coordinator->is_active()) return;
    const bool playable = _plays_file(expected->item.path);
    const auto row = _expected_row(*expected);
    if (!row) {
        if (!playable) _cover_vanished_item(*expected);
        return;
    }
    const qint64 position = expected->position_ms;
    // The air went on from a row that ended early or failed: sent back, that row started again
    // at its planned place, ended (or failed) at once, and was sent for again, ten times a
    // second until its slot ended. The air keeps its lead until it is paused (the next window).
    const int on_air = settings.playlist.current_index;
    const QStringList& files = settings.playlist.files;
    if (playlist_controller->ahead_of_plan() && plan_behind_air(files, on_air, *row, *playlist_controller->player, position))
        return;
    if (playing_planned_file_elsewhere(files, on_air, *row, *playlist_controller->player, position)) return;
    QString action = QStringLiteral("noop");
    {
        FlagHold hold(_sync_in_progress);
        MediaDeck* player = playlist_controller->player;
        // A file that has gone is not resumed where it failed: started, its row is rejected.
        const bool loaded = playable && settings.playlist.current_index == *row && !player->source().isEmpty();
        if (loaded) {
            const bool moved = std::llabs(player->position() - position) > IN_STEP_MS;
            if (moved) {
                playlist_controller->seek(position);
                action = QStringLiteral("seek");
            }
            if (player->playback_state() != QMediaPlayer::PlayingState) {
                _resume_playlist_player();
                action = moved ? QStringLiteral("seek-resume") : QStringLiteral("resume");
            }
        } else {
            playlist_controller->play_index(*row, position);
            action = QStringLiteral("track");
        }
    }
    _last_rundown_sync_at = clock_seconds(clock);
    // A pass that finds the player in step is journalled when it comes after one that moved it,
    // not at every pass that finds it so again: passes come at every track change and at every
    // second's check of a player that is not playing, and a journal line each time filled the
    // data folder (4.4 MB a day).
    const bool still_in_step = action == QLatin1String("noop") && _last_sync_action == action;
    _last_sync_action = action;
    if (still_in_step) return;
    // The line names the row on the air after the pass: a row sent for whose file has gone is
    // rejected on the spot and the air takes another (a separator that covers its slot).
    const QString on_air_path = playlist_controller->has_media() ? playlist_controller->current_path().value_or(QString())
                                                                 : QString();
    std::vector<JournalDetail> details{{"action", action},
                                       {"index", settings.playlist.current_index},
                                       {"path", on_air_path},
                                       {"position_ms", std::int64_t(position)}};
    if (on_air_path != expected->item.path) details.emplace_back("planned_path", expected->item.path);
    broadcast_log->write(QStringLiteral("rundown-sync"), details);
}

bool MainWindow::_plays_file(const QString& path) const {
    return is_regular_file(path) && !playlist_controller->refuses(path);
}

std::optional<int> MainWindow::_expected_row(const ExpectedItem& expected) const {
    return playlist_row_of(settings.playlist.files, expected.index, expected.item.path,
                           [&] { return _plays_file(expected.item.path); });
}

namespace {

// The rundown's item that playlist row `row` plays: the playlist holds the rundown's items row
// for row, unless a row has left it since or a filler joined it. Past such a change a row may
// still hold its index's file, a separator that comes back every few rows, for another slot;
// the row before it then holds another item's file. Taken for its index's item, the row after a
// file cut short was planned in the past, the air going on to it fell in step, and each
// synchronisation sent for the row cut short again, where it ended at once.
const RundownItem* planned_item(const DailyBroadcastConfig& daily, const QStringList& files, int row) {
    const std::vector<RundownItem>& items = daily.active_manifest.items;
    if (!daily.auto_sync || row < 0 || row >= files.size() || std::size_t(row) >= items.size()) return nullptr;
    const auto holds_its_item = [&](int at) { return items[std::size_t(at)].path == files[at]; };
    if (!holds_its_item(row) || (row > 0 && !holds_its_item(row - 1))) return nullptr;
    return &items[std::size_t(row)];
}

}  // namespace

std::int64_t MainWindow::_planned_wait_ms(int row) const {
    if (!planned_item(settings.daily_broadcast, settings.playlist.files, row)) return 0;
    return broadcast_manager->planned_wait_ms(std::size_t(row), local_now(clock));
}

std::optional<qint64> MainWindow::_planned_start_in_ms(int row) const {
    if (!planned_item(settings.daily_broadcast, settings.playlist.files, row)) return std::nullopt;
    return broadcast_manager->planned_start_in_ms(std::size_t(row), local_now(clock));
}

std::optional<qint64> MainWindow::_planned_cut_ms() const {
    const RundownItem* item = planned_item(settings.daily_broadcast, settings.playlist.files, settings.playlist.current_index);
    if (!item || item->planned_play_ms <= 0 || item->planned_play_ms >= item->duration_ms) return std::nullopt;
    return item->planned_play_ms;
}

void MainWindow::_cover_vanished_item(const ExpectedItem& expected) {
    // The planned file has gone (a share or a disk that dropped out) from a playlist that does
    // not hold it where it is due: the slot gets what a rejected row gets, a fitting separator
    // and the next playable row, and the file is reported once. Whatever plays meanwhile stays.
    if (playlist_controller->player->playback_state() == QMediaPlayer::PlayingState) return;
    const QString& path = expected.item.path;
    const int row = std::clamp(expected.index, 0, int(settings.playlist.files.size()));
    FlagHold hold(_sync_in_progress);
    if (!playlist_controller->refuses(path)) {
        const std::int64_t planned = expected.item.planned_play_ms > 0 ? expected.item.planned_play_ms
                                                                        : expected.item.duration_ms;
        _on_audio_error(QStringLiteral("Missing audio file: ") + path);
        // A rollback has put the rundown before on the air; its synchronisation follows.
        if (_consecutive_audio_errors == 0) return;
        _on_track_rejected(path, QStringLiteral("missing-file"), std::max<std::int64_t>(0, planned - expected.position_ms),
                           row);
    }
    playlist_controller->_play_available_from(row);
}

bool MainWindow::_try_activate_standby() {
    const bool event_active = _live_active || adhan_coordinator->is_active() || scheduled_coordinator->is_active();
    // The boundary protects an item that plays. With nothing playing (the rundown on the air has
    // ended, the player stopped or paused on a content row) no row is on the air, and a standby
    // that waited for the next separator would wait for good: no track changes any more.
    const bool playing = playlist_controller->player->playback_state() == QMediaPlayer::PlayingState;
    if (!broadcast_manager->can_activate(playing ? settings.playlist.current_index : -1, event_active)) return false;
    // A waiting rundown whose content has all gone since it was staged (or one just rolled back
    // from) would put its separators, or silence, in place of the programme on the air: the
    // programme plays on, and the retry brings a new rundown.
    if (!_has_playable_content(settings.daily_broadcast.standby_manifest)) {
        _report_missing_content(settings.daily_broadcast.standby_manifest);
        return false;
    }
    const DateTime now = local_now(clock);
    // The rundown on the air keeps it up to where both are between two items.
    const std::optional<DateTime> joined_at = broadcast_manager->join_standby(now);
    QStringList files = broadcast_manager->activate();
    if (files.isEmpty()) return false;
    {
        // One save below for the whole activation: the new list's own change asks for one too,
        // and each copies a day's rundown.
        ++_saves_held;
        const auto release = qScopeGuard([this] { --_saves_held; });
        // The files were looked at as the rundown was made; only those whose folder has
        // changed since are looked at again here.
        FileLooks looks = std::exchange(_standby_file_looks, {});
        if (!_keep_file_on_air(files, now)) {
            playlist_controller->replace_files(
                files, [&looks](const QStringList& asked) { return std::move(looks).found_now(asked); });
        }
        // Each holds a text for every row of the day.
        let_go(std::move(looks), std::move(files));
    }
    _apply_active_transition_plan();
    const RundownManifest& active = settings.daily_broadcast.active_manifest;
    std::vector<JournalDetail> details{{"day", active.day}, {"count", int(active.items.size())}};
    if (joined_at) details.emplace_back("joined_at", joined_at->iso());
    broadcast_log->write(QStringLiteral("rundown-activated"), details);
    _autosave();
    if (settings.daily_broadcast.auto_start) _after(0, &MainWindow::_sync_to_rundown);
    return true;
}

bool MainWindow::_keep_file_on_air(const QStringList& files, const DateTime& now) {
    const std::optional<QString> on_air = playlist_controller->current_path();
    if (!on_air || playlist_controller->player->playback_state() != QMediaPlayer::PlayingState) return false;
    const auto expected = broadcast_manager->expected(now);
    if (!expected || normalized_audio_path(expected->item.path) != normalized_audio_path(*on_air)) return false;
    // The new list around the row on the air; stopping the file and loading it again where it
    // was would be heard.
    playlist_controller->adopt_files(files, expected->index);
    return true;
}

void MainWindow::_auto_sync_changed(bool checked) {
    settings.daily_broadcast.auto_sync = checked;
    settings.daily_broadcast.auto_start = checked;
    _autosave();
    if (checked) _sync_to_rundown();
}

// ---- Protected-event recovery after restart -----------------------------------------------------

std::optional<ProtectedEvent> MainWindow::_current_protected_event(const DateTime& now) const {
    // A hand-edited active manifest whose times do not read is not followed at all.
    const RundownManifest& manifest = settings.daily_broadcast.active_manifest;
    if (manifest.status == QStringLiteral("ready") && manifest_times_readable(manifest)) {
        if (auto event = active_protected_event_at(manifest.events, now)) return event;
    }
    return active_protected_event_at(_runtime_events, now);
}

bool MainWindow::_recover_active_protected_event(const std::optional<DateTime>& given_now) {
    if (_live_active || _live_return_pending) return false;
    const DateTime now = given_now.value_or(local_now(clock));
    const auto event = _current_protected_event(now);
    if (!event) return false;
    const auto plan = event_playback_plan_at(*event, now, [this](const QString& path) { return _daily_duration(path); });
    const DateTime protected_end = _as_datetime(event->protected_end);
    playlist_controller->pause();
    if (!plan) {
        _schedule_protected_recovery(*event, now);
        broadcast_log->write(QStringLiteral("protected-event-recovery-wait"),
                             {{"event_id", event->id}, {"kind", event->kind}, {"protected_end", event->protected_end}});
        return true;
    }
    if (!is_regular_file(plan->path()) || settings.rejected_audio_files.contains(plan->path())) {
        _schedule_protected_recovery(*event, now);
        broadcast_log->write(QStringLiteral("protected-event-recovery-missing"),
                             {{"event_id", event->id}, {"kind", event->kind}, {"path", plan->path()}});
        return true;
    }
    std::optional<PlaybackSnapshot> snapshot;
    if (event->kind == QStringLiteral("adhan") && plan->phase() == QStringLiteral("main")) {
        if (scheduled_coordinator->is_active()) {
            snapshot = scheduled_coordinator->interrupt_for_priority();
            _clear_scheduled_state();
        }
        const QString current = adhan_coordinator->player->source().toLocalFile();
        if (adhan_coordinator->is_active() && !current.isEmpty()) {
            if (same_file(current, plan->path())) {
                adhan_coordinator->seek_when_ready(plan->position_ms());
            } else if (auto kept = adhan_coordinator->interrupt_for_recovery()) {
                snapshot = kept;
            }
        }
        if (!adhan_coordinator->is_active()) {
            _pending_post_transition = event->after_path;
            _pending_post_protected_end = protected_end;
            adhan_coordinator->play_adhan(event->id, snapshot, !event->after_path.isEmpty(), plan->path(),
                                          plan->position_ms());
        }
    } else {
        if (adhan_coordinator->is_active()) {
            snapshot = adhan_coordinator->interrupt_for_recovery();
            _active_adhan_path.clear();
        }
        const QString current = scheduled_coordinator->current_path();
        const bool same = !current.isEmpty() && same_file(current, plan->path());
        if (scheduled_coordinator->is_active() && !same) {
            if (auto kept = scheduled_coordinator->interrupt_for_priority()) snapshot = kept;
            _clear_scheduled_state();
        }
        _scheduled_role = plan->phase() == QStringLiteral("before") ? PRE_TRANSITION : QStringLiteral("fixed");
        _active_scheduled_clip_id = event->id;
        _active_scheduled_when = _as_datetime(event->event_time);
        _active_scheduled_protected_end = protected_end;
        const auto clip = std::find_if(settings.scheduled_clips.begin(), settings.scheduled_clips.end(),
                                       [&](const ScheduledClip& entry) { return entry.id == event->id; });
        _active_scheduled_clip = clip != settings.scheduled_clips.end() ? std::optional(*clip) : std::nullopt;
        if (same) {
            scheduled_coordinator->seek_when_ready(plan->position_ms());
        } else {
            QStringList paths{plan->path()};
            if (plan->phase() == QStringLiteral("main") && !event->after_path.isEmpty() &&
                is_regular_file(event->after_path))
                paths << event->after_path;
            if (!scheduled_coordinator->start_sequence(paths, ResumeMode::NEXT_TRACK, snapshot, false,
                                                       plan->position_ms())) {
                _clear_scheduled_state();
                _schedule_protected_recovery(*event, now);
                return true;
            }
        }
    }
    broadcast_log->write(QStringLiteral("protected-event-recovered"), {{"event_id", event->id},
                                                                       {"kind", event->kind},
                                                                       {"phase", plan->phase()},
                                                                       {"path", plan->path()},
                                                                       {"position_ms", plan->position_ms()}});
    _schedule_protected_end_resume(*event, now);
    // Recovered is what an earlier session had on the air and this one takes up inside its
    // sound; a station's first start, or an event that only now begins, recovers nothing.
    const QString first_phase = event->before_path.isEmpty() ? QStringLiteral("main") : QStringLiteral("before");
    const bool under_way = plan->position_ms() >= 1000 || plan->phase() != first_phase;
    if (_resumes_a_session && under_way) {
        statusBar()->showMessage(
            t(QStringLiteral("event_recovered_after_restart"), {{QStringLiteral("name"), shown_file_name(plan->path())}}),
            10000);
    }
    _autosave();
    return true;
}

void MainWindow::_schedule_protected_recovery(const ProtectedEvent& event, const DateTime& now) {
    const DateTime event_time = _as_datetime(event.event_time);
    const DateTime protected_end = _as_datetime(event.protected_end);
    const DateTime& target = now < event_time ? event_time : protected_end;
    _after(std::max<std::int64_t>(50, ms_from_to(now, target) + 50), &MainWindow::_recover_or_resume_protected_event);
}

void MainWindow::_recover_or_resume_protected_event() {
    if (!_recover_active_protected_event()) _resume_after_protected_event();
}

// ---- Audio fault handling -----------------------------------------------------------------------

void MainWindow::_on_audio_error(const QString& message) {
    ++_consecutive_audio_errors;
    broadcast_log->write(QStringLiteral("audio-error"), {{"message", message}});
    statusBar()->showMessage(message, 8000);
    if (_consecutive_audio_errors >= 3) {
        const QStringList files = broadcast_manager->rollback(local_now(clock));
        if (!files.isEmpty()) {
            playlist_controller->replace_files(files);
            _apply_active_transition_plan();
            _consecutive_audio_errors = 0;
            broadcast_log->write(QStringLiteral("rundown-rollback"), {{"reason", "consecutive-audio-errors"}});
            _after(0, &MainWindow::_sync_to_rundown);
            _autosave();
            return;
        }
    }
    // A retry already set stays: errors that come more often than the retry interval would
    // otherwise put it off for good.
    if (settings.daily_broadcast.enabled && settings.playlist.files.isEmpty() &&
        settings.daily_broadcast.next_retry_at.isEmpty())
        broadcast_manager->schedule_retry(local_now(clock));
}

bool MainWindow::_has_playable_content(const RundownManifest& manifest) const {
    QSet<QString> refused;
    for (const QString& entry : settings.rejected_audio_files) refused.insert(normalized_audio_path(entry));
    // The first playable file answers, looked at in longer and longer runs folder by folder: a
    // day's programme is neither gathered first nor, when its library has gone, looked at file
    // by file.
    const auto accept = [&refused](const QString& path) { return !refused.contains(normalized_audio_path(path)); };
    if (manifest.status != QLatin1String("ready")) {
        const QStringList& listed = settings.playlist.files;
        return first_regular_file(
                   listed.size(), [&](qsizetype at) -> const QString& { return listed[at]; },
                   [&](qsizetype at) { return accept(listed[at]); })
            .has_value();
    }
    // The items are looked at in their order and a separator found is passed over: a day's
    // content rows are not gathered first either.
    const std::vector<RundownItem>& items = manifest.items;
    const auto path_at = [&items](qsizetype at) -> const QString& { return items[std::size_t(at)].path; };
    return first_regular_file(qsizetype(items.size()), path_at,
                              [&](qsizetype at) {
                                  const RundownItem& item = items[std::size_t(at)];
                                  return item.kind == QLatin1String("content") && accept(item.path);
                              })
        .has_value();
}

void MainWindow::_report_missing_content(const RundownManifest& manifest) {
    // A rundown whose content has all gone (its share or disk dropped out) would air its
    // separators, or nothing, to its end: the operator is told, and the day's programme is
    // generated again after the retry interval. A retry already set is not put off, and while
    // it waits the loss is not told again.
    DailyBroadcastConfig& daily = settings.daily_broadcast;
    if ((daily.enabled && !daily.next_retry_at.isEmpty()) || _has_playable_content(manifest)) return;
    if (daily.enabled && !_generation_in_progress) broadcast_manager->schedule_retry(local_now(clock));
    broadcast_log->write(QStringLiteral("rundown-content-missing"),
                         {{"day", manifest.day}, {"retry_at", daily.next_retry_at}});
    statusBar()->showMessage(t(QStringLiteral("daily_no_audio")), 10000);
}

void MainWindow::_on_audio_self_healed(const QString& action, const QString& path) {
    broadcast_log->write(QStringLiteral("audio-self-healed"), {{"action", action}, {"path", path}});
    const auto entry = std::find_if(std::begin(HEALING_TEXTS), std::end(HEALING_TEXTS),
                                    [&](const HealingText& text) { return action == QLatin1String(text.action); });
    if (entry == std::end(HEALING_TEXTS)) return;  // "resume-stalled" passes without a word
    const QString message = QString::fromUtf8(language() == QStringLiteral("ar") ? entry->arabic : entry->english);
    const QString name = shown_file_name(path);
    statusBar()->showMessage(name.isEmpty() ? message : message + QStringLiteral(": ") + name, 5000);
}

void MainWindow::_on_track_rejected(const QString& path, const QString& reason, qint64 remaining_ms, int failed_index) {
    // A rejection is no sign of health: it follows the error that it deals with, and reset
    // here, the count of errors in a row never reached the rollback while file after file
    // had gone.
    // A file that has gone (a share or a disk that dropped out) is not damaged: it is passed over
    // where it was due and plays again once it is back. Listed, it never would: every rundown
    // after the outage would leave the whole folder out.
    const bool gone = entry_gone(path);
    QStringList& rejected = settings.rejected_audio_files;
    const QString identity = normalized_audio_path(path);
    if (!gone && std::none_of(rejected.begin(), rejected.end(),
                              [&](const QString& entry) { return normalized_audio_path(entry) == identity; }))
        rejected.append(path);

    std::optional<QString> filler;
    // A file that has gone gives its rundown slot to separators, whatever is left of it; a
    // damaged one is made up for alone.
    if (settings.audio_compensation_enabled && (gone || remaining_ms >= 5000)) {
        try {
            std::map<QString, std::int64_t> durations;
            const QStringList candidates = _separator_candidates(durations);
            const std::optional<QString> covered =
                gone ? _cover_vanished_rundown(candidates, durations, failed_index) : std::nullopt;
            if (covered) {
                filler = covered;
            } else if (remaining_ms >= 5000) {
                filler = choose_compensation(candidates, durations, remaining_ms, rejected);
            }
            if (filler && !covered) {
                QStringList& files = settings.playlist.files;
                files.insert(std::clamp(failed_index, 0, int(files.size())), *filler);
                settings.playlist.durations_ms[*filler] = durations[*filler];
                emit playlist_controller->playlist_changed();
            }
        } catch (const OSError& error) {
            qWarning().noquote() << "no compensation for" << path << ":" << error.message();
        }
    }

    const auto journal = [this, path, reason, remaining_ms, compensation = filler.value_or(QString())](
                             const QString& disposition) {
        broadcast_log->write(QStringLiteral("audio-file-rejected"), {{"path", path},
                                                                     {"reason", reason},
                                                                     {"remaining_ms", std::int64_t(remaining_ms)},
                                                                     {"action", disposition},
                                                                     {"compensation", compensation}});
    };
    // The operator's file is moved or deleted only when its damage is confirmed by a second,
    // independent reader; a file the player alone could not play is listed and left in place.
    // That reading and the move (a copy, from another file system) run off this thread, and the
    // rejection is journalled with their outcome.
    const QString& fault_action = settings.audio_fault_action;
    if (!gone && fault_action != QStringLiteral("skip_only") && !is_builtin_audio(path)) {
        audio_disposal->dispose(path, fault_action, QDir(data_directory()).filePath(QStringLiteral("quarantine-audio")),
                                journal);
    } else {
        journal(gone ? QStringLiteral("missing") : QStringLiteral("blacklisted"));
    }
    _autosave();
    const QString filler_name = filler ? shown_file_name(*filler) : t(QStringLiteral("no_compensation_needed"));
    statusBar()->showMessage(t(QStringLiteral("damaged_file_recovered"),
                               {{QStringLiteral("name"), shown_file_name(path)}, {QStringLiteral("filler"), filler_name}}),
                             10000);
    // Only a row of the playlist can take the programme's last content with it; the Adhan and
    // scheduled players reject clips of their own.
    if (!reason.startsWith(QLatin1String("adhan-")) && !reason.startsWith(QLatin1String("scheduled-")))
        _report_missing_content(settings.daily_broadcast.active_manifest);
}

QStringList MainWindow::_separator_candidates(std::map<QString, std::int64_t>& durations) {
    // The separators of the section on the air today; the older single folder has become the
    // general section's first one.
    QStringList candidates;
    for (const QString& source : _separator_sources(local_now(clock).date()))
        candidates += folder_audio_files(source, {}, settings.rejected_audio_files);
    // A separator that failed a moment ago, its decoding check not yet answered, would fail again.
    candidates.removeIf([this](const QString& path) { return playlist_controller->held_back.holds(path); });
    for (const QString& candidate : candidates) {
        const auto cached = settings.playlist.durations_ms.find(candidate);
        durations[candidate] = cached != settings.playlist.durations_ms.end() && cached->second != 0
                                   ? cached->second
                                   : audio_duration_ms(candidate);
    }
    return candidates;
}

void MainWindow::_cover_missing_row_ahead(const DateTime& now) {
    // Found missing only as its slot came, the row failed first, was rejected and then gave way:
    // a third of a second of silence at each. Given to separators a moment ahead, its slot is
    // reached from the row before like any other.
    if (!settings.audio_compensation_enabled || !on_air(settings.daily_broadcast, now)) return;
    const std::optional<ManifestTimes::Window> next = broadcast_manager->next_item(now);
    if (!next || next->start_us - now.instant_us() > COVER_AHEAD_US) return;
    const RundownItem& item = std::as_const(settings.daily_broadcast.active_manifest.items)[next->index];
    if (item.kind != QLatin1String("content") || !entry_gone(item.path)) return;
    // Only from the row before it on the air: elsewhere the synchronisation finds the slot.
    if (settings.playlist.current_index != int(next->index) - 1) return;
    try {
        std::map<QString, std::int64_t> durations;
        const QStringList candidates = _separator_candidates(durations);
        if (!_cover_vanished_rundown(candidates, durations, int(next->index))) return;
    } catch (const OSError& error) {
        qWarning().noquote() << "no separators for" << item.path << ":" << error.message();
        return;
    }
    _autosave();
    _report_missing_content(settings.daily_broadcast.active_manifest);
}

std::optional<QString> MainWindow::_cover_vanished_rundown(const QStringList& candidates,
                                                          const std::map<QString, std::int64_t>& durations, int row) {
    RundownManifest& manifest = settings.daily_broadcast.active_manifest;
    if (manifest.status != QLatin1String("ready") || row < 0 || std::size_t(row) >= manifest.items.size()) return {};
    if (!entry_gone(std::as_const(manifest.items)[std::size_t(row)].path)) return {};
    // Only a playlist in step with its rundown takes the rundown's rows: it holds each item's
    // file row for row, but for the row of the gone file, which the player may have taken out.
    const QStringList& files = settings.playlist.files;
    const qsizetype kept = files.size() == qsizetype(manifest.items.size()) ? 1 : 0;
    if (files.size() + 1 - kept != qsizetype(manifest.items.size())) return {};
    for (qsizetype index = 0; index < files.size(); ++index) {
        const std::size_t item = std::size_t(index < row || kept ? index : index + 1);
        if (files[index] != std::as_const(manifest.items)[item].path) return {};
    }
    std::vector<SeparatorClip> separators;
    for (const QString& path : candidates) separators.push_back({path, durations.at(path)});
    // Only the slot that has come due is given away: later slots keep their content, which plays
    // if its file is back by then (a share that dropped out for minutes) and is covered in turn
    // when it is not. The whole slot is filled, played warm from the rundown's rows: a single
    // separator left the rest of the slot to the next row, which started early, and the marker
    // then sent the player back into the gone file's slot.
    const std::optional<CoveredSlot> slot = cover_vanished_content(manifest, std::size_t(row), separators);
    if (!slot) return {};
    broadcast_log->write(QStringLiteral("rundown-content-covered"), {{"path", slot->path},
                                                                     {"planned_start", slot->planned_start},
                                                                     {"covered_ms", slot->length_ms}});
    QStringList covered;
    covered.reserve(qsizetype(manifest.items.size()));
    for (const RundownItem& item : manifest.items) covered << item.path;
    for (const RundownItem& item : manifest.items) settings.playlist.durations_ms.try_emplace(item.path, item.duration_ms);
    playlist_controller->adopt_files(covered, settings.playlist.current_index);
    return covered[row];
}

}  // namespace raravu_rarive
