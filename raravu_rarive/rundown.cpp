/*
 * Works out when protected events hold the air and what plays at a given moment. Window bounds
 * travel as ISO text inside each event, so every step that compares them parses them again through
 * _as_datetime, which throws on bad text. event_with_audio builds the window from clip lengths,
 * _effective_events settles overlaps by rewriting ends in the caller's own events, and
 * event_playback_plan_at measures the clips anew to turn a moment into a file and an offset. The
 * lengths reported at both ends must therefore agree, or the clips no longer fill the window as
 * reserved.
 */
#include "raravu_rarive/rundown.h"

#include "raravu_rarive/audio_sources.h"
#include "raravu_rarive/broadcast_sequence.h"
#include "raravu_rarive/errors.h"

#include <algorithm>
#include <numeric>

namespace raravu_rarive {

namespace {

// The head start at the opening of a window, before its lead clip begins. event_with_audio
// reserves it and event_playback_plan_at skips it, so both must use this one value.
constexpr std::int64_t FADE_LEAD_MS = 2000;

// Whole milliseconds from `earlier` to `later`, the fraction dropped.
std::int64_t whole_ms(const DateTime& later, const DateTime& earlier) { return later.us_since(earlier) / 1000; }

// The stronger of two events: the higher priority, then the earlier event time; `a` on a tie.
bool stronger(const ProtectedEvent& b, const ProtectedEvent& a) {
    // The comparison is strict, so a loop that passes the best so far as `a` keeps the first one
    // found on a full tie.
    if (b.priority != a.priority) return b.priority > a.priority;
    return _as_datetime(b.event_time) < _as_datetime(a.event_time);
}

// The event time moved by `ms` on its own wall clock. A reading that a daylight-saving gap
// skips is taken at the real distance instead, so a window bound never ends up on the wrong
// side of its event time.
DateTime shifted(const DateTime& event_time, std::int64_t ms) {
    // A reading inside the gap does not survive the trip through its instant. With clocks going
    // from 02:00 to 03:00, 03:30 less one hour reads 02:30, which does not exist, so the last line
    // gives 01:30, one real hour earlier.
    const DateTime moved = event_time.add_us(ms * 1000);
    if (DateTime::from_instant_us(moved.instant_us(), moved.zone()).wall_us() == moved.wall_us()) return moved;
    return DateTime::from_instant_us(event_time.instant_us() + ms * 1000, event_time.zone());
}

// An empty path is answered without calling duration_for, and a negative length counts as zero, so
// callers need only test for a length above zero.
std::int64_t clip_duration(const QString& path, const DurationFor& duration_for) {
    if (path.isEmpty()) return 0;
    return std::max<std::int64_t>(0, duration_for(path));
}

}  // namespace

DateTime _as_datetime(const QString& value) {
    const std::optional<DateTime> parsed = DateTime::parse_iso(value);
    if (!parsed) throw ValueError(QStringLiteral("Invalid isoformat string: '%1'").arg(value));
    return *parsed;
}

// The window opens early enough for the fade, the lead clip and the gap, and closes after the main
// and closing clips. With a 30 s lead, a gap of 10, a 180 s main and a 20 s closing clip, it runs
// from 42 s before the event time to 200 s after it.
ProtectedEvent event_with_audio(const EventWithAudio& spec) {
    const std::int64_t lead = spec.before_path.isEmpty() ? 0 : spec.duration_for(spec.before_path);
    const std::int64_t main = spec.main_path.isEmpty() ? 0 : spec.duration_for(spec.main_path);
    const std::int64_t closing = spec.after_path.isEmpty() ? 0 : spec.duration_for(spec.after_path);
    std::int64_t gap = 0;
    std::int64_t fade = 0;
    if (!spec.before_path.isEmpty()) {
        // The gap is the silence between the end of the lead clip and the event time. It is held
        // to 5 to 15 seconds, so 3 gives 5000 ms and 20 gives 15000 ms; without a lead clip there
        // is neither gap nor fade.
        gap = std::int64_t(std::clamp(spec.safety_gap_seconds, 5, 15)) * 1000;
        fade = FADE_LEAD_MS;
    }
    ProtectedEvent event;
    event.id = spec.event_id;
    event.kind = spec.kind;
    event.event_time = spec.event_time.iso();
    event.protected_start = shifted(spec.event_time, -(fade + lead + gap)).iso();
    event.protected_end = shifted(spec.event_time, main + closing).iso();
    event.main_path = spec.main_path;
    event.before_path = spec.before_path;
    event.after_path = spec.after_path;
    event.priority = spec.priority;
    return event;
}

// The result points into `events`, so that vector must outlive it and must not be resized
// meanwhile. Ends moved by a conflict are written into the caller's events.
EffectiveEvents _effective_events(std::vector<ProtectedEvent>& events, const DateTime& starts_at,
                                  const DateTime& ends_at) {
    std::vector<DateTime> starts;
    starts.reserve(events.size());
    for (const ProtectedEvent& event : events) starts.push_back(_as_datetime(event.protected_start));
    std::vector<std::size_t> order(events.size());
    std::iota(order.begin(), order.end(), 0);
    // Indexes are sorted, not the events, which keeps the caller's order. On equal starts the
    // higher priority is taken first.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (starts[a] != starts[b]) return starts[a] < starts[b];
        return events[a].priority > events[b].priority;
    });

    EffectiveEvents result;
    for (const std::size_t index : order) {
        ProtectedEvent& event = events[index];
        const DateTime start = _as_datetime(event.protected_start);
        const DateTime end = _as_datetime(event.protected_end);
        // Windows are half-open: one that ends exactly at starts_at or begins exactly at ends_at
        // is left out.
        if (end <= starts_at || start >= ends_at) continue;

        std::vector<ProtectedEvent*> members{&event};
        for (ProtectedEvent* accepted : result.events) {
            // The accepted bounds are parsed afresh because an earlier conflict may have moved an
            // end. Windows that merely touch do not conflict.
            if (start < _as_datetime(accepted->protected_end) && end > _as_datetime(accepted->protected_start)) {
                members.push_back(accepted);
            }
        }
        if (members.size() > 1) {
            ProtectedEvent* strongest = members.front();
            for (ProtectedEvent* member : members) {
                if (stronger(*member, *strongest)) strongest = member;
            }
            // The first id is the event being added, the second the strongest; they are equal when
            // the new event wins.
            result.warnings.append(QStringLiteral("conflict:%1:%2").arg(event.id, strongest->id));
            const DateTime strongest_end = _as_datetime(strongest->protected_end);
            for (ProtectedEvent* member : members) {
                if (member == strongest) continue;
                // A weaker event keeps the time it had after its event time, now counted from the
                // strongest end. An event at 12:05 ending at 12:08 has 3 minutes, so against a
                // strongest end of 12:10 it ends at 12:13. Its start and event time stay.
                const std::int64_t service =
                    std::max<std::int64_t>(0, whole_ms(_as_datetime(member->protected_end), _as_datetime(member->event_time)));
                member->protected_end = strongest_end.add_us(service * 1000).iso();
            }
        }
        result.events.push_back(&event);
    }
    std::stable_sort(result.events.begin(), result.events.end(), [](const ProtectedEvent* a, const ProtectedEvent* b) {
        return _as_datetime(a->protected_start) < _as_datetime(b->protected_start);
    });
    return result;
}

