#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/audio/media_metadata.h"
#include "raravu_rarive/programme/rundown.h"
#include "raravu_rarive/time/broadcast_windows.h"
#include "raravu_rarive/time/scheduler.h"

#include <cstdlib>

namespace raravu_rarive {

namespace {

// Whether the manifest plans the present: ready, and `now` inside [starts_at, ends_at). A time
// that does not read makes it not current; nothing leaves this test.
bool manifest_is_current(const RundownManifest& manifest, const DateTime& now) {
    if (manifest.status != QStringLiteral("ready")) return false;
    const auto starts = DateTime::parse_iso(manifest.starts_at);
    if (!starts || starts->is_naive() || *starts > now) return false;
    const auto ends = DateTime::parse_iso(manifest.ends_at);
    return ends && !ends->is_naive() && now < *ends;
}

}  // namespace

std::optional<ProtectedEvent> MainWindow::_runtime_event(const QString& kind, const QString& event_id,
                                                         const DateTime& when) const {
    // The active manifest answers first, whatever its status.
    if (const ProtectedEvent* planned = event_for(settings.daily_broadcast.active_manifest, kind, event_id, when))
        return *planned;
    constexpr std::int64_t tolerance_us = 90LL * US_PER_SECOND;
    for (const ProtectedEvent& event : _runtime_events) {
        const DateTime event_time = _as_datetime(event.event_time);
        if (event.kind == kind && event.id == event_id && std::llabs(event_time.us_since(when)) < tolerance_us)
            return event;
    }
    return std::nullopt;
}

std::int64_t MainWindow::_daily_duration(const QString& path) {
    std::map<QString, std::int64_t>& cache = settings.playlist.durations_ms;
    const auto known = cache.find(path);
    if (known != cache.end() && known->second > 0) return known->second;
    // Not saved here: the learned length reaches the document with the next save.
    const std::int64_t measured = audio_duration_ms(path);
    cache[path] = measured;
    return measured;
}

void MainWindow::_apply_active_transition_plan() {
    const RundownManifest& manifest = settings.daily_broadcast.active_manifest;
    const bool current = manifest_is_current(manifest, local_now(clock));
    const std::vector<ProtectedEvent>& events = current ? manifest.events : _runtime_events;
    Json plan = Json::object();
    for (const ProtectedEvent& event : events) {
        if (event.before_path.isEmpty()) continue;
        const DateTime event_time = _as_datetime(event.event_time);
        const DateTime protected_start = _as_datetime(event.protected_start);
        const QString prefix = event.kind == QStringLiteral("adhan") ? QStringLiteral("prayer:") : QStringLiteral("fixed:");
        const std::int64_t lead = std::max<std::int64_t>(0, event_time.us_since(protected_start) / US_PER_SECOND);
        plan[ustr(prefix + event.id)] = lead;
    }
    scheduler->set_transition_plan(plan);
    scheduler->set_transition(!plan.empty(), settings.audio.transition_lead_minutes);
}

void MainWindow::_run_pending_daily_rotation() {
    // No step of the programme records a deferred rotation day, so there is never one to run.
}

}  // namespace raravu_rarive
