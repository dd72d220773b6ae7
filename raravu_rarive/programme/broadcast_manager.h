#pragma once

#include "raravu_rarive/core/clock.h"
#include "raravu_rarive/core/date_time.h"
#include "raravu_rarive/core/models.h"
#include "raravu_rarive/programme/rundown.h"

#include <QStringList>

#include <optional>

namespace raravu_rarive {

// Moves rundown manifests between the three slots of the daily-broadcast settings (active,
// standby, previous) and keeps the retry time of a failed generation. It works on the settings
// record itself and never saves: its callers save after staging, activating or rolling back.
class BroadcastManager {
public:
    explicit BroadcastManager(DailyBroadcastConfig& config, const Clock& clock = system_clock());

    // Validates a generated manifest into standby. A refused manifest leaves the standby slot as
    // it was, stores why in `last_generation_error` and schedules a retry.
    bool stage(RundownManifest manifest);
    // Whether the standby may go on air now, with the player on row `current_index`.
    bool can_activate(int current_index, bool event_active = false) const;
    // Puts the standby on air (a ready active manifest becomes the previous one); the paths of
    // the new active items, or nothing when there was no usable standby.
    QStringList activate();
    // Where a rundown generated at `now` should begin so that it can take the air from the
    // active one without a jump (`handover_point`). None when the active rundown does not hold
    // the air now: neither one of its items nor one of its protected windows is under way.
    std::optional<DateTime> handover_time(const DateTime& now, std::int64_t lead_us) const;
    // Joins the standby onto the active rundown as it takes the air at `now`
    // (`join_rundown`): where the standby's own items begin, or none when it goes on the air
    // as it is.
    std::optional<DateTime> join_standby(const DateTime& now);
    // Falls back to the previous manifest, which must have an item planned at `now`; the old
    // active manifest waits in standby. The paths of the restored items, or nothing.
    QStringList rollback(const DateTime& now);
    // The item of the active manifest planned at `now`, whatever its status; nothing when one of
    // its stored times does not read.
    std::optional<ExpectedItem> expected(const DateTime& now) const;
    // The window of the first item of the active manifest that begins after `now`; nothing when
    // none does or when one of its stored times does not read.
    std::optional<ManifestTimes::Window> next_item(const DateTime& now) const;
    // How long after `now` item `index` of the active manifest is planned to begin when the
    // plan leaves a gap or a protected window between it and the item before it; 0 when it
    // follows that item at once, is due already, or its times do not read.
    std::int64_t planned_wait_ms(std::size_t index, const DateTime& now) const;
    // How long after `now` item `index` of the active manifest is planned to begin, negative
    // when that is past; nothing when there is no such item or its times do not read.
    std::optional<std::int64_t> planned_start_in_ms(std::size_t index, const DateTime& now) const;
    void schedule_retry(const DateTime& now);
    bool retry_due(const DateTime& now) const;

    DailyBroadcastConfig& config;

private:
    // The reading of a slot's manifest, made again only when the slot holds other stored times
    // than those read (a new manifest, or one edited in place).
    const ManifestTimes& times(const RundownManifest& slot) const;
    // The reading of a slot whose manifest may go on air; null for any other.
    const ManifestTimes* usable(const RundownManifest& slot) const;

    const Clock& clock_;
    mutable std::optional<ManifestTimes> active_times_;
    mutable std::optional<ManifestTimes> standby_times_;
    mutable std::optional<ManifestTimes> previous_times_;
};

}  // namespace raravu_rarive
