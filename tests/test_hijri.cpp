/*
 * Checks the arithmetic Hijri calendar: conversion to and from Gregorian dates, month lengths,
 * rejected dates, day shifts and the printed form. Fixed pairs of dates come first; the parts are
 * then held against each other, the month lengths against the day counts behind the conversion and
 * both conversions against a plain walk over QDate. The tests share no state and can run in any
 * order.
 */
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/time/hijri.h"

#include "support/scheduling_fixtures.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace raravu_rarive;
using test_support::failure_of;

namespace {

// Unpadded, so {1445, 9, 1} gives 1445-9-1 and a negative year keeps its sign, as in -640-5-18.
// Comparing texts lets a failure print both dates readably.
std::string text(const HijriDate& value) {
    return std::to_string(value.year) + '-' + std::to_string(value.month) + '-' + std::to_string(value.day);
}

}  // namespace

TEST(Hijri, GregorianToHijri) {
    // QDate extends the Gregorian calendar back before its introduction, which puts 1 Muharram 1
    // on 19 July 622. The day before it belongs to year 0, so the year count has no gap there.
    const std::vector<std::pair<QDate, HijriDate>> cases{
        {QDate(622, 7, 19), {1, 1, 1}},
        {QDate(622, 7, 18), {0, 12, 29}},  // year 0 is a common year
        {QDate(2024, 3, 11), {1445, 9, 1}},
        {QDate(9999, 12, 31), {9666, 4, 2}},
        {QDate(1, 1, 1), {-640, 5, 18}},
    };
    for (const auto& [gregorian, hijri] : cases) {
        EXPECT_EQ(text(gregorian_to_hijri(gregorian)), text(hijri)) << qPrintable(gregorian.toString(Qt::ISODate));
    }
    // Julian days begin at noon, so a midnight ends in .5. A double holds halves exactly, and
    // plain equality works.
    EXPECT_EQ(_gregorian_to_jd(QDate(622, 7, 19)), 1948439.5);
    EXPECT_EQ(_gregorian_to_jd(QDate(622, 7, 19)), ISLAMIC_EPOCH);
    EXPECT_EQ(hijri_to_gregorian({1, 1, 1}), QDate(622, 7, 19));
    EXPECT_EQ(hijri_to_gregorian({1445, 9, 1}), QDate(2024, 3, 11));
}

TEST(Hijri, MonthLengths) {
    EXPECT_EQ(islamic_month_length(1445, 12), 30);
    EXPECT_EQ(islamic_month_length(1447, 12), 30);
    EXPECT_EQ(islamic_month_length(1446, 12), 29);
    EXPECT_EQ(islamic_month_length(0, 12), 29);
    for (int year : {-31, 1, 1446, 9000}) {
        EXPECT_EQ(islamic_month_length(year, 1), 30);
        EXPECT_EQ(islamic_month_length(year, 2), 29);
    }
    // The leap rule agrees with the days the conversion counts, before year 1 as well.
    for (int year = -60; year <= 60; ++year) {
        // Six months of 30 days and six of 29 make 354, and the leap day in month 12 makes 355.
        // The 121 years cover four full 30-year cycles.
        const double length = _islamic_to_jd(year + 1, 1, 1) - _islamic_to_jd(year, 1, 1);
        EXPECT_EQ(length, islamic_month_length(year, 12) == 30 ? 355 : 354) << year;
    }
}

TEST(Hijri, InvalidRecords) {
    const QString month = QStringLiteral("Hijri month must be between 1 and 12");
    const QString day = QStringLiteral("Invalid day for the selected Hijri month");
    EXPECT_EQ(failure_of([] { islamic_month_length(1445, 0); }), month);
    EXPECT_EQ(failure_of([] { islamic_month_length(1445, 13); }), month);
    EXPECT_EQ(failure_of([] { hijri_to_gregorian({1445, 13, 1}); }), month);
    // 1446 is a common year, so its month 12 ends at 29; the same day in the leap year 1445 is
    // accepted below.
    EXPECT_EQ(failure_of([] { hijri_to_gregorian({1446, 12, 30}); }), day);
    EXPECT_EQ(failure_of([] { hijri_to_gregorian({1446, 3, 0}); }), day);
    EXPECT_EQ(failure_of([] { hijri_to_gregorian({1446, 2, 30}); }), day);
    EXPECT_NO_THROW(hijri_to_gregorian({1445, 12, 30}));
    // Beyond the last Gregorian year.
    EXPECT_EQ(hijri_to_gregorian({9666, 4, 2}), QDate(9999, 12, 31));
    // This would be 1 January 10000. At the other end, 1 January of year 1 is already in month 5
    // of -640, so month 1 of that year lies before it.
    EXPECT_THROW(hijri_to_gregorian({9666, 4, 3}), ValueError);
    EXPECT_THROW(hijri_to_gregorian({-640, 1, 1}), ValueError);
}

