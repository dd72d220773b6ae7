/*
 * Checks how a month is listed as a table. The Gregorian and Hijri builders each turn a year and
 * month into a list of dates, the Hijri one through a converter the caller passes in. The date
 * list then goes with a PrayerCalculator to month_table_rows, which gives one row of text cells
 * per day, and print_times_valid judges the time cells of such rows. A failure at any of these
 * steps is expected to surface as an exception, not as a shorter list.
 */
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/time/monthly_schedule.h"

#include "support/scheduling_fixtures.h"

#include <gtest/gtest.h>

using namespace raravu_rarive;
using test_support::failure_of;

namespace {

const QStringList WEEKDAYS{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

Location city(double latitude, double longitude, const char* zone) {
    Location location;
    location.name_en = QStringLiteral("Somewhere");
    location.latitude = latitude;
    location.longitude = longitude;
    location.timezone = QString::fromLatin1(zone);
    return location;
}

}  // namespace

TEST(MonthlySchedule, GregorianMonthLengths) {
    // 1900, 2100 and 2200 divide by 100 but not by 400, so their February has 28 days; 2000
    // divides by 400 and keeps the 29th.
    const std::vector<std::tuple<int, int, int>> cases{
        {2024, 2, 29}, {2023, 2, 28}, {1900, 2, 28}, {2000, 2, 29}, {2100, 2, 28}, {2200, 2, 28},
        {2025, 1, 31}, {2025, 4, 30}, {2025, 12, 31},
    };
    for (const auto& [year, month, length] : cases) {
        const auto days = gregorian_month_dates(year, month);
        // The length is asserted, not just expected, because front() and back() below are
        // undefined on an empty list.
        ASSERT_EQ(int(days.size()), length) << year << '-' << month;
        EXPECT_EQ(days.front(), QDate(year, month, 1));
        EXPECT_EQ(days.back(), QDate(year, month, length));
        // The right length and ends could still hide one day repeated and another left out, so
        // each step must be exactly one day.
        for (std::size_t i = 1; i < days.size(); ++i) {
            EXPECT_EQ(days[i - 1].addDays(1), days[i]);
        }
    }
    for (int month : {0, 13}) {
        EXPECT_EQ(failure_of([&] { gregorian_month_dates(2025, month); }),
                  "Gregorian month must be between 1 and 12");
    }
    EXPECT_NE(failure_of([] { gregorian_month_dates(0, 1); }), "no failure");
}

TEST(MonthlySchedule, HijriMonthConvertsEveryDayOnItsOwn) {
    const std::vector<std::tuple<int, int, int>> cases{{1445, 12, 30}, {1446, 12, 29}, {1446, 1, 30},
                                                       {1447, 2, 29}, {1445, 9, 30}};
    for (const auto& [year, month, length] : cases) {
        std::vector<HijriDate> asked;
        const auto days = hijri_month_dates(year, month, [&](const HijriDate& day) {
            asked.push_back(day);
            return hijri_to_gregorian(day);
        });
        ASSERT_EQ(int(days.size()), length) << year << '-' << month;
        ASSERT_EQ(int(asked.size()), length);
        for (int day = 1; day <= length; ++day) {
            EXPECT_EQ(asked[day - 1], (HijriDate{year, month, day}));
        }
        EXPECT_EQ(days.front(), hijri_to_gregorian({year, month, 1}));
    }
    // An adjusted converter is used unchanged, day by day.
    const auto shifted = hijri_month_dates(1445, 9, [](const HijriDate& day) {
        // The first day of this Hijri month converts to 2024-03-11, as the table test below also
        // shows, so a converter one day early must give 2024-03-10.
        return hijri_to_gregorian(day).addDays(-1);
    });
    EXPECT_EQ(shifted.front(), QDate(2024, 3, 10));

    int calls = 0;
    EXPECT_EQ(failure_of([&] { hijri_month_dates(1445, 13, [&](const HijriDate& day) {
                  ++calls;
                  return hijri_to_gregorian(day);
              }); }),
              "Hijri month must be between 1 and 12");
    // The month number is checked before the first conversion, so a bad month never reaches the
    // converter.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(failure_of([] { hijri_month_dates(1445, 9, [](const HijriDate& day) {
                  // An exception from the converter on day 15 must come out with its own message,
                  // not be swallowed or reworded.
                  if (day.day == 15) throw ValueError(QStringLiteral("anchor out of reach"));
                  return hijri_to_gregorian(day);
              }); }),
              "anchor out of reach");
}

