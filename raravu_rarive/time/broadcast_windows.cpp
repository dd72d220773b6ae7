/*
 * Works out when the broadcast is on air, which programme a day runs and when the next power row
 * falls due. Slots and power rows are read afresh from the stored JSON by the queries that use
 * them, and a row that does not parse drops out before any dates are handled. The rest are laid
 * over calendar days as wall times in the zone of the moment passed in. on_air asks
 * broadcast_intervals about a single microsecond, so the two agree at a slot's edges.
 */
#include "raravu_rarive/time/broadcast_windows.h"

#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/time/schedule_rules.h"

#include <QRegularExpression>

#include <algorithm>
#include <tuple>

namespace raravu_rarive {

namespace {

struct WeeklyTime {
    QTime time;
    int microsecond = 0;
};

// A slot belongs to the weekday on which it starts, 0 for Monday to 6 for Sunday; other day
// numbers match no date.
struct WeeklySlot {
    std::int64_t day = 0;
    WeeklyTime start;
    WeeklyTime end;
};

struct PowerRow {
    std::int64_t day = 0;
    WeeklyTime time;
};

// The entry `key` of a stored row as a weekday number; a failure names what is wrong.
std::int64_t weekday_entry(const Json& row, const char* key) {
    if (!row.is_object()) throw TypeError(QStringLiteral("it is not a map"));
    const auto it = row.find(key);
    if (it == row.end()) throw LookupError(QStringLiteral("it has no \"%1\"").arg(QLatin1String(key)));
    return to_int(*it);
}

WeeklyTime clock_entry(const Json& row, const char* key) {
    const auto it = row.find(key);
    if (it == row.end()) throw LookupError(QStringLiteral("it has no \"%1\"").arg(QLatin1String(key)));
    const auto parsed = it->is_string() ? iso_clock_time(qstr(it->get_ref<const std::string&>())) : std::nullopt;
    if (!parsed) throw ValueError(QStringLiteral("\"%1\" is no clock time").arg(QLatin1String(key)));
    return {parsed->first, parsed->second};
}

// The readable rows of a stored list; the others are reported once and left out, so one
// hand-edited row cannot stop every query.
template <typename Row, typename Read>
std::vector<Row> readable_rows(const Json& rows, const char* what, Read read) {
    std::vector<Row> result;
    if (!rows.is_array()) {
        if (!rows.is_null()) {
            report_settings_problem_once(QStringLiteral("%1 %2 is not a list and is skipped")
                                             .arg(QLatin1String(what), qstr(rows.dump())));
        }
        return result;
    }
    for (const Json& row : rows) {
        try {
            result.push_back(read(row));
        } catch (const Error& error) {
            report_settings_problem_once(QStringLiteral("%1 %2 is skipped: %3")
                                             .arg(QLatin1String(what), qstr(row.dump()), error.message()));
        }
    }
    return result;
}

std::vector<WeeklySlot> weekly_slots(const DailyBroadcastConfig& config) {
    return readable_rows<WeeklySlot>(config.weekly_slots, "weekly slot", [](const Json& row) {
        // The day comes first because weekday_entry is what turns away a row that is not a map,
        // with a message that says so.
        const std::int64_t day = weekday_entry(row, "day");
        return WeeklySlot{day, clock_entry(row, "start"), clock_entry(row, "end")};
    });
}

std::vector<PowerRow> power_rows(const Json& rows) {
    return readable_rows<PowerRow>(rows, "power row", [](const Json& row) {
        const std::int64_t day = weekday_entry(row, "day");
        return PowerRow{day, clock_entry(row, "time")};
    });
}

DateTime on_day(const QDate& day, const WeeklyTime& time, const QTimeZone& zone) {
    return DateTime::from_wall(day, time.time, zone, time.microsecond);
}

std::int64_t weekday_of(const QDate& day) { return day.dayOfWeek() - 1; }

}  // namespace

std::optional<std::pair<QTime, int>> iso_clock_time(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(R"(^(\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,6}))?)?$)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;
    const QTime time(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // The pattern fixes only the number of digits; the ranges are left to QTime, which turns down
    // 24:00 and 23:59:60. Missing seconds read as 0.
    if (!time.isValid()) return std::nullopt;
    // Padding on the right keeps the place value: .5 becomes 500000 microseconds, and no fraction
    // becomes 000000.
    return std::pair{time, match.captured(4).leftJustified(6, u'0').toInt()};
}

DateTime local_now(const Clock& clock) { return clock.now(); }

QString active_profile(const DailyBroadcastConfig& config, const QDate& day) {
    // Weekday 4 is Friday. It is settled before the occasions are looked at, so an occasion that
    // spans a Friday gives way on that day.
    if (weekday_of(day) == 4) return QStringLiteral("friday");
    const OccasionProgram* chosen = nullptr;
    for (const OccasionProgram& occasion : config.occasions) {
        if (!occasion.active_on(day)) continue;
        // The latest start wins and equal starts go to the greater id, so the order of the stored
        // list has no say. Of two active occasions begun on the 1st and the 5th, the second is
        // chosen.
        if (!chosen || std::tie(occasion.start_date, occasion.id) > std::tie(chosen->start_date, chosen->id)) {
            chosen = &occasion;
        }
    }
    return chosen ? chosen->id : QStringLiteral("general");
}

bool clip_allowed(const ScheduledClip& clip, const DailyBroadcastConfig& config, const DateTime& when,
                  const QTimeZone& local_zone) {
    for (const char* prefix : {"morning-", "evening-", "night-"}) {
        if (clip.id.startsWith(QLatin1String(prefix))) return true;
    }
    // One instant can carry different dates in two zones, so it is moved to the local zone first.
    return clip.profile == active_profile(config, when.to_zone(local_zone).date());
}

std::vector<Interval> broadcast_intervals(const DailyBroadcastConfig& config, const DateTime& start,
                                          const DateTime& end) {
    if (!config.weekly_enabled) return {Interval{start, end}};
    const std::vector<WeeklySlot> weekly = weekly_slots(config);
    std::vector<Interval> intervals;
    const QTimeZone zone = start.zone();
    const QDate last = end.date();
    // From the day before: a slot that opened the evening before `start` may still be open.
    for (QDate day = start.date().addDays(-1); day <= last; day = day.addDays(1)) {
        for (const WeeklySlot& slot : weekly) {
            if (slot.day != weekday_of(day)) continue;
            DateTime a = on_day(day, slot.start, zone);
            DateTime b = on_day(day, slot.end, zone);
            // 22:00 to 02:00 ends on the following day, and 06:00 to 06:00 runs until the next
            // 06:00. The end is rebuilt from the next date, not moved by 24 hours, so its wall
            // time holds when the clocks change. This must precede the clipping, after which b <=
            // a means no overlap.
            if (b <= a) b = on_day(day.addDays(1), slot.end, zone);
            if (earlier_instant(a, start)) a = start;
            if (earlier_instant(end, b)) b = end;
            if (earlier_instant(a, b)) intervals.emplace_back(a, b);
        }
    }
    std::sort(intervals.begin(), intervals.end(), [](const Interval& x, const Interval& y) {
        return earlier_instant(x.first, y.first) || (!earlier_instant(y.first, x.first) && earlier_instant(x.second, y.second));
    });
    std::vector<Interval> merged;
    for (const Interval& interval : intervals) {
        // The list is sorted by start, so only the last merged interval can reach this one.
        // Touching ends join: 08:00-10:00 and 10:00-12:00 become 08:00-12:00.
        if (!merged.empty() && !earlier_instant(merged.back().second, interval.first)) {
            // A slot inside the previous one, such as 09:00-10:00 in 08:00-12:00, must not pull
            // the end back.
            if (earlier_instant(merged.back().second, interval.second)) merged.back().second = interval.second;
        } else {
            merged.push_back(interval);
        }
    }
    return merged;
}

bool on_air(const DailyBroadcastConfig& config, const DateTime& now) {
    return !broadcast_intervals(config, now, now.add_us(1)).empty();
}

std::optional<DateTime> next_power_time(const Json& rows, const DateTime& now) {
    const std::vector<PowerRow> readable = power_rows(rows);
    std::optional<DateTime> earliest;
    // Eight days visit today's weekday twice: on Monday at 09:00 a Monday 08:00 row fails for
    // today and is found at offset 7.
    for (int offset = 0; offset <= 7; ++offset) {
        const QDate day = now.date().addDays(offset);
        for (const PowerRow& row : readable) {
            if (row.day != weekday_of(day)) continue;
            const DateTime at = on_day(day, row.time, now.zone());
            if (at > now && (!earliest || at < *earliest)) earliest = at;
        }
    }
    return earliest;
}

}  // namespace raravu_rarive