TEST(Hijri, ShiftsAndDifferences) {
    // A start need not be a valid date: day 30 of the 29-day month 2 runs on into month 3, and day
    // 0 is the last day of the month before. One cycle is 30 * 354 + 11 = 10631 days, which takes
    // year 1 back to -29.
    const std::vector<std::tuple<HijriDate, std::int64_t, HijriDate>> shifts{
        {{1446, 12, 30}, 0, {1447, 1, 1}},
        {{1, 2, 30}, 0, {1, 3, 1}},
        {{1, 1, 0}, 0, {0, 12, 29}},
        {{1445, 9, 1}, 30, {1445, 10, 1}},
        {{1445, 9, 1}, -1, {1445, 8, 29}},
        {{1445, 12, 29}, 1, {1445, 12, 30}},  // leap year
        {{1445, 12, 30}, 1, {1446, 1, 1}},
        {{1, 1, 1}, -10631, {-29, 1, 1}},  // one cycle back
    };
    for (const auto& [start, days, end] : shifts) {
        EXPECT_EQ(text(shift_hijri(start, days)), text(end)) << text(start) << " + " << days;
    }
    // Months 9 to 12 of 1445 have 30 + 29 + 30 + 30 = 119 days; the sign is that of second minus
    // first.
    EXPECT_EQ(hijri_day_difference({1445, 9, 1}, {1446, 1, 1}), 119);
    EXPECT_EQ(hijri_day_difference({1446, 1, 1}, {1445, 9, 1}), -119);
    EXPECT_EQ(hijri_day_difference({1445, 9, 1}, {1445, 9, 1}), 0);
}

TEST(Hijri, FormatAndNames) {
    EXPECT_EQ(HijriDate({1445, 9, 1}).format("en"), "1 Ramadan 1445 AH");
    EXPECT_EQ(HijriDate({1445, 9, 1}).format("fr"), "1 Ramadan 1445 AH");
    EXPECT_EQ(HijriDate({1445, 9, 1}).format("ar"), QString::fromUtf8("1 رمضان 1445 \u0647\u0640"));
    EXPECT_EQ(HijriDate({-3, 12, 29}).format("en"), "29 Dhu al-Hijjah -3 AH");
    ASSERT_EQ(MONTHS_AR.size(), 12);
    ASSERT_EQ(MONTHS_EN.size(), 12);
    // U+0651 is the shadda, which the first and tenth names must keep.
    EXPECT_TRUE(MONTHS_AR[0].contains(QChar(0x0651)));
    EXPECT_TRUE(MONTHS_AR[9].contains(QChar(0x0651)));
    EXPECT_EQ(MONTHS_AR[2], QString::fromUtf8("ربيع الأول"));
    EXPECT_EQ(MONTHS_EN[7], "Sha'ban");
    // Equal dates must also hash alike, or the repeated one would be counted twice.
    const std::unordered_set<HijriDate> seen{{1445, 9, 1}, {1445, 9, 1}, {1445, 9, 2}};
    EXPECT_EQ(seen.size(), 2u);
}

TEST(Hijri, RoundTripOverTheWholeRange) {
    // Every valid date of years 1..9665 converts to the Gregorian day after that of its
    // predecessor, and back to itself.
    QDate expected = QDate(622, 7, 19);
    std::int64_t checked = 0;
    for (int year = 1; year <= 9665; ++year) {
        for (int month = 1; month <= 12; ++month) {
            const int length = islamic_month_length(year, month);
            for (int day = 1; day <= length; ++day) {
                const HijriDate hijri{year, month, day};
                const QDate gregorian = hijri_to_gregorian(hijri);
                // The expected day moves on by one per Hijri date, so a gap or repeat at a month's
                // end shows at once. FAIL leaves the test there, as going on could print a line
                // for each of some 3.4 million dates.
                if (gregorian != expected || !(gregorian_to_hijri(gregorian) == hijri)) {
                    FAIL() << text(hijri) << " -> " << qPrintable(gregorian.toString(Qt::ISODate));
                }
                expected = expected.addDays(1);
                ++checked;
            }
        }
    }
    // Ties the days counted through the month lengths to those between the two year starts.
    EXPECT_EQ(checked, std::int64_t(_islamic_to_jd(9666, 1, 1) - _islamic_to_jd(1, 1, 1)));
    // Gregorian days before year 1 AH and after the last full Hijri year convert consistently too.
    for (QDate day = QDate(1, 1, 1); day < QDate(1, 3, 1); day = day.addDays(1)) {
        EXPECT_EQ(hijri_to_gregorian(gregorian_to_hijri(day)), day);
    }
    for (QDate day = QDate(9999, 10, 1); day <= QDate(9999, 12, 31); day = day.addDays(1)) {
        EXPECT_EQ(hijri_to_gregorian(gregorian_to_hijri(day)), day);
    }
}