TEST(MonthlySchedule, MonthTableRows) {
    const Location makkah = city(21.4225, 39.8262, "Asia/Riyadh");
    const CalculationConfig config;
    PrayerCalculator calculator(makkah, config);
    const auto rows = month_table_rows(calculator, gregorian_month_dates(2024, 3), gregorian_to_hijri, WEEKDAYS);
    ASSERT_EQ(rows.size(), 31u);
    EXPECT_EQ(rows[0].mid(0, 3), (QStringList{"Fri", "2024-03-01", "1445-08-20"}));
    EXPECT_EQ(rows[10].mid(0, 3), (QStringList{"Mon", "2024-03-11", "1445-09-01"}));
    for (const QStringList& row : rows) {
        ASSERT_EQ(row.size(), 9);
        // The length check is needed because is_print_time also takes short forms such as "7:5";
        // the table must hold the padded form.
        for (int column = FIRST_TIME_COLUMN; column < 9; ++column) {
            EXPECT_TRUE(is_print_time(row[column]) && row[column].size() == 5) << qPrintable(row[column]);
        }
        // Comparing the texts orders them as times only because both are padded to HH:MM.
        EXPECT_LT(row[3], row[5]);  // Fajr before Dhuhr
    }
    EXPECT_TRUE(print_times_valid(rows));
}

TEST(MonthlySchedule, DayThatCannotBeCalculatedFailsTheMonth) {
    // In a northern June the sun never sinks to a Fajr angle of 19.5 degrees; without a
    // high-latitude rule the month cannot be listed, and no partial table is handed on.
    const Location moscow = city(55.7558, 37.6173, "Europe/Moscow");
    CalculationConfig config;
    config.method = CalculationMethod::EGYPT;
    config.high_latitude_rule = HighLatitudeRule::NONE;
    PrayerCalculator calculator(moscow, config);
    std::vector<QStringList> rows{{"kept"}};
    // The assignment runs only after the call has returned, so a throw leaves rows with its
    // earlier content.
    EXPECT_THROW(rows = month_table_rows(calculator, gregorian_month_dates(2024, 6), gregorian_to_hijri, WEEKDAYS),
                 ValueError);
    EXPECT_EQ(rows, (std::vector<QStringList>{{"kept"}}));
}

TEST(MonthlySchedule, PrintTimes) {
    for (const char* good : {"07:05", "7:5", "0:00", "23:59", "00:0"}) {
        EXPECT_TRUE(is_print_time(good)) << good;
    }
    // The last entry is 07:05 in Arabic-Indic digits: being a digit in Unicode is not enough, it
    // must be 0 to 9.
    for (const char* bad : {"24:00", "12:60", "99:99", "07.05", "7:05 pm", "", "abc", " 07:05", "07:05\n",
                            "007:05", "07:005", "٠٧:٠٥"}) {
        EXPECT_FALSE(is_print_time(QString::fromUtf8(bad))) << bad;
    }
    // The two empty cells are no valid times, yet the row passes, so the columns before the first
    // time are not examined.
    const QStringList good{"Mon", "", "", "04:10", "05:30", "12:00", "15:20", "18:40", "20:00"};
    QStringList text_cell = good;
    text_cell[7] = "sunset";
    EXPECT_TRUE(print_times_valid({good, good}));
    EXPECT_FALSE(print_times_valid({good, text_cell}));
    EXPECT_TRUE(print_times_valid({}));
}
