#pragma once

#include "raravu_rarive/core/date_time.h"
#include "raravu_rarive/core/models.h"

#include <QString>
#include <QTime>

#include <optional>
#include <utility>

namespace raravu_rarive {

// "H:M" clock text split at its first colon, each part a whole decimal number (blanks and a
// sign allowed). No range test: a text with seconds fails because its minute part is no number.
std::optional<std::pair<int, int>> read_clock_text(const QString& text);
// The same reading held to 0..23 hours and 0..59 minutes.
std::optional<QTime> clock_time_of(const QString& text);

// The moment a scheduled clip falls due on the day: a "clock" clip at its time on the date and
// zone of `computer_now`, a prayer-relative clip counted from the prayer in the city's zone.
// Nothing when the setting gives no moment. `prayer_times` may be null for a day whose times
// are unknown; prayer-relative clips then have no moment.
std::optional<DateTime> scheduled_clip_when(const ScheduledClip& clip, const ZizareVurud* prayer_times,
                                            const DateTime& computer_now);
inline std::optional<DateTime> scheduled_clip_when(const ScheduledClip& clip, const ZizareVurud& prayer_times,
                                                   const DateTime& computer_now) {
    return scheduled_clip_when(clip, &prayer_times, computer_now);
}

// The moment the daily programme is regenerated on the day, by the regeneration settings.
std::optional<DateTime> daily_rotation_when(const DailyBroadcastConfig& config, const ZizareVurud* prayer_times,
                                            const DateTime& computer_now);
inline std::optional<DateTime> daily_rotation_when(const DailyBroadcastConfig& config,
                                                   const ZizareVurud& prayer_times, const DateTime& computer_now) {
    return daily_rotation_when(config, &prayer_times, computer_now);
}
// Whether the regeneration moment is counted from a prayer (city time) rather than a clock time.
bool rotation_follows_prayer(const DailyBroadcastConfig& config);

// A stored setting that the rules cannot read is skipped; it is written to the log once per
// distinct message for the life of the process, not on every query that meets it.
void report_settings_problem_once(const QString& message);

}  // namespace raravu_rarive
