#pragma once

#include "raravu_rarive/core/clock.h"
#include "raravu_rarive/core/date_time.h"
#include "raravu_rarive/core/models.h"
#include "raravu_rarive/core/values.h"

#include <QDate>
#include <QString>
#include <QTimeZone>

#include <optional>
#include <utility>
#include <vector>

namespace raravu_rarive {

// The half-open range [first, second).
using Interval = std::pair<DateTime, DateTime>;

// Now on the computer's clock, in the computer's zone (its named zone, or a fixed zone of the
// current offset when the name cannot be found).
DateTime local_now(const Clock& clock = system_clock());

// The programme a day runs: "friday" on Fridays, otherwise the most recently begun active
// occasion, otherwise "general".
QString active_profile(const DailyBroadcastConfig& config, const QDate& day);

// Whether the clip may play at `when`: remembrance clips always, any other clip only when its
// profile is the one that the computer's calendar day of `when` runs.
bool clip_allowed(const ScheduledClip& clip, const DailyBroadcastConfig& config, const DateTime& when,
                  const QTimeZone& local_zone = system_clock().local_zone());

// The on-air parts of [start, end), sorted and merged. With weekly windows off the whole range
// (as given); with them on, the parts inside the weekly slots. A slot that cannot be read is
// skipped and reported once.
std::vector<Interval> broadcast_intervals(const DailyBroadcastConfig& config, const DateTime& start,
                                          const DateTime& end);
bool on_air(const DailyBroadcastConfig& config, const DateTime& now);

// The earliest moment strictly after `now`, within the coming eight calendar days, at which a
// row of the weekly power table ({"day": weekday, "time": clock time}) falls due. Rows that
// cannot be read are skipped and reported once.
std::optional<DateTime> next_power_time(const Json& rows, const DateTime& now);

// An ISO 8601 clock time: "HH:MM", "HH:MM:SS" or "HH:MM:SS" with a fraction of up to six
// digits. The time and its microsecond; nothing for any other text.
std::optional<std::pair<QTime, int>> iso_clock_time(const QString& text);

}  // namespace raravu_rarive
