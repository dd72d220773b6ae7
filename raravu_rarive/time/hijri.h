#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace raravu_rarive {

// A date of the civil tabular Islamic calendar (30-year cycle, 1 Muharram 1 = 19 July 622).
// Any three integers make a record; the conversions only produce valid ones. Years of 0 and
// below count back from year 1 by the same rules.
struct HijriDate {
    int year;
    int month;
    int day;

    // "<day> <month name> <year> <suffix>": Arabic names and "هـ" for "ar", English and "AH"
    // for every other language; ASCII digits in both.
    QString format(const QString& language) const;
    bool operator==(const HijriDate&) const = default;
};

extern const double ISLAMIC_EPOCH;
extern const QStringList MONTHS_AR;
extern const QStringList MONTHS_EN;

HijriDate gregorian_to_hijri(QDate value);
// ValueError for a month outside 1..12, a day outside the month, or a year outside 1..9999.
QDate hijri_to_gregorian(const HijriDate& value);
// Days beyond the month's length (or below 1) count on from the first of the month.
HijriDate shift_hijri(const HijriDate& value, std::int64_t days);
std::int64_t hijri_day_difference(const HijriDate& start, const HijriDate& end);
// 29 or 30; ValueError for a month outside 1..12.
int islamic_month_length(std::int64_t year, int month);

// Days as Julian Dates at 0 h (ending in .5).
double _gregorian_to_jd(QDate value);
QDate _jd_to_gregorian(double jd);
double _islamic_to_jd(std::int64_t year, std::int64_t month, std::int64_t day);
HijriDate _jd_to_hijri(double jd);

}  // namespace raravu_rarive

template <>
struct std::hash<raravu_rarive::HijriDate> {
    std::size_t operator()(const raravu_rarive::HijriDate& value) const noexcept {
        const auto packed = (std::uint64_t(std::uint32_t(value.year)) << 32) ^
                            (std::uint64_t(std::uint32_t(value.month)) << 8) ^ std::uint32_t(value.day);
        return std::hash<std::uint64_t>{}(packed);
    }
};
