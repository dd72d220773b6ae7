/*
 * Turns stored schedule settings into the moments at which clips and the daily rotation fall due.
 * Both entry points choose by mode between a clock time on the date of `computer_now` and a count
 * of minutes from a prayer, and return nothing when neither applies. Clock texts are split first
 * and range-checked after; an unreadable clip time is reported once and skipped, while the
 * rotation falls back to a default hour.
 */
#include "raravu_rarive/time/schedule_rules.h"

#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/core/values.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QtDebug>

#include <algorithm>
#include <limits>

namespace raravu_rarive {

namespace {

// Turns a failed conversion into an empty result, so callers need no exception handling. The range
// test comes before the narrowing to int, which could otherwise alter the value.
std::optional<int> whole_number(const QString& part) {
    try {
        const std::int64_t value = to_int(Json(ustr(part)));
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
        return int(value);
    } catch (const Error&) {
        return std::nullopt;
    }
}

DateTime at_clock_time(const DateTime& computer_now, const QTime& time) {
    // The time is rebuilt from hour and minute alone, which drops any seconds.
    return computer_now.with_time(QTime(time.hour(), time.minute()), 0);
}

std::optional<DateTime> counted_from_prayer(const ZizareVurud* prayer_times, const QString& prayer, int direction,
                                            int offset_minutes) {
    if (!prayer_times) return std::nullopt;
    const auto it = prayer_times->times.find(prayer);
    if (it == prayer_times->times.end()) return std::nullopt;
    // A negative offset counts as zero, so direction -1 with 15 gives 15 minutes before, and with
    // -5 the prayer itself. The result may fall on a neighbouring date.
    return it->second.add_minutes(std::int64_t(direction) * std::max(0, offset_minutes));
}

}  // namespace

std::optional<std::pair<int, int>> read_clock_text(const QString& text) {
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0) return std::nullopt;
    const auto hour = whole_number(text.left(colon));
    const auto minute = whole_number(text.mid(colon + 1));
    if (!hour || !minute) return std::nullopt;
    return std::pair{*hour, *minute};
}

std::optional<QTime> clock_time_of(const QString& text) {
    const auto parts = read_clock_text(text);
    if (!parts) return std::nullopt;
    const auto [hour, minute] = *parts;
    // "25:10" is read as 25 and 10 by read_clock_text and refused here.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return std::nullopt;
    return QTime(hour, minute);
}

std::optional<DateTime> scheduled_clip_when(const ScheduledClip& clip, const ZizareVurud* prayer_times,
                                            const DateTime& computer_now) {
    if (clip.schedule_mode == QLatin1String("clock")) {
        const auto time = clock_time_of(clip.time);
        if (!time) {
            report_settings_problem_once(QStringLiteral("scheduled clip '%1' has the unreadable time '%2' and is skipped")
                                             .arg(clip.id, clip.time));
            return std::nullopt;
        }
        return at_clock_time(computer_now, *time);
    }
    // Zero marks a mode that is neither of the two prayer modes; such a clip has no moment.
    int direction = 0;
    if (clip.schedule_mode == QLatin1String("before_prayer")) direction = -1;
    if (clip.schedule_mode == QLatin1String("after_prayer")) direction = 1;
    if (direction == 0) return std::nullopt;
    return counted_from_prayer(prayer_times, clip.prayer, direction, clip.offset_minutes);
}

// Must name the same modes that daily_rotation_when counts from a prayer; the scheduler uses the
// answer to decide whether neighbouring days are searched too.
bool rotation_follows_prayer(const DailyBroadcastConfig& config) {
    const QString& mode = config.refresh_mode;
    return mode == QLatin1String("before_prayer") || mode == QLatin1String("after_prayer") ||
           (mode == QLatin1String("night_remembrance") && config.night_schedule_mode == QLatin1String("after_isha"));
}

std::optional<DateTime> daily_rotation_when(const DailyBroadcastConfig& config, const ZizareVurud* prayer_times,
                                            const DateTime& computer_now) {
    const QString& mode = config.refresh_mode;
    const bool night = mode == QLatin1String("night_remembrance");
    const bool smart = mode == QLatin1String("smart");
    const bool clock = mode == QLatin1String("clock");
    // Tested before the clock modes, since any other night setting is read from `night_time`
    // below.
    if (night && config.night_schedule_mode == QLatin1String("after_isha")) {
        return counted_from_prayer(prayer_times, QStringLiteral("isha"), 1, config.night_offset_minutes);
    }
    if (night || smart || clock) {
        const QString& text = night ? config.night_time : (smart ? config.smart_window_start : config.refresh_time);
        // An unreadable text does not cancel the rotation: it runs at 08:00 in clock mode and at
        // midnight in night and smart modes.
        const QTime fallback = clock ? QTime(8, 0) : QTime(0, 0);
        return at_clock_time(computer_now, clock_time_of(text).value_or(fallback));
    }
    if (mode == QLatin1String("before_prayer")) {
        return counted_from_prayer(prayer_times, config.refresh_prayer, -1, config.refresh_offset_minutes);
    }
    if (mode == QLatin1String("after_prayer")) {
        return counted_from_prayer(prayer_times, config.refresh_prayer, 1, config.refresh_offset_minutes);
    }
    return std::nullopt;
}

void report_settings_problem_once(const QString& message) {
    static QMutex mutex;
    static QSet<QString> reported;
    {
        // The lookup and insertion share one lock, so two threads with the same message log it
        // once; the lock is released before writing.
        QMutexLocker lock(&mutex);
        if (reported.contains(message)) return;
        reported.insert(message);
    }
    qWarning().noquote() << "settings:" << message;
}

}  // namespace raravu_rarive