// Returns copies that no longer depend on `events`, though the moved ends remain in `events` too.
// The conflict warnings are not passed on.
std::vector<ProtectedEvent> normalize_protected_events(std::vector<ProtectedEvent>& events, const DateTime& starts_at,
                                                       const DateTime& ends_at) {
    std::vector<ProtectedEvent> accepted;
    for (const ProtectedEvent* event : _effective_events(events, starts_at, ends_at).events) accepted.push_back(*event);
    return accepted;
}

// At the exact end of a window its event is no longer active. Where windows overlap, `stronger`
// decides.
std::optional<ProtectedEvent> active_protected_event_at(const std::vector<ProtectedEvent>& events,
                                                        const DateTime& now) {
    const ProtectedEvent* best = nullptr;
    for (const ProtectedEvent& event : events) {
        if (!(_as_datetime(event.protected_start) <= now && now < _as_datetime(event.protected_end))) continue;
        if (best == nullptr || stronger(event, *best)) best = &event;
    }
    if (best == nullptr) return std::nullopt;
    return *best;
}

// An empty result means nothing to play. The folder modes also update `policy`, so the caller has
// to keep the changed policy for rotation to carry on.
QString resolve_policy_audio(EventAudioPolicy& policy, const PolicyAudioRequest& request) {
    if (policy.mode == QLatin1String("none")) return {};
    if (policy.mode == QLatin1String("builtin")) {
        return !request.builtin_path.isEmpty() && is_regular_file(request.builtin_path) ? request.builtin_path : QString();
    }
    if (policy.mode == QLatin1String("file")) {
        return is_regular_file(policy.source) && request.duration_for(policy.source) > 0 ? policy.source : QString();
    }
    QStringList usable;
    for (const QString& path : folder_audio_files(policy.source, {}, request.excluded_files)) {
        if (request.duration_for(path) > 0) usable.append(path);
    }
    // Must come before the picks below, which need a count above zero.
    if (usable.isEmpty()) return {};
    const std::int64_t count = usable.size();
    QString chosen;
    if (policy.mode == QLatin1String("folder_sequence")) {
        // The index is wrapped first because the folder may have shrunk since it was stored: 7
        // with 5 files picks number 2 and stores 3.
        chosen = usable.at(qsizetype(DateTime::floor_mod(policy.next_index, count)));
        policy.next_index = int(DateTime::floor_mod(std::int64_t(policy.next_index) + 1, count));
    } else {
        // Any other mode lands here. The last file is left out unless it is the sole usable one.
        QStringList candidates;
        for (const QString& path : std::as_const(usable)) {
            if (path != policy.last_file) candidates.append(path);
        }
        if (candidates.isEmpty()) candidates = usable;
        // The same day, event, phase and candidates give the same pick. As the pick is then stored
        // as last_file, a repeated call draws from a different list when other files are usable.
        std::mt19937 generator =
            seeded_generator(sha256_seed(request.day_key + u'|' + request.event_id + u'|' + request.phase));
        chosen = candidates.at(qsizetype(random_below(generator, std::size_t(candidates.size()))));
    }
    policy.last_file = chosen;
    return chosen;
}

