#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/audio/audio_recovery.h"
#include "raravu_rarive/audio/media_metadata.h"
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/programme/audio_sources.h"
#include "raravu_rarive/programme/broadcast_log.h"
#include "raravu_rarive/programme/broadcast_manager.h"
#include "raravu_rarive/programme/broadcast_sequence.h"
#include "raravu_rarive/programme/rundown.h"
#include "raravu_rarive/settings/resources.h"
#include "raravu_rarive/time/broadcast_windows.h"
#include "raravu_rarive/time/prayer_calculator.h"
#include "raravu_rarive/time/schedule_rules.h"
#include "raravu_rarive/time/scheduler.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSet>
#include <QSignalBlocker>
#include <QScopeGuard>
#include <QStatusBar>
#include <QThreadPool>
#include <QTimer>
#include <QtDebug>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <map>
#include <utility>

namespace raravu_rarive {

namespace {

const QString GENERATION_READY = QStringLiteral("ready");
constexpr int GENERATION_STATUS_MS = 8000;
constexpr std::int64_t RUNTIME_HORIZON_US = 30 * US_PER_HOUR;
constexpr std::int64_t EVENT_MATCH_US = 90 * US_PER_SECOND;
constexpr qsizetype SELECTION_HISTORY_LIMIT = 50000;
// How far ahead of its request a rundown that takes over from one on the air begins: time for
// the build, which takes seconds, to be done before that moment. A build that ends later still
// takes the air cleanly, further on (see BroadcastManager::join_standby).
constexpr std::int64_t HANDOVER_LEAD_US = 60 * US_PER_SECOND;
// How long quitting waits for a running build before the players stop.
constexpr int GENERATION_QUIT_WAIT_MS = 3000;

QString iso_day(const QDate& day) { return day.toString(Qt::ISODate); }

// The remembrance fields of one kind ("morning", "evening", "night") of the daily settings.
struct RemembranceFields {
    QString& folder;
    QString& last_file;
    QString& last_on;
};

RemembranceFields remembrance_fields(DailyBroadcastConfig& daily, const QString& kind) {
    if (kind == QLatin1String("morning")) return {daily.morning_folder, daily.last_morning_file, daily.last_morning_on};
    if (kind == QLatin1String("evening")) return {daily.evening_folder, daily.last_evening_file, daily.last_evening_on};
    return {daily.night_folder, daily.last_night_file, daily.last_night_on};
}

// Folders that other broadcasts draw on, so the daily content never takes their files. Built-in
// markers ("__...") stand for no folder.
QStringList reserved_folders(const DailyBroadcastConfig& daily, const AudioConfig& audio) {
    QStringList folders;
    const auto take = [&folders](const QString& folder) {
        if (!folder.isEmpty() && !folder.startsWith(QLatin1String("__"))) folders.append(folder);
    };
    for (const QString* folder : {&daily.morning_folder, &daily.evening_folder, &daily.night_folder,
                                  &audio.transition_folder}) {
        take(*folder);
    }
    for (const auto& [prayer, folder] : audio.adhan_folders) take(folder);
    return folders;
}

// The history first, then the new files, each path once at its first place; the newest entries
// are kept when the list grows past its limit.
QStringList merged_history(const QStringList& history, const QStringList& added) {
    QStringList merged;
    QSet<QString> seen;
    merged.reserve(history.size() + added.size());
    for (const QStringList* list : {&history, &added}) {
        for (const QString& path : *list) {
            if (!seen.contains(path)) {
                seen.insert(path);
                merged.append(path);
            }
        }
    }
    if (merged.size() > SELECTION_HISTORY_LIMIT) merged = merged.mid(merged.size() - SELECTION_HISTORY_LIMIT);
    return merged;
}

// Whether the manifest plans the present: ready, and `now` inside [starts_at, ends_at). A time
// that does not read makes it not current; nothing leaves this test.
bool manifest_is_current(const RundownManifest& manifest, const DateTime& now) {
    if (manifest.status != GENERATION_READY) return false;
    const auto starts = DateTime::parse_iso(manifest.starts_at);
    if (!starts || starts->is_naive() || *starts > now) return false;
    const auto ends = DateTime::parse_iso(manifest.ends_at);
    return ends && !ends->is_naive() && now < *ends;
}

// Every entry of `learned` overwrites the one of the same path; `learned` is used up. The nodes
// of the smaller map move into the larger one as they are, nothing is copied: a first generation
// over a large library learns every length, a later one a few.
void merge_durations(DurationCache& cache, DurationCache& learned) {
    if (learned.size() > cache.size()) {
        // The cache's other paths join the learned ones; its entries of learned paths stay behind.
        learned.merge(cache);
        cache.swap(learned);
        return;
    }
    // Both are sorted: each node is placed from where the last one went.
    auto hint = cache.begin();
    while (!learned.empty()) {
        DurationCache::node_type node = learned.extract(learned.begin());
        hint = cache.insert(hint, std::move(node));
        // A path the cache held keeps its node there, with the new length.
        if (node) hint->second = node.mapped();
        ++hint;
    }
}

// Text of whatever a slot caught, for the warning log.
QString error_text(const std::exception& error) { return QString::fromUtf8(error.what()); }

}  // namespace

// ---- Requests ------------------------------------------------------------------------------

bool MainWindow::_generate_daily_playlist(const QDate& day, bool force) {
    const DailyBroadcastConfig& daily = settings.daily_broadcast;
    if (!daily.enabled) return false;
    if (!force && daily.last_generated_on == iso_day(day)) return true;
    if (_generation_in_progress) {
        _queued_generation_day = day;
        return true;
    }
    std::unique_ptr<RundownWorker> worker;
    try {
        worker = std::make_unique<RundownWorker>(_generation_payload(day));
    } catch (const std::exception& error) {
        // Planning the day failed (a zone or calculation the settings cannot give): the
        // programme on air goes on and the day is tried again, as after a failed build.
        _record_generation_failure(error_text(error));
        return false;
    }
    connect(
        &worker->worker_signals, &RundownWorkerSignals::finished, this,
        [this](const std::shared_ptr<RundownResult>& result) { _on_rundown_generated(std::move(*result)); },
        Qt::QueuedConnection);
    // The last worker has delivered its result (the flag is clear), but its run may still be
    // returning: it is replaced only once the pool is idle.
    rundown_thread_pool->waitForDone();
    _rundown_worker = std::move(worker);
    _generation_in_progress = true;
    rundown_thread_pool->start(_rundown_worker.get());
    broadcast_log->write(QStringLiteral("rundown-generation-started"), {{"day", iso_day(day)}});
    return true;
}

RundownWorkerPayload MainWindow::_generation_payload(const QDate& day) {
    const DailyBroadcastConfig& daily = settings.daily_broadcast;
    RundownWorkerPayload payload;
    payload.day = day;
    RundownPayload& rundown = payload.rundown;
    const DateTime now = local_now(clock);
    // The new rundown begins where the one on the air reaches the end of a separator, so that it
    // agrees with what is heard up to there and takes the air between two items.
    rundown.starts_at = broadcast_manager->handover_time(now, HANDOVER_LEAD_US).value_or(now.without_fraction());
    rundown.target_ms = std::int64_t(daily.target_hours) * 60 * 60 * 1000;
    // The builder lays items out in real time, so the events are planned for the same span.
    const DateTime ends_at =
        DateTime::from_instant_us(rundown.starts_at.instant_us() + rundown.target_ms * 1000, rundown.starts_at.zone());
    rundown.events = _build_protected_events(rundown.starts_at, ends_at);
    rundown.config = daily.to_dict();
    rundown.fade_ms = settings.audio.fade_ms;
    rundown.fade_mode = settings.audio.fade_mode;
    rundown.system_excluded_folders = reserved_folders(daily, settings.audio);
    rundown.system_excluded_files = _daily_excluded_files();
    rundown.rejected_files = settings.rejected_audio_files;
    const DurationCache& durations = settings.playlist.durations_ms;
    payload.durations.assign(durations.begin(), durations.end());
    return payload;
}

void MainWindow::_ensure_daily_playlist() {
    const DailyBroadcastConfig& daily = settings.daily_broadcast;
    if (!daily.enabled || daily.generation_mode != QLatin1String("automatic")) return;
    try {
        const DateTime computer_now = local_now(clock);
        if (!scheduler->today) scheduler->refresh();
        const std::optional<ZizareVurud>& prayer_times = scheduler->today;
        const std::optional<DateTime> rotation_time =
            prayer_times ? daily_rotation_when(daily, *prayer_times, computer_now) : std::nullopt;
        // The regeneration moment and the present are compared as instants, whichever clock
        // (the computer's or the city's) each is read on.
        const DateTime event_now = rotation_follows_prayer(daily) ? scheduler->now() : computer_now;
        const QDate rotation_day = rotation_time ? rotation_time->date() : computer_now.date();
        const bool refresh_reached = rotation_time && event_now >= *rotation_time;
        if (daily.last_generated_on != iso_day(rotation_day) && (refresh_reached || settings.playlist.files.isEmpty())) {
            _generate_daily_playlist(rotation_day);
        }
    } catch (const std::exception& error) {
        // Start-up goes on without the day's programme; the retry brings it later.
        _record_generation_failure(error_text(error));
    }
}

void MainWindow::_regenerate_daily_playlist() { _generate_daily_playlist(local_now(clock).date(), true); }

void MainWindow::_on_daily_rotation_due(const QDate& day) {
    // A build of the day that runs or waits already is the day's rotation (the start-up's, when
    // the scheduler's first tick finds the day due while it runs): a second one would replace it
    // on the air a few seconds later.
    const auto in_hand = [this, day] {
        return (_generation_in_progress && _rundown_worker && _rundown_worker->payload.day == day) ||
               _queued_generation_day == day;
    };
    if (in_hand()) return;
    // After the tick that raised it: a remembrance or clip due in the same second starts
    // first, instead of waiting while the day is planned.
    QTimer::singleShot(0, this, [this, day, in_hand] {
        if (!in_hand()) _guarded([&] { _generate_daily_playlist(day, true); });
    });
}

void MainWindow::_run_queued_generation() {
    if (!_queued_generation_day) return;
    const QDate day = *std::exchange(_queued_generation_day, std::nullopt);
    // After the handler of the result that ended the run has returned.
    QTimer::singleShot(0, this, [this, day] { _generate_daily_playlist(day, true); });
}

void MainWindow::_retry_due_generation() {
    const DateTime now = local_now(clock);
    if (!broadcast_manager->retry_due(now)) return;
    settings.daily_broadcast.next_retry_at.clear();
    _generate_daily_playlist(now.date(), true);
}

void MainWindow::_stop_generation() {
    if (!rundown_thread_pool || rundown_thread_pool->waitForDone(GENERATION_QUIT_WAIT_MS)) return;
    // A build that does not end in time (a folder on a hung network share) must not hold up
    // the quit: the pool and its worker outlive the window and end with the process. The
    // worker touches nothing of the window, and its result finds no receiver.
    qWarning("Rundown generation still running at quit; not waiting for it");
    rundown_thread_pool->setParent(nullptr);
    rundown_thread_pool = nullptr;
    static_cast<void>(_rundown_worker.release());
}

// ---- Applying a result ---------------------------------------------------------------------

void MainWindow::_record_generation_failure(const QString& reason) {
    settings.daily_broadcast.last_generation_error = reason;
    broadcast_manager->schedule_retry(local_now(clock));
    broadcast_log->write(QStringLiteral("rundown-generation-failed"), {{"reason", reason}});
    statusBar()->showMessage(t(QStringLiteral("rundown_generation_failed")), GENERATION_STATUS_MS);
    _autosave();
}

void MainWindow::_on_rundown_generated(RundownResult result) {
    // Staging, activating the rundown and the new rows each save what they change: with a
    // large library's duration cache, each save held the GUI thread for some 15 ms.
    ++_saves_held;
    {
        const auto release = qScopeGuard([this] { --_saves_held; });
        _take_rundown_result(std::move(result));
    }
    if (_saves_held == 0 && _save_waiting) _autosave();
}

void MainWindow::_take_rundown_result(RundownResult result) {
    _generation_in_progress = false;
    // Quitting has saved the settings for the last time.
    if (_quitting) return;
    const QStringList unplannable = _refuse_unplannable_files(result.unmeasured);
    merge_durations(settings.playlist.durations_ms, result.durations);
    const QStringList refused_headers = _journal_refused_headers();
    if (!result.ok || !result.plan || !result.manifest) {
        _record_generation_failure(result.reason.isEmpty() ? QStringLiteral("generation-failed") : result.reason);
        _tell_unplannable_files(unplannable, refused_headers);
        if (_rundown_worker) {
            const RundownPayload& asked = _rundown_worker->payload.rundown;
            _journal_content_gaps(asked.starts_at, asked.starts_at.add_us(asked.target_ms * 1000), {});
        }
        _run_queued_generation();
        return;
    }
    DailyBroadcastConfig& daily = settings.daily_broadcast;
    const DailyPlaylistPlan& plan = *result.plan;
    RundownManifest manifest = std::move(*result.manifest);
    const std::optional<OccasionProgram> occasion = _active_occasion(result.day);
    const QString source_name = plan.used_occasion_sources && occasion ? occasion->name
                                : plan.used_friday_sources         ? t(QStringLiteral("friday_sources"))
                                                                    : t(QStringLiteral("general_sources"));
    manifest.source_name = source_name;
    const int item_count = int(manifest.items.size());
    std::int64_t planned_ms = 0;
    for (const RundownItem& item : manifest.items) planned_ms += item.planned_play_ms;

    if (!broadcast_manager->stage(std::move(manifest))) {
        broadcast_log->write(QStringLiteral("rundown-generation-failed"), {{"reason", daily.last_generation_error}});
        statusBar()->showMessage(t(QStringLiteral("rundown_generation_failed")), GENERATION_STATUS_MS);
        _tell_unplannable_files(unplannable, refused_headers);
        _autosave();
        _run_queued_generation();
        return;
    }
    _standby_file_looks = std::move(result.file_looks);

    daily.last_generated_on = iso_day(result.day);
    daily.last_content_files = plan.content_files;
    daily.selection_history = merged_history(daily.selection_history, plan.content_files);
    daily.last_folder_slots = plan.folder_slots;
    daily.last_duration_ms = planned_ms;
    daily.last_track_count = item_count;
    daily.last_source_name = source_name;

    // A generated programme plays in its planned order.
    settings.playlist.shuffle = false;
    settings.playlist.repeat_mode = QStringLiteral("all");
    {
        const QSignalBlocker blocker(shuffle_check.get());
        shuffle_check->setChecked(false);
    }
    {
        const QSignalBlocker blocker(repeat_combo.get());
        repeat_combo->setCurrentIndex(std::max(0, repeat_combo->findData(QStringLiteral("all"))));
    }
    _update_daily_status();
    _update_occasion_status();
    // One save for both steps: activating saves (off the GUI thread, as this one: the document
    // holds the duration cache and three rundowns), and a standby that waits is saved here.
    const bool activated = _try_activate_standby();
    if (!activated) _autosave();
    broadcast_log->write(QStringLiteral("rundown-generated"), {{"day", iso_day(result.day)}, {"count", item_count}});
    const RundownManifest& staged = activated ? daily.active_manifest : daily.standby_manifest;
    if (const auto starts = DateTime::parse_iso(staged.starts_at), ends = DateTime::parse_iso(staged.ends_at); starts && ends)
        _journal_content_gaps(*starts, *ends, staged.warnings);
    statusBar()->showMessage(t(activated ? QStringLiteral("rundown_activated") : QStringLiteral("rundown_staged")),
                             GENERATION_STATUS_MS);
    _tell_unplannable_files(unplannable, refused_headers);
    _tell_cut_windows(staged.warnings);
    _run_queued_generation();
}

QStringList MainWindow::_refuse_unplannable_files(const QStringList& unmeasured) {
    QStringList& rejected = settings.rejected_audio_files;
    QSet<QString> refused;
    for (const QString& entry : rejected) refused.insert(normalized_audio_path(entry));
    QStringList names;
    for (const QString& path : unmeasured) {
        // A file that has gone is not damaged: it plays again once it is back.
        if (entry_gone(path) || refused.contains(normalized_audio_path(path))) continue;
        rejected.append(path);
        refused.insert(normalized_audio_path(path));
        broadcast_log->write(QStringLiteral("audio-file-unplannable"), {{"path", path}});
        names.append(path_file_name(path));
    }
    return names;
}

QStringList MainWindow::_journal_refused_headers() {
    QStringList names;
    for (const QString& path : take_refused_headers()) {
        const auto known = settings.playlist.durations_ms.find(path);
        const std::int64_t length = known == settings.playlist.durations_ms.end() ? 0 : known->second;
        broadcast_log->write(QStringLiteral("audio-header-refused"), {{"path", path}, {"length_ms", length}});
        names.append(path_file_name(path));
    }
    return names;
}

void MainWindow::_tell_unplannable_files(const QStringList& names, const QStringList& refused_headers) {
    QStringList told;
    const QString separator = QStringLiteral(", ");
    if (!refused_headers.isEmpty())
        told << t(QStringLiteral("headers_refused"), {{QStringLiteral("names"), refused_headers.join(separator)}});
    if (!names.isEmpty()) told << t(QStringLiteral("files_unplannable"), {{QStringLiteral("names"), names.join(separator)}});
    if (told.isEmpty()) return;
    const QString shown = statusBar()->currentMessage();
    statusBar()->showMessage((shown.isEmpty() ? told : QStringList{shown} + told).join(u' '), GENERATION_STATUS_MS);
}

void MainWindow::_tell_cut_windows(const QStringList& warnings) {
    QStringList told;
    for (const QString& warning : warnings) {
        const QStringList parts = warning.split(u':');
        if (parts.size() != 3 || parts[0] != QLatin1String("window-cut")) continue;
        broadcast_log->write(QStringLiteral("rundown-window-cut"), {{"prayer", parts[1]}, {"next", parts[2]}});
        told << t(QStringLiteral("window_cut"), {{QStringLiteral("prayer"), t(parts[1])}, {QStringLiteral("next"), t(parts[2])}});
    }
    if (told.isEmpty()) return;
    const QString shown = statusBar()->currentMessage();
    statusBar()->showMessage((shown.isEmpty() ? told : QStringList{shown} + told).join(u' '), GENERATION_STATUS_MS);
}

std::optional<OccasionProgram> MainWindow::_active_occasion(const QDate& day) const {
    const DailyBroadcastConfig& daily = settings.daily_broadcast;
    if (day.dayOfWeek() == Qt::Friday) return std::nullopt;
    // The day's programme profile names the governing occasion.
    const QString profile = active_profile(daily, day);
    for (const OccasionProgram& occasion : daily.occasions) {
        if (occasion.id == profile && occasion.active_on(day)) return occasion;
    }
    return std::nullopt;
}

// ---- Durations and exclusions --------------------------------------------------------------

std::int64_t MainWindow::_daily_duration(const QString& path) {
    std::map<QString, std::int64_t>& cache = settings.playlist.durations_ms;
    const auto known = cache.find(path);
    if (known != cache.end() && known->second > 0) return known->second;
    // Not saved here: the learned length reaches the document with the next save.
    const std::int64_t measured = audio_duration_ms(path);
    cache[path] = measured;
    return measured;
}

void MainWindow::_decoded_length_landed(const QString& path) {
    // An Adhan or clip whose header is not believed decodes for longer than the window's thread
    // waits: the events planned meanwhile gave it no length, and its protected window none.
    const auto uses = [&path](const ProtectedEvent& event) {
        return event.main_path == path || event.before_path == path || event.after_path == path;
    };
    const std::vector<ProtectedEvent>& planned = settings.daily_broadcast.active_manifest.events;
    if (std::none_of(planned.begin(), planned.end(), uses) && std::none_of(_runtime_events.begin(), _runtime_events.end(), uses))
        return;
    const std::int64_t measured = audio_duration_ms(path);
    if (measured <= 0) return;
    settings.playlist.durations_ms[path] = measured;
    _prepare_runtime_events();
    _replan_rundown_on_air();
}

QStringList MainWindow::_daily_excluded_files() const {
    QStringList files;
    for (const ScheduledClip& clip : settings.scheduled_clips) {
        if (clip.source == QLatin1String("file") && !clip.file.isEmpty()) files.append(clip.file);
    }
    files += builtin_adhan_files();
    files += builtin_special_files();
    files += settings.rejected_audio_files;
    return files;
}

// ---- Protected-event planning --------------------------------------------------------------

std::vector<ProtectedEvent> MainWindow::_build_protected_events(const DateTime& starts_at, const DateTime& ends_at) {
    DailyBroadcastConfig& daily = settings.daily_broadcast;
    AudioConfig& audio = settings.audio;
    std::vector<ProtectedEvent> events;
    const auto inside = [&](const DateTime& when) { return starts_at <= when && when < ends_at; };
    const DurationFor duration_for = [this](const QString& path) { return _daily_duration(path); };
    const auto add = [&](const EventWithAudio& wanted) { events.push_back(event_with_audio(wanted)); };
    // A plan previews the clips of folder policies on copies: the stored policies move on only
    // when a clip really plays. Within one plan a policy met again looks one file further.
    std::map<const EventAudioPolicy*, EventAudioPolicy> previews;
    const auto preview = [&previews](const EventAudioPolicy& stored) -> EventAudioPolicy& {
        return previews.try_emplace(&stored, stored).first->second;
    };
    std::map<QString, int> scheduled_offsets;
    const auto add_clip = [&](const ScheduledClip& clip, const DateTime& when, const QDate& day) {
        if (!inside(when) || !clip_allowed(clip, daily, when, clock.local_zone())) return;
        QString main = clip.file;
        if (clip.source == QLatin1String("random") || clip.source == QLatin1String("sequence")) {
            int& offset = scheduled_offsets[clip.id];
            // A folder with nothing to play plans the programme without its main clip; staging
            // names it in the rundown's warnings.
            main = preview_scheduled_file(clip, when.iso(), offset).value_or(QString());
            ++offset;
        }
        const QString event_id = QStringLiteral("fixed:") + clip.id;
        const QString before = _resolve_event_policy(preview(clip.before_audio), day, event_id, QStringLiteral("before"));
        const QString after = _resolve_event_policy(preview(clip.after_audio), day, event_id, QStringLiteral("after"));
        add({.event_id = clip.id, .kind = QStringLiteral("scheduled"), .event_time = when, .main_path = main,
             .before_path = before, .after_path = after, .safety_gap_seconds = clip.before_audio.safety_gap_seconds,
             .duration_for = duration_for, .priority = 85});
    };
    const auto add_remembrance = [&](const QString& kind, const DateTime& when) {
        if (!inside(when)) return;
        // Named by the date its own clock shows, as the reminder that plays it names it.
        const QDate day = when.date();
        const QString path = _planned_special_path(kind, day);
        if (path.isEmpty()) return;
        add({.event_id = kind + u'-' + iso_day(day), .kind = QStringLiteral("scheduled"), .event_time = when,
             .main_path = path, .before_path = {}, .after_path = {}, .safety_gap_seconds = 10,
             .duration_for = duration_for, .priority = 75});
    };

    const QTimeZone city_zone = zone_by_name(settings.location.timezone);
    const QDate city_start = starts_at.to_zone(city_zone).date();
    std::vector<ZizareVurud> prayer_days;
    // The times the scheduler fires at, manual ones where they are in force: windows, clips
    // and remembrances stand where the Adhan sounds. A time the sun does not give that day (the
    // scheduler journals it) has no window.
    for (int i = 0; i < 3; ++i) prayer_days.push_back(scheduler->firing_times(city_start.addDays(i)));
    // Clock events are placed in the computer's own zone, each day with its own offset.
    const DateTime computer_start = starts_at.to_zone(clock.local_zone());
    const QString builtin_before = builtin_transition_file(BUILTIN_BEFORE_ADHAN_SOURCE, QStringLiteral("before"),
                                                           QStringLiteral("prayer"));

    for (const ZizareVurud& record : prayer_days) {
        const QDate day = record.day;
        for (const QString& prayer : OBLIGATORY_PRAYERS) {
            const auto planned_at = record.time_of(prayer);
            if (!planned_at || !inside(*planned_at)) continue;
            const DateTime& when = *planned_at;
            EventAudioPolicy& before_policy = preview(audio.adhan_before[prayer]);
            const QString event_id = QStringLiteral("adhan:") + prayer;
            const QString before =
                _resolve_event_policy(before_policy, day, event_id, QStringLiteral("before"), builtin_before);
            const QString after =
                _resolve_event_policy(preview(audio.adhan_after[prayer]), day, event_id, QStringLiteral("after"));
            const QString main = adhan_coordinator->resolve_audio(prayer).value_or(QString());
            add({.event_id = prayer, .kind = QStringLiteral("adhan"), .event_time = when, .main_path = main,
                 .before_path = before, .after_path = after, .safety_gap_seconds = before_policy.safety_gap_seconds,
                 .duration_for = duration_for, .priority = 100});
        }
        if (const auto sunrise = record.time_of(QStringLiteral("sunrise"))) {
            add_remembrance(QStringLiteral("morning"), *sunrise);
        }
        if (const auto maghrib = record.time_of(QStringLiteral("maghrib"))) {
            add_remembrance(QStringLiteral("evening"), maghrib->add_minutes(-daily.evening_lead_minutes));
        }
        const auto isha = record.time_of(QStringLiteral("isha"));
        if (isha && daily.night_schedule_mode == QLatin1String("after_isha")) {
            add_remembrance(QStringLiteral("night"), isha->add_minutes(daily.night_offset_minutes));
        }
        const DateTime anchor = computer_start.with_date(day);
        for (const ScheduledClip& clip : settings.scheduled_clips) {
            if (!clip.enabled || clip.schedule_mode == QLatin1String("clock")) continue;
            if (const auto when = scheduled_clip_when(clip, record, anchor)) add_clip(clip, *when, day);
        }
    }
    for (int offset : {0, 1}) {
        const QDate computer_day = computer_start.date().addDays(offset);
        const DateTime anchor = computer_start.with_date(computer_day);
        for (const ScheduledClip& clip : settings.scheduled_clips) {
            if (!clip.enabled || clip.schedule_mode != QLatin1String("clock")) continue;
            if (const auto when = scheduled_clip_when(clip, prayer_days.front(), anchor)) add_clip(clip, *when, computer_day);
        }
    }
    if (daily.night_schedule_mode == QLatin1String("clock")) {
        // Unreadable or impossible clock text: midnight, as the scheduler reads it.
        const QTime night = clock_time_of(daily.night_time).value_or(QTime(0, 0));
        for (int offset : {0, 1}) {
            const QDate computer_day = computer_start.date().addDays(offset);
            add_remembrance(QStringLiteral("night"), computer_start.with_date(computer_day).with_time(night, 0));
        }
    }
    return events;
}

QString MainWindow::_resolve_event_policy(EventAudioPolicy& policy, const QDate& day, const QString& event_id,
                                          const QString& phase, const QString& builtin) {
    return resolve_policy_audio(policy, {.day_key = iso_day(day), .event_id = event_id, .phase = phase,
                                         .duration_for = [this](const QString& path) { return _daily_duration(path); },
                                         .builtin_path = builtin, .excluded_files = builtin_adhan_files()});
}

QString MainWindow::_planned_special_path(const QString& kind, const QDate& day) {
    const RemembranceFields fields = remembrance_fields(settings.daily_broadcast, kind);
    // The application's own clips of the other kinds (and the Adhans) never stand in for this one.
    QStringList excluded = builtin_adhan_files();
    const QString own = builtin_special_file(kind);
    for (const QString& path : builtin_special_files()) {
        if (path != own) excluded.append(path);
    }
    return choose_daily_special(resolve_special_folder(fields.folder, kind), day, fields.last_file,
                                [this](const QString& path) { return _daily_duration(path); }, excluded)
        .value_or(QString());
}

EventAudioPolicy* MainWindow::_event_policy(const QString& kind, const QString& event_id, const QString& phase) {
    const bool before = phase == QLatin1String("before");
    if (kind == QLatin1String("adhan")) {
        OrderedMap<EventAudioPolicy>& policies = before ? settings.audio.adhan_before : settings.audio.adhan_after;
        const auto it = policies.find(event_id);
        return it == policies.end() ? nullptr : &it->second;
    }
    for (ScheduledClip& clip : settings.scheduled_clips) {
        if (clip.id == event_id) return before ? &clip.before_audio : &clip.after_audio;
    }
    return nullptr;
}

void MainWindow::_record_event_policy_clip(const QString& kind, const QString& event_id, const QString& phase,
                                           const QString& played) {
    EventAudioPolicy* policy = _event_policy(kind, event_id, phase);
    if (!policy || played.isEmpty()) return;
    const bool sequence = policy->mode == QLatin1String("folder_sequence");
    if (!sequence && policy->mode != QLatin1String("folder_random")) return;
    // The listing the planner chose from; a clip no longer in it moves nothing.
    QStringList usable;
    for (const QString& path : folder_audio_files(policy->source, {}, builtin_adhan_files())) {
        if (_daily_duration(path) > 0) usable.append(path);
    }
    const qsizetype position = usable.indexOf(played);
    if (position < 0) return;
    if (sequence) policy->next_index = int((position + 1) % usable.size());
    policy->last_file = played;
}

// ---- Runtime events and the transition plan ------------------------------------------------

void MainWindow::_prepare_runtime_events() {
    const DateTime now = local_now(clock);
    const DateTime ends_at = now.add_us(RUNTIME_HORIZON_US);
    std::vector<ProtectedEvent> planned = _build_protected_events(now, ends_at);
    _runtime_events = normalize_protected_events(planned, now, ends_at);
    _apply_active_transition_plan();
}

std::optional<ProtectedEvent> MainWindow::_runtime_event(const QString& kind, const QString& event_id,
                                                         const DateTime& when) const {
    // The active manifest answers first, whatever its status.
    if (const ProtectedEvent* planned = event_for(settings.daily_broadcast.active_manifest, kind, event_id, when)) {
        return *planned;
    }
    for (const ProtectedEvent& event : _runtime_events) {
        const DateTime event_time = _as_datetime(event.event_time);
        if (event.kind == kind && event.id == event_id && std::llabs(event_time.us_since(when)) < EVENT_MATCH_US) {
            return event;
        }
    }
    return std::nullopt;
}

void MainWindow::_apply_active_transition_plan() {
    const RundownManifest& manifest = settings.daily_broadcast.active_manifest;
    const DateTime now = local_now(clock);
    const std::vector<ProtectedEvent>& events = manifest_is_current(manifest, now) ? manifest.events : _runtime_events;
    // One lead per key: the nearest upcoming event of that key gives it (the same prayer
    // tomorrow must not set today's lead); a key whose events have all passed keeps the latest.
    struct Lead {
        std::int64_t seconds;
        DateTime event_time;
    };
    std::map<QString, Lead> leads;
    for (const ProtectedEvent& event : events) {
        if (event.before_path.isEmpty()) continue;
        const DateTime event_time = _as_datetime(event.event_time);
        const DateTime protected_start = _as_datetime(event.protected_start);
        const QString key = (event.kind == QLatin1String("adhan") ? QStringLiteral("prayer:") : QStringLiteral("fixed:")) + event.id;
        const Lead lead{std::max<std::int64_t>(0, event_time.us_since(protected_start) / US_PER_SECOND), event_time};
        const auto [it, inserted] = leads.try_emplace(key, lead);
        if (inserted) continue;
        const bool upcoming = event_time >= now;
        const bool held_upcoming = it->second.event_time >= now;
        if (upcoming ? (!held_upcoming || event_time < it->second.event_time) : !held_upcoming) it->second = lead;
    }
    Json plan = Json::object();
    for (const auto& [key, lead] : leads) plan[ustr(key)] = lead.seconds;
    scheduler->set_transition_plan(plan);
    scheduler->set_transition(!plan.empty(), settings.audio.transition_lead_minutes);
}

void MainWindow::_run_pending_daily_rotation() {
    // No step of the programme records a deferred rotation day, so there is never one to run.
}

// ---- Remembrance reminders -----------------------------------------------------------------

void MainWindow::_on_morning_reminder_due(const DateTime& when) { _on_reminder_due(QStringLiteral("morning"), when); }

void MainWindow::_on_evening_reminder_due(const DateTime& when) { _on_reminder_due(QStringLiteral("evening"), when); }

void MainWindow::_on_night_reminder_due(const DateTime& when) { _on_reminder_due(QStringLiteral("night"), when); }

void MainWindow::_on_reminder_due(const QString& kind, const DateTime& when) {
    const RemembranceFields fields = remembrance_fields(settings.daily_broadcast, kind);
    const QDate day = when.date();
    if (fields.folder.isEmpty() || fields.last_on == iso_day(day)) return;
    const QString event_id = kind + u'-' + iso_day(day);
    const std::optional<ProtectedEvent> planned = _runtime_event(QStringLiteral("scheduled"), event_id, when);
    // The planned clip is the one whose length the rundown reserved room for.
    const QString path = planned ? planned->main_path : _planned_special_path(kind, day);
    if (path.isEmpty()) {
        statusBar()->showMessage(t(kind + QStringLiteral("_folder_empty")), GENERATION_STATUS_MS);
        return;
    }
    fields.last_file = path;
    fields.last_on = iso_day(day);
    // The document holds three rundowns: written on the store's thread, the clip does not wait
    // for the disk (nor for a failed write's message), and a later save waits for this one.
    _autosave();
    ScheduledClip clip;
    clip.id = event_id;
    clip.time = hh_mm(when);
    clip.file = path;
    clip.source = QStringLiteral("file");
    _on_fixed_clip_due(clip, when);
}

}  // namespace raravu_rarive
