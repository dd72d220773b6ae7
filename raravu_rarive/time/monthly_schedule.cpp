/*
 * Lists the days of a Gregorian or Hijri month and turns days into rows of text for a table. A row
 * holds weekday, ISO date, Hijri date and then the times in PRAYER_KEYS order. print_times_valid
 * checks the cells from FIRST_TIME_COLUMN on, so that constant has to agree with the row layout
 * built here.
 */
#include "raravu_rarive/time/monthly_schedule.h"

#include "raravu_rarive/core/errors.h"

#include <QRegularExpression>

namespace raravu_rarive {

namespace {

// The month must be 1 to 12, as other numbers fall into the 31-day case; gregorian_month_dates
// checks this first. February has 28 days in 1900 and 29 in 2000.
int gregorian_month_length(int year, int month) {
    switch (month) {
    case 2:
        return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    default:
        return 31;
    }
}

QString digits(int value, int width) {
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

QString hijri_text(const HijriDate& value) {
    return digits(value.year, 4) + QLatin1Char('-') + digits(value.month, 2) + QLatin1Char('-') +
           digits(value.day, 2);
}

}  // namespace

std::vector<QDate> gregorian_month_dates(int year, int month) {
    if (month < 1 || month > 12) {
        throw ValueError(QStringLiteral("Gregorian month must be between 1 and 12"));
    }
    if (year < 1 || year > 9999) {
        throw ValueError(QStringLiteral("year %1 is out of range").arg(year));
    }
    const int length = gregorian_month_length(year, month);
    std::vector<QDate> days;
    days.reserve(length);
    for (int day = 1; day <= length; ++day) {
        days.emplace_back(year, month, day);
    }
    return days;
}

std::vector<QDate> hijri_month_dates(int year, int month, const HijriToGregorian& converter) {
    // Throws for a month outside 1 to 12, before the converter is used.
    const int length = islamic_month_length(year, month);
    std::vector<QDate> days;
    days.reserve(length);
    for (int day = 1; day <= length; ++day) {
        days.push_back(converter(HijriDate{year, month, day}));
    }
    return days;
}

std::vector<QStringList> month_table_rows(PrayerCalculator& calculator, const std::vector<QDate>& days,
                                          const GregorianToHijri& hijri_of, const QStringList& weekday_names) {
    std::vector<QStringList> rows;
    rows.reserve(days.size());
    for (const QDate& day : days) {
        const ZizareVurud times = calculator.calculate(day);
        // weekday_names begins with Monday; value() gives an empty cell when the list is too
        // short.
        QStringList row{weekday_names.value(day.dayOfWeek() - 1), day.toString(Qt::ISODate),
                        hijri_text(hijri_of(day))};
        for (const QString& key : PRAYER_KEYS) {
            // Seconds are cut off, not rounded: 04:59:59 shows as 04:59.
            row.append(times.times.at(key).time().toString(QStringLiteral("HH:mm")));
        }
        rows.push_back(row);
    }
    return rows;
}

// Looser than the cells month_table_rows writes: 5:7 passes, while 24:00 and an empty cell do not.
bool is_print_time(const QString& text) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("([01]?[0-9]|2[0-3]):[0-5]?[0-9]")));
    return pattern.match(text).hasMatch();
}

// A row without time columns passes, and so does an empty table.
bool print_times_valid(const std::vector<QStringList>& rows) {
    for (const QStringList& row : rows) {
        for (qsizetype column = FIRST_TIME_COLUMN; column < row.size(); ++column) {
            if (!is_print_time(row[column])) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace raravu_rarive