std::optional<EventPlaybackPlan> event_playback_plan_at(const ProtectedEvent& event, const DateTime& now,
                                                        const DurationFor& duration_for) {
    const DateTime window_start = _as_datetime(event.protected_start);
    const DateTime window_end = _as_datetime(event.protected_end);
    const DateTime event_time = _as_datetime(event.event_time);
    if (now < window_start || now >= window_end) return std::nullopt;
    const std::int64_t lead = clip_duration(event.before_path, duration_for);
    const std::int64_t main = clip_duration(event.main_path, duration_for);
    const std::int64_t closing = clip_duration(event.after_path, duration_for);

    if (now < event_time) {
        if (lead <= 0 || event.before_path.isEmpty()) return std::nullopt;
        // What the window holds before the event time beyond the lead clip. With 42 s and a 30 s
        // clip that is 12 s, so the clip runs from second 2 to 32 and 10 s stay silent. A clip
        // longer than the reserved time starts with the window and yields at the event time.
        const std::int64_t reserved = std::max<std::int64_t>(0, whole_ms(event_time, window_start) - lead);
        const DateTime lead_start = window_start.add_us(std::min(FADE_LEAD_MS, reserved) * 1000);
        const DateTime lead_end = lead_start.add_us(lead * 1000);
        if (lead_start <= now && now < lead_end) {
            return EventPlaybackPlan(QStringLiteral("before"), event.before_path,
                                     std::max<std::int64_t>(0, whole_ms(now, lead_start)));
        }
        return std::nullopt;
    }
    std::int64_t elapsed = std::max<std::int64_t>(0, whole_ms(now, event_time));
    if (main > 0 && !event.main_path.isEmpty() && elapsed < main) {
        return EventPlaybackPlan(QStringLiteral("main"), event.main_path, elapsed);
    }
    // Past the main clip, the rest counts into the closing one: 185 s after the event with a 180 s
    // main is 5 s into it. A window extended by a conflict can outlast both, and then there is no
    // plan.
    elapsed -= main;
    if (closing > 0 && !event.after_path.isEmpty() && elapsed >= 0 && elapsed < closing) {
        return EventPlaybackPlan(QStringLiteral("after"), event.after_path, elapsed);
    }
    return std::nullopt;
}

}  // namespace raravu_rarive
