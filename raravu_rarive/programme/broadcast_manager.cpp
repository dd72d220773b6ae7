/*
 * Keeps the cached reading of a slot's times beside the manifest it belongs to, so that a manifest
 * changes slot without its times being read again. A manifest enters standby through stage, takes
 * the air through activate and can come back from the previous slot through rollback. Decisions on
 * what may go on air pass through usable, which asks for the ready status and readable times;
 * expected, next_item and the planned waits ask times alone and ignore the status. A refusal in
 * stage stores a retry time, which retry_due compares with the time it is given.
 */
#include "raravu_rarive/programme/broadcast_manager.h"

#include "raravu_rarive/core/let_go.h"
#include "raravu_rarive/programme/audio_sources.h"
#include "raravu_rarive/time/broadcast_windows.h"

#include <utility>

namespace raravu_rarive {

namespace {

const QString READY_STATUS = QStringLiteral("ready");

QStringList item_paths(const RundownManifest& manifest) {
    QStringList paths;
    paths.reserve(qsizetype(manifest.items.size()));
    for (const RundownItem& item : manifest.items) paths.append(item.path);
    return paths;
}

QString first_five(const QStringList& entries) { return entries.mid(0, 5).join(u'|'); }

}  // namespace

BroadcastManager::BroadcastManager(DailyBroadcastConfig& config_, const Clock& clock) : config(config_), clock_(clock) {}

// The memo is picked by the slot's address: `slot` must be a member of `config` itself, since
// anything that is neither its active nor its standby manifest is taken for the previous one. The
// returned reference points into the memo and ends when that memo is remade or emptied.
const ManifestTimes& BroadcastManager::times(const RundownManifest& slot) const {
    std::optional<ManifestTimes>& memo =
        &slot == &config.active_manifest ? active_times_
                                         : (&slot == &config.standby_manifest ? standby_times_ : previous_times_);
    if (!memo || !memo->describes(slot)) memo.emplace(slot);
    return *memo;
}

// Only a ready manifest whose stored times all read can go on air: one taken from a
// hand-edited settings document is used whole or not at all.
const ManifestTimes* BroadcastManager::usable(const RundownManifest& slot) const {
    if (slot.status != READY_STATUS) return nullptr;
    const ManifestTimes& read = times(slot);
    return read.readable() ? &read : nullptr;
}

bool BroadcastManager::stage(RundownManifest manifest) {
    QStringList missing;
    for (const RundownItem& item : manifest.items) {
        if (!is_regular_file(item.path)) missing.append(item.path);
    }
    QStringList empty_events;
    for (const ProtectedEvent& event : manifest.events) {
        for (const QString* path : {&event.main_path, &event.before_path, &event.after_path}) {
            // An event may lack a clip, so an empty path is passed over; a path that is given must
            // lead to a file.
            if (!path->isEmpty() && !is_regular_file(*path)) missing.append(*path);
        }
        if (event.kind == QLatin1String("scheduled") && event.main_path.isEmpty()) empty_events.append(event.id);
    }

    ManifestTimes read(manifest);
    if (manifest.status != READY_STATUS || !read.readable() || manifest.items.empty() || !missing.isEmpty()) {
        // Missing files are named ahead of other reasons: a manifest that lacks seven files and is
        // not ready either is stored as "missing:" with the first five paths, joined by "|".
        config.last_generation_error = !missing.isEmpty() ? QStringLiteral("missing:") + first_five(missing)
                                                          : QStringLiteral("invalid-rundown");
        schedule_retry(local_now(clock_));
        return false;
    }
    // A scheduled programme whose folder held nothing goes on air without its main clip; the
    // rest of the day is not given up for it.
    for (const QString& id : std::as_const(empty_events)) {
        const QString warning = QStringLiteral("empty-event:") + id;
        if (!manifest.warnings.contains(warning)) manifest.warnings.append(warning);
    }
    config.standby_manifest = std::move(manifest);
    standby_times_ = std::move(read);
    config.last_generation_error.clear();
    config.next_retry_at.clear();
    return true;
}

bool BroadcastManager::can_activate(int current_index, bool event_active) const {
    if (event_active) return false;
    if (!usable(config.standby_manifest)) return false;
    if (!usable(config.active_manifest)) return true;
    return safe_activation_boundary(config.active_manifest, current_index);
}

QStringList BroadcastManager::activate() {
    if (!usable(config.standby_manifest)) return {};
    // Status alone decides here, not usable: a ready manifest whose times do not read still
    // becomes the previous one, though rollback will refuse it. One that is not ready is
    // overwritten below, and the previous slot stays as it was.
    if (config.active_manifest.status == READY_STATUS) {
        let_go(std::exchange(config.previous_manifest, std::move(config.active_manifest)),
               std::exchange(previous_times_, std::exchange(active_times_, std::nullopt)));
    }
    config.active_manifest = std::move(config.standby_manifest);
    active_times_ = std::exchange(standby_times_, std::nullopt);
    // A moved-from manifest has no dependable content, so the slot gets a fresh one; its memo was
    // emptied in the exchange above.
    config.standby_manifest = RundownManifest();
    return item_paths(config.active_manifest);
}

std::optional<DateTime> BroadcastManager::handover_time(const DateTime& now, std::int64_t lead_us) const {
    const RundownManifest& active = config.active_manifest;
    const ManifestTimes* read = usable(active);
    if (!read) return std::nullopt;
    if (!read->item_at(active, now) && !active_protected_event_at(active.events, now)) return std::nullopt;
    return handover_point(active, *read, now, lead_us);
}

std::optional<DateTime> BroadcastManager::join_standby(const DateTime& now) {
    const ManifestTimes* active = usable(config.active_manifest);
    if (!active || !usable(config.standby_manifest)) return std::nullopt;
    // The usable call just above has filled standby_times_, which makes the dereference valid; it
    // left active_times_, where `active` points, alone.
    return join_rundown(config.active_manifest, *active, config.standby_manifest, *standby_times_, now);
}

QStringList BroadcastManager::rollback(const DateTime& now) {
    const ManifestTimes* previous = usable(config.previous_manifest);
    if (!previous || !previous->item_at(config.previous_manifest, now)) return {};
    // The manifest taken off the air replaces whatever waited in standby. From here on `previous`
    // must not be read, since it points into a memo that is handed on below.
    config.standby_manifest = std::move(config.active_manifest);
    standby_times_ = std::exchange(active_times_, std::nullopt);
    config.active_manifest = std::move(config.previous_manifest);
    active_times_ = std::exchange(previous_times_, std::nullopt);
    config.previous_manifest = RundownManifest();
    return item_paths(config.active_manifest);
}

std::optional<ExpectedItem> BroadcastManager::expected(const DateTime& now) const {
    // An active manifest with a time that does not read (a hand-edited document) is followed
    // in none of its items rather than in some.
    const ManifestTimes& read = times(config.active_manifest);
    if (!read.readable()) return std::nullopt;
    return read.item_at(config.active_manifest, now);
}

std::optional<ManifestTimes::Window> BroadcastManager::next_item(const DateTime& now) const {
    const ManifestTimes& read = times(config.active_manifest);
    if (!read.readable()) return std::nullopt;
    const std::int64_t now_us = now.instant_us();
    std::optional<ManifestTimes::Window> next;
    for (const ManifestTimes::Window& window : read.windows()) {
        // The windows are all compared, so the result does not rest on their order; among equal
        // starts the earliest row wins, and an item that begins exactly at `now` is not next.
        if (window.start_us > now_us && (!next || window.start_us < next->start_us)) next = window;
    }
    return next;
}

std::int64_t BroadcastManager::planned_wait_ms(std::size_t index, const DateTime& now) const {
    // Items that touch within this are consecutive: the plan's own rounding lies far below it.
    constexpr std::int64_t GAP_US = 250000;
    const ManifestTimes& read = times(config.active_manifest);
    const std::vector<ManifestTimes::Window>& windows = read.windows();
    if (!read.readable() || index == 0 || index >= windows.size()) return 0;
    const ManifestTimes::Window& before = windows[index - 1];
    const ManifestTimes::Window& item = windows[index];
    // An item planned 0.2 s after the end of the one before it gives 200000 < 250000 and no wait;
    // one planned five minutes after it, asked about two minutes ahead of its start, gives 120000
    // ms.
    if (item.start_us - before.end_us < GAP_US) return 0;
    return std::max<std::int64_t>(0, (item.start_us - now.instant_us()) / 1000);
}

std::optional<std::int64_t> BroadcastManager::planned_start_in_ms(std::size_t index, const DateTime& now) const {
    const ManifestTimes& read = times(config.active_manifest);
    if (!read.readable() || index >= read.windows().size()) return std::nullopt;
    return (read.windows()[index].start_us - now.instant_us()) / 1000;
}

void BroadcastManager::schedule_retry(const DateTime& now) {
    config.next_retry_at = now.add_minutes(config.retry_minutes).iso();
}

bool BroadcastManager::retry_due(const DateTime& now) const {
    if (config.next_retry_at.isEmpty()) return false;
    const std::optional<DateTime> at = DateTime::parse_iso(config.next_retry_at);
    // Unreadable text, or a time without an offset from a hand-edited document: due at once.
    if (!at || at->is_naive()) return true;
    return now >= *at;
}

}  // namespace raravu_rarive
