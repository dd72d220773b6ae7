#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/time/hijri.h"
#include "raravu_rarive/time/monthly_schedule.h"
#include "raravu_rarive/time/prayer_calculator.h"
#include "raravu_rarive/time/scheduler.h"

#include <set>

namespace raravu_rarive {

namespace {

// Monday first, as the table's weekday numbers run.
const QStringList WEEKDAYS_AR{QStringLiteral("الاثنين"), QStringLiteral("الثلاثاء"), QStringLiteral("الأربعاء"),
                              QStringLiteral("الخميس"),  QStringLiteral("الجمعة"),   QStringLiteral("السبت"),
                              QStringLiteral("الأحد")};
const QStringList WEEKDAYS_EN{QStringLiteral("Monday"),   QStringLiteral("Tuesday"), QStringLiteral("Wednesday"),
                              QStringLiteral("Thursday"), QStringLiteral("Friday"),  QStringLiteral("Saturday"),
                              QStringLiteral("Sunday")};

// The six stored times in prayer order, when the schedule holds exactly the six prayers.
std::optional<QStringList> complete_times(const ManualPrayerSchedule& schedule) {
    std::set<QString> keys;
    for (const auto& entry : schedule.times) keys.insert(entry.first);
    if (keys != std::set<QString>(PRAYER_KEYS.begin(), PRAYER_KEYS.end())) return std::nullopt;
    QStringList times;
    for (const QString& key : PRAYER_KEYS) {
        const auto found = std::find_if(schedule.times.begin(), schedule.times.end(),
                                        [&key](const auto& entry) { return entry.first == key; });
        times.append(found->second);
    }
    return times;
}

}  // namespace

QDate MainWindow::_gregorian_for_effective_hijri(const HijriDate& value) const {
    const HijriDisplayConfig& display = settings.hijri_display;
    if (display.mode == QStringLiteral("manual")) {
        QDate anchor = QDate::fromString(display.manual_anchor_gregorian, Qt::ISODate);
        if (!anchor.isValid()) anchor = scheduler->now().date();
        const HijriDate manual{display.manual_year, display.manual_month, display.manual_day};
        return anchor.addDays(hijri_day_difference(manual, value));
    }
    const int offset = display.mode == QStringLiteral("adjustment") ? display.adjustment_days : 0;
    return hijri_to_gregorian(value).addDays(-offset);
}

std::vector<QStringList> MainWindow::_build_print_month_rows(const QString& mode, int year, int month) {
    const std::vector<QDate> days =
        mode == QStringLiteral("hijri")
            ? hijri_month_dates(year, month, [this](const HijriDate& value) { return _gregorian_for_effective_hijri(value); })
            : gregorian_month_dates(year, month);
    // Built from the saved settings for this call alone, apart from the scheduler's.
    PrayerCalculator calculator(settings.location, settings.calculation);
    std::vector<QStringList> rows =
        month_table_rows(calculator, days, [this](QDate day) { return _effective_hijri_date(day); },
                         language() == QStringLiteral("ar") ? WEEKDAYS_AR : WEEKDAYS_EN);
    // A manual schedule supplies the row of its own day, also once it has expired for the
    // scheduler; its times are printed as stored, without the minute adjustments.
    const ManualPrayerSchedule& manual = settings.manual_prayer_schedule;
    const std::optional<QStringList> manual_times = manual.enabled ? complete_times(manual) : std::nullopt;
    if (!manual_times) return rows;
    for (QStringList& row : rows) {
        if (row[1] != manual.day) continue;
        for (int i = 0; i < int(manual_times->size()); ++i) row[FIRST_TIME_COLUMN + i] = (*manual_times)[i];
    }
    return rows;
}

}  // namespace raravu_rarive
