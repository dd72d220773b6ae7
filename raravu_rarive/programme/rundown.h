#pragma once

#include "raravu_rarive/programme/daily_broadcast.h"
#include "raravu_rarive/core/date_time.h"
#include "raravu_rarive/core/models.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace raravu_rarive {

// ---- Protected event windows ----------------------------------------------------------------

// A stored ISO-8601 time with the offset written in it. A text that is no ISO time is a
// ValueError; one without an offset reads as a naive time, which fails any comparison with
// a zone-aware one (TypeError).
DateTime _as_datetime(const QString& value);

// What `event_with_audio` is given, every member by name.
struct EventWithAudio {
    QString event_id;
    QString kind;
    DateTime event_time;
    QString main_path;
    QString before_path;
    QString after_path;
    int safety_gap_seconds = 10;
    DurationFor duration_for;
    int priority = 0;
};

// The event and its window: with a lead-in clip, a 2000 ms fade lead, the clip and a safety
// gap of 5..15 s before the event time; the main and closing clips after it. Window bounds
// lie at the clips' real distance from the event time, also across a daylight-saving change,
// and are written on the event time's own zone.
ProtectedEvent event_with_audio(const EventWithAudio& event_spec);

// The events whose windows overlap [starts_at, ends_at), in window order, after collisions
// were resolved: of overlapping windows the strongest (priority, then the earlier event time,
// then the one placed later) keeps its window, and every other one ends its own service time
// after the strongest ends. The accepted entries point into `events`, whose losing records
// get their new `protected_end`; the order of `events` is not changed. One "conflict:" warning
// per event that met a collision.
struct EffectiveEvents {
    std::vector<ProtectedEvent*> events;
    QStringList warnings;
};
EffectiveEvents _effective_events(std::vector<ProtectedEvent>& events, const DateTime& starts_at,
                                  const DateTime& ends_at);

// The accepted events of `_effective_events`, as copies; the warnings are dropped.
std::vector<ProtectedEvent> normalize_protected_events(std::vector<ProtectedEvent>& events, const DateTime& starts_at,
                                                       const DateTime& ends_at);

// The event on air at `now` (window start included, end excluded): the highest priority, then
// the earlier event time, then the first listed. Absent when no window holds `now`.
std::optional<ProtectedEvent> active_protected_event_at(const std::vector<ProtectedEvent>& events,
                                                        const DateTime& now);

// ---- Event audio policies ---------------------------------------------------------------------

// What `resolve_policy_audio` is given besides the policy, every member by name.
struct PolicyAudioRequest {
    QString day_key;
    QString event_id;
    QString phase;
    DurationFor duration_for;
    QString builtin_path;
    QStringList excluded_files;
};

// The clip a policy yields, or empty text when nothing usable is there. The folder modes move
// the policy's `next_index` and `last_file` on; a random pick is the same for the same day,
// event and phase.
QString resolve_policy_audio(EventAudioPolicy& policy, const PolicyAudioRequest& request);

// ---- Event playback plan ----------------------------------------------------------------------

// Which clip of a protected event sounds at an instant, and how far into it.
class EventPlaybackPlan {
public:
    EventPlaybackPlan(QString phase, QString path, std::int64_t position_ms)
        : phase_(std::move(phase)), path_(std::move(path)), position_ms_(position_ms) {}

    const QString& phase() const { return phase_; }  // "before", "main" or "after"
    const QString& path() const { return path_; }
    std::int64_t position_ms() const { return position_ms_; }

    bool operator==(const EventPlaybackPlan&) const = default;

private:
    QString phase_;
    QString path_;
    std::int64_t position_ms_;
};

// Where the before clip of `event` begins: a fade lead after its window opens, less where the
// clip now reads longer than when the window was made.
DateTime before_clip_start(const ProtectedEvent& event, const DurationFor& duration_for);
// Where the programme gives the air to `event`: the start of its before clip, so that the row
// on the air is heard into the fade lead and faded out by the clip; the event time without one.
// From the stored window alone, as the rundown was planned around it.
DateTime programme_yields_at(const ProtectedEvent& event);

// The clip of `event` to be sounding at `now`, from its stored window and the durations read
// now; absent outside the window, in the fade lead, in the safety gap and past its clips.
std::optional<EventPlaybackPlan> event_playback_plan_at(const ProtectedEvent& event, const DateTime& now,
                                                        const DurationFor& duration_for);

}  // namespace raravu_rarive

// ---- Rundown manifest builder and position queries ------------------------------------------

#include <QHashFunctions>

