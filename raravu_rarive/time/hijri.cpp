/*
 * Converts between Gregorian dates and the tabular Islamic calendar, with a Julian Date as the
 * common form. Day shifts and differences are plain arithmetic on that number. hijri_to_gregorian
 * checks month and day before it calls the underscore helpers, because _islamic_to_jd takes any
 * values; shift_hijri relies on just that to carry surplus days over.
 */
#include "raravu_rarive/time/hijri.h"

#include "raravu_rarive/core/errors.h"

#include <algorithm>
#include <cmath>

namespace raravu_rarive {

namespace {

// C++ division cuts towards zero, which would misplace days at negative values: -1 / 4 is 0, but
// the floor is -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

bool is_arabic(const QString& language) { return language == QLatin1String("ar"); }

}  // namespace

const double ISLAMIC_EPOCH = 1948439.5;

const QStringList MONTHS_AR{
    QStringLiteral("محرّم"),        QStringLiteral("صفر"),          QStringLiteral("ربيع الأول"),
    QStringLiteral("ربيع الآخر"),   QStringLiteral("جمادى الأولى"), QStringLiteral("جمادى الآخرة"),
    QStringLiteral("رجب"),          QStringLiteral("شعبان"),        QStringLiteral("رمضان"),
    QStringLiteral("شوّال"),        QStringLiteral("ذو القعدة"),    QStringLiteral("ذو الحجة"),
};

const QStringList MONTHS_EN{
    QStringLiteral("Muharram"), QStringLiteral("Safar"),   QStringLiteral("Rabi I"),       QStringLiteral("Rabi II"),
    QStringLiteral("Jumada I"), QStringLiteral("Jumada II"), QStringLiteral("Rajab"),      QStringLiteral("Sha'ban"),
    QStringLiteral("Ramadan"),  QStringLiteral("Shawwal"), QStringLiteral("Dhu al-Qidah"), QStringLiteral("Dhu al-Hijjah"),
};

double _gregorian_to_jd(QDate value) {
    // January and February count as months 10 and 11 of the year before, with March as month 0, so
    // a leap day falls at the end of the counted year. 19 July 622 gives 1948440, and less the
    // half for midnight 1948439.5, which is ISLAMIC_EPOCH.
    const std::int64_t a = floor_div(14 - value.month(), 12);
    const std::int64_t year = std::int64_t(value.year()) + 4800 - a;
    const std::int64_t month = value.month() + 12 * a - 3;
    const std::int64_t jdn = value.day() + floor_div(153 * month + 2, 5) + 365 * year + floor_div(year, 4) -
                             floor_div(year, 100) + floor_div(year, 400) - 32045;
    return double(jdn) - 0.5;
}

QDate _jd_to_gregorian(double jd) {
    const auto jdn = std::int64_t(std::floor(jd + 0.5));
    const std::int64_t a = jdn + 32044;
    // The steps undo _gregorian_to_jd: 146097 days are 400 years, 1461 are four years and 153 are
    // the five months from March.
    const std::int64_t b = floor_div(4 * a + 3, 146097);
    const std::int64_t c = a - floor_div(146097 * b, 4);
    const std::int64_t d = floor_div(4 * c + 3, 1461);
    const std::int64_t e = c - floor_div(1461 * d, 4);
    const std::int64_t month_index = floor_div(5 * e + 2, 153);
    const std::int64_t day = e - floor_div(153 * month_index + 2, 5) + 1;
    const std::int64_t month = month_index + 3 - 12 * floor_div(month_index, 10);
    const std::int64_t year = 100 * b + d - 4800 + floor_div(month_index, 10);
    if (year < 1 || year > 9999) throw ValueError(QStringLiteral("year %1 is out of range").arg(year));
    return QDate(int(year), int(month), int(day));
}

double _islamic_to_jd(std::int64_t year, std::int64_t month, std::int64_t day) {
    // Months alternate 30 and 29 days: the rounded-up term is 30 for month 2 and 59 for month 3.
    // The floor term counts the leap days of earlier years; it turns from 0 to 1 at year 3 because
    // year 2 is leap.
    return double(day) + std::ceil(29.5 * double(month - 1)) + 354.0 * double(year - 1) +
           std::floor((3.0 + 11.0 * double(year)) / 30.0) + ISLAMIC_EPOCH - 1.0;
}

HijriDate _jd_to_hijri(double jd) {
    // A 30-year cycle has 10631 days. Offset 353, the last day of year 1, gives 21236 / 10631 and
    // year 1; offset 354 gives 21266 / 10631 and year 2.
    const auto year = std::int64_t(std::floor((30.0 * (jd - ISLAMIC_EPOCH) + 10646.0) / 10631.0));
    const double first_of_year = _islamic_to_jd(year, 1, 1);
    // The last day of a leap year would come out as month 13.
    const auto month = std::min<std::int64_t>(12, std::int64_t(std::ceil((jd - (29.0 + first_of_year)) / 29.5)) + 1);
    const auto day = std::int64_t(jd - _islamic_to_jd(year, month, 1) + 1.0);
    return {int(year), int(month), int(day)};
}

int islamic_month_length(std::int64_t year, int month) {
    if (month < 1 || month > 12) throw ValueError(QStringLiteral("Hijri month must be between 1 and 12"));
    if (month == 12) {
        // Remainders below 11 mark the leap years: year 2 gives 36 % 30 = 6 and 30 days, year 1
        // gives 25 and 29 days. From year -2 down the remainder can be negative, hence the added
        // 30.
        const std::int64_t place = (11 * year + 14) % 30;
        return (place < 0 ? place + 30 : place) < 11 ? 30 : 29;
    }
    return month % 2 == 1 ? 30 : 29;
}

HijriDate gregorian_to_hijri(QDate value) { return _jd_to_hijri(_gregorian_to_jd(value)); }

QDate hijri_to_gregorian(const HijriDate& value) {
    if (value.month < 1 || value.month > 12) throw ValueError(QStringLiteral("Hijri month must be between 1 and 12"));
    // Without this check day 30 of a 29-day month would quietly become the first of the next.
    if (value.day < 1 || value.day > islamic_month_length(value.year, value.month)) {
        throw ValueError(QStringLiteral("Invalid day for the selected Hijri month"));
    }
    return _jd_to_gregorian(_islamic_to_jd(value.year, value.month, value.day));
}

HijriDate shift_hijri(const HijriDate& value, std::int64_t days) {
    return _jd_to_hijri(_islamic_to_jd(value.year, value.month, value.day) + double(days));
}

std::int64_t hijri_day_difference(const HijriDate& start, const HijriDate& end) {
    return std::llround(_islamic_to_jd(end.year, end.month, end.day) -
                        _islamic_to_jd(start.year, start.month, start.day));
}

QString HijriDate::format(const QString& language) const {
    const QStringList& names = is_arabic(language) ? MONTHS_AR : MONTHS_EN;
    // No conversion yields a month outside 1..12; such a record shows its month number.
    const QString name = month >= 1 && month <= 12 ? names[month - 1] : QString::number(month);
    const QString suffix = is_arabic(language) ? QStringLiteral("هـ") : QStringLiteral("AH");
    return QStringLiteral("%1 %2 %3 %4").arg(QString::number(day), name, QString::number(year), suffix);
}

}  // namespace raravu_rarive