namespace raravu_rarive {

inline size_t qHash(const EventPlaybackPlan& plan, size_t seed = 0) {
    return qHashMulti(seed, plan.phase(), plan.path(), qint64(plan.position_ms()));
}

// The on-air intervals of a rundown span, each [first, second).
using RundownWindows = std::vector<std::pair<DateTime, DateTime>>;

// What `build_rundown_manifest` is given, every member by name. The first eight are required.
struct RundownRequest {
    QString day;
    DateTime starts_at;
    std::int64_t target_ms = 0;
    QStringList content_files;    // in the order they should play
    QStringList content_folders;  // the folder slot of each content file, by position; may be shorter
    std::vector<std::int64_t> content_durations;  // as long as content_files: their durations, not asked again
    QStringList interstitial_files;
    std::vector<ProtectedEvent> events;  // copied: the build may move windows of its own copies
    DurationFor duration_for;
    QString source_name;
    std::optional<DateTime> generated_at;         // absent: the current local time
    std::optional<RundownWindows> broadcast_windows;  // absent: the whole span; empty: nowhere
    std::int64_t overlap_ms = 0;
    bool content_unique = false;  // the caller vouches that no path repeats in content_files
};

// One day's timed rundown over [starts_at, starts_at + max(1, target_ms) ms): content in the
// caller's order (each file whole) and a random separator after every content item, fitted into
// the broadcast windows around the accepted protected events, consecutive items overlapping by
// the crossfade share. Planning problems are the manifest's status and warnings; an unreadable
// event time or a failing `duration_for` ends the build with that error. With `placed`, it is
// set to mark, by position in content_files, each file that a content item plays.
RundownManifest build_rundown_manifest(const RundownRequest& request, std::vector<char>* placed = nullptr);

// A stretch of a window that a rundown leaves silent because the day has no separator to fill
// it: its start and length, carried in the manifest's warnings as "unfilled:START/MS" (START
// in the manifest's ISO form), so that the window can show the planned silence.
struct UnfilledStretch {
    DateTime start;
    std::int64_t length_ms = 0;
};
QString unfilled_warning(const DateTime& start, std::int64_t length_ms);
// The stretch a warning names; absent for any other warning.
std::optional<UnfilledStretch> unfilled_stretch(const QString& warning);

// The item planned on air at an instant: its index, the item and the position into its file.
struct ExpectedItem {
    int index = -1;
    RundownItem item;
    std::int64_t position_ms = 0;
};

// The first item whose planned window [planned_start, + planned_play_ms, or duration_ms when
// that is 0) holds `now`, with the whole milliseconds since its start held to 0..duration_ms.
// The manifest's status is not consulted. An item whose start cannot be read as a time with an
// offset, or whose planned length is beyond any real one, is skipped (and reported once) so
// that one damaged entry does not stop every query.
std::optional<ExpectedItem> expected_item_at(const RundownManifest& manifest, const DateTime& now);

// A manifest's stored times read once: whether all of them read (`manifest_times_readable`)
// and each item's planned window on real time. A caller that asks every second keeps the
// reading for as long as `describes` finds the same stored times in its manifest. The reading
// shares the manifest's items: while they still share one block, no item has been changed, so
// `describes` compares the items' times only once one side has made a block of its own.
// A change to the items of a manifest so read makes it that block: its items are copied once.
class ManifestTimes {
public:
    // An item's planned window on real time, [start_us, end_us).
    struct Window {
        std::size_t index;
        std::int64_t start_us;
        std::int64_t end_us;
        bool operator==(const Window&) const = default;
    };

    explicit ManifestTimes(const RundownManifest& manifest);

    bool readable() const { return readable_; }
    bool describes(const RundownManifest& manifest) const;
    // `expected_item_at` for the manifest that was read.
    std::optional<ExpectedItem> item_at(const RundownManifest& manifest, const DateTime& now) const;
    // The readable items' windows, in item order.
    const std::vector<Window>& windows() const { return windows_; }

private:
    ManifestTimes() = default;
    // The manifest's next item, then the window of the last one added when it reads.
    void add_item(QString planned_start, const RundownItem& item);
    void add_window(std::int64_t start_us, std::int64_t end_us);
    // Adds the times of the manifest's next event.
    void add_event(const ProtectedEvent& event);
    friend std::optional<DateTime> join_rundown(const RundownManifest&, const ManifestTimes&, RundownManifest&,
                                                ManifestTimes&, const DateTime&);

    // Whether each item's start and lengths are those read.
    bool same_item_times(const RundownManifest& manifest) const;

    mutable SharedVector<RundownItem> items_;  // the items read, or the same times found since
    std::vector<QString> texts_;        // the items' starts, then each event's three times
    std::vector<std::int64_t> lengths_;  // each item's duration and planned play
    std::vector<Window> windows_;
    bool readable_ = true;
    bool disjoint_in_order_ = true;  // each window starts where or after the one before it ends
};

// The first event of the manifest of that kind and id whose event time lies strictly less
// than 90 s from `when`; an event whose time cannot be read is skipped (reported once).
const ProtectedEvent* event_for(const RundownManifest& manifest, const QString& kind, const QString& event_id,
                                const DateTime& when);

// Whether a waiting manifest may replace this one while item `index` plays: always without
// items or outside them, otherwise only on an interruptible item (a separator).
bool safe_activation_boundary(const RundownManifest& manifest, int index);

// ---- Handing the air from one rundown to the next ---------------------------------------------

// Where a rundown planned at `now` should begin so that it can take the air from `manifest` (read
// as `times`) without a jump: the planned end of its first separator that ends `lead_us` or more
// after `now`, or, when none ends that late, the end of its last item; on `now`'s zone. None
// when none of its items ends after `now`.
std::optional<DateTime> handover_point(const RundownManifest& manifest, const ManifestTimes& times, const DateTime& now,
                                       std::int64_t lead_us);

// `next` as it takes the air at `now` from `on_air` (each read as its times): the items of
// `on_air` from the one planned now up to the join, then those of `next` from the join on, so
// that the air goes on as planned and changes hands between two items. The join is the first
// moment, at or after `now` and the first item of `next`, at which neither rundown has an item
// under way. The events are split there likewise, by the start of their windows; `next` gives
// everything else. `next` and `next_times` become the joined rundown and its reading (the one a
// new reading of it would make: a day's starts are not read again), and the join is returned.
// None, and both left as they were, when `on_air` plans nothing after `now`, or ends before
// there is such a moment: joined, the air would fall silent after its last item.
std::optional<DateTime> join_rundown(const RundownManifest& on_air, const ManifestTimes& on_air_times,
                                     RundownManifest& next, ManifestTimes& next_times, const DateTime& now);

// Whether every stored time of the manifest (item starts, event times and windows) reads as a
// time with an offset, and every item's duration and planned play is within a century. A
// manifest that fails is refused whole before it can go on air.
bool manifest_times_readable(const RundownManifest& manifest);

}  // namespace raravu_rarive
