/*
 * Checks the rules that turn a schedule setting into a moment: reading clock texts, placing a
 * fixed clip and placing the daily rotation. The present is passed in as an argument, so no
 * scheduler or timer takes part. The city's times stand in London at +01:00 in June while the
 * computer's clock stands at +03:00, so the offset in an expected text shows which of the two
 * clocks a rule used. Results are compared as ISO text for that reason, since an equal instant
 * under the wrong offset would otherwise pass.
 */
#include "raravu_rarive/time/schedule_rules.h"

#include "support/scheduling_fixtures.h"

#include <QStringList>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace raravu_rarive;
using namespace raravu_rarive::test_support;

namespace {

const QTimeZone RULES_LONDON("Europe/London");
const QDate RULES_DAY(2025, 6, 10);

// A day of hand-made times in London, so every expectation can be read off directly.
ZizareVurud london_day() {
    Location location;
    location.latitude = 51.5;
    location.longitude = -0.13;
    location.timezone = QStringLiteral("Europe/London");
    return ZizareVurud{RULES_DAY,
                       location,
                       {{"fajr", wall(RULES_DAY, 2, 40, RULES_LONDON)},
                        {"sunrise", wall(RULES_DAY, 4, 43, RULES_LONDON)},
                        {"dhuhr", wall(RULES_DAY, 13, 1, RULES_LONDON)},
                        {"asr", wall(RULES_DAY, 17, 20, RULES_LONDON)},
                        {"maghrib", wall(RULES_DAY, 21, 15, RULES_LONDON)},
                        {"isha", wall(RULES_DAY, 23, 10, RULES_LONDON)}}};
}

// The computer's clock at 14:00 with a fixed offset of +03:00, as the scheduler passes it.
DateTime computer_now() { return wall(RULES_DAY, 14, 0, QTimeZone(3 * 3600)); }


}  // namespace

TEST(ClockText, ReadsHourAndMinuteOnlyInRange) {
    struct Case {
        const char* text;
        int hour;  // -1: no time
        int minute;
    };
    // Spaces, a missing leading zero and a plus sign are accepted, so " 7:5 " and "+7:05" both
    // give 07:05. The text must have exactly two parts around one colon: "0730" has one and
    // "07:30:00" has three, and both give no time.
    const Case cases[] = {
        {"07:05", 7, 5},  {" 7:5 ", 7, 5},     {"7 : 5", 7, 5},  {"+7:05", 7, 5},    {"00:00", 0, 0},
        {"23:59", 23, 59}, {"24:00", -1, 0},   {"7:60", -1, 0},  {"-1:00", -1, 0},   {"0730", -1, 0},
        {"07:30:00", -1, 0}, {"", -1, 0},      {"7:", -1, 0},    {":5", -1, 0},      {"7.5:00", -1, 0},
    };
    for (const Case& c : cases) {
        const auto time = clock_time_of(QString::fromUtf8(c.text));
        if (c.hour < 0) {
            EXPECT_FALSE(time) << c.text;
        } else {
            // ASSERT ends the test here, so the next line does not dereference an empty result.
            ASSERT_TRUE(time) << c.text;
            EXPECT_EQ(*time, QTime(c.hour, c.minute)) << c.text;
        }
    }
    // The raw reading has no range test; the callers decide what an hour of 25 means.
    EXPECT_EQ(read_clock_text(QStringLiteral("25:00")), (std::pair{25, 0}));
}

TEST(ScheduledClipWhen, ClockClipIsPlacedOnTheComputersDateAndZone) {
    const auto when = scheduled_clip_when(clock_clip("news", "07:05"), london_day(), computer_now());
    ASSERT_TRUE(when);
    // Already past at 14:00, still the day's moment: the callers decide about the window.
    EXPECT_EQ(when->iso(), QStringLiteral("2025-06-10T07:05:00+03:00"));
    // The prayer fields and the day's times play no part.
    ScheduledClip clip = clock_clip("news", "7:5");
    clip.prayer = QStringLiteral("fajr");
    EXPECT_EQ(scheduled_clip_when(clip, nullptr, computer_now())->iso(), QStringLiteral("2025-06-10T07:05:00+03:00"));
    // An unreadable time gives a clip no moment at all, whereas daily_rotation_when(), tested
    // below, falls back to a set hour.
    for (const char* bad : {"24:00", "7:60", "0730", "07:30:00", ""}) {
        EXPECT_FALSE(scheduled_clip_when(clock_clip("news", QString::fromUtf8(bad)), london_day(), computer_now())) << bad;
    }
}

// The result is the named time plus or minus the offset and keeps the city's +01:00: Maghrib at
// 21:15 plus 10 minutes gives 21:25+01:00, although the present handed in stands at +03:00.
TEST(ScheduledClipWhen, PrayerRelativeClipIsCountedInTheCitysZone) {
    struct Case {
        const char* mode;
        const char* prayer;
        int offset;
        const char* expected;  // nullptr: no moment
    };
    // Sunrise can be counted from as well as the prayers. An empty key, a key the day does not
    // hold and an unknown mode each give no moment.
    const Case cases[] = {
        {"after_prayer", "maghrib", 10, "2025-06-10T21:25:00+01:00"},
        {"before_prayer", "dhuhr", 0, "2025-06-10T13:01:00+01:00"},
        {"before_prayer", "dhuhr", 45, "2025-06-10T12:16:00+01:00"},
        {"after_prayer", "sunrise", 20, "2025-06-10T05:03:00+01:00"},
        // A negative offset (never written by the reader) counts as 0.
        {"after_prayer", "asr", -15, "2025-06-10T17:20:00+01:00"},
        // Across the city's midnight the moment lands on the next date.
        {"after_prayer", "isha", 60, "2025-06-11T00:10:00+01:00"},
        {"after_prayer", "", 10, nullptr},
        {"after_prayer", "midnight", 10, nullptr},
        {"around_prayer", "dhuhr", 10, nullptr},
    };
    for (const Case& c : cases) {
        const auto when = scheduled_clip_when(prayer_clip("talk", c.mode, c.prayer, c.offset),
                                              london_day(), computer_now());
        if (!c.expected) {
            EXPECT_FALSE(when) << c.mode << " " << c.prayer;
        } else {
            ASSERT_TRUE(when) << c.mode << " " << c.prayer;
            EXPECT_EQ(when->iso(), QString::fromUtf8(c.expected)) << c.mode << " " << c.prayer;
        }
    }
    // A day without times gives a prayer-relative clip no moment.
    EXPECT_FALSE(scheduled_clip_when(prayer_clip("talk", "after_prayer", "dhuhr", 5), nullptr,
                                     computer_now()));
}

// These modes read a clock text and place it on the computer's date, hence +03:00 in each expected
// text. The day's times are passed as nullptr to show that none of these modes needs them.
TEST(DailyRotationWhen, FollowsTheRefreshModeAndItsFallbacks) {
    struct Case {
        const char* mode;
        const char* field;  // which text the case sets
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"clock", "refresh_time", "03:00", "2025-06-10T03:00:00+03:00"},
        // The clock mode's fallback is 08:00, not the record's default text.
        {"clock", "refresh_time", "25:00", "2025-06-10T08:00:00+03:00"},
        {"smart", "smart_window_start", "01:30", "2025-06-10T01:30:00+03:00"},
        {"smart", "smart_window_start", "later", "2025-06-10T00:00:00+03:00"},
        {"night_remembrance", "night_time", "23:30", "2025-06-10T23:30:00+03:00"},
        {"night_remembrance", "night_time", "23:30:00", "2025-06-10T00:00:00+03:00"},
    };
    for (const Case& c : cases) {
        DailyBroadcastConfig config;
        config.refresh_mode = QString::fromUtf8(c.mode);
        const QString text = QString::fromUtf8(c.text);
        const QString field = QString::fromUtf8(c.field);
        if (field == QLatin1String("refresh_time")) config.refresh_time = text;
        if (field == QLatin1String("smart_window_start")) config.smart_window_start = text;
        if (field == QLatin1String("night_time")) config.night_time = text;
        const auto when = daily_rotation_when(config, nullptr, computer_now());
        ASSERT_TRUE(when) << c.mode << " " << c.text;
        EXPECT_EQ(when->iso(), QString::fromUtf8(c.expected)) << c.mode << " " << c.text;
        // For night_remembrance this holds while night_schedule_mode keeps its default; the next
        // test sets it to after_isha and gets the opposite answer.
        EXPECT_FALSE(rotation_follows_prayer(config));
    }
}

// One record is carried through the modes and changed step by step, so the order of the blocks
// matters: the night settings made first stay in place, and the later modes have to ignore them.
TEST(DailyRotationWhen, PrayerCountedModesStayInCityTime) {
    DailyBroadcastConfig config;
    config.night_schedule_mode = QStringLiteral("after_isha");
    config.night_offset_minutes = 30;
    config.night_time = QStringLiteral("21:00");  // not read after Isha
    // The refresh mode still has its default here, which follows the night settings: Isha at 23:10
    // plus 30 minutes gives 23:40.
    EXPECT_TRUE(rotation_follows_prayer(config));
    EXPECT_EQ(daily_rotation_when(config, london_day(), computer_now())->iso(),
              QStringLiteral("2025-06-10T23:40:00+01:00"));

    // Fajr at 02:40 less 45 minutes is 01:55; the same offset counted after the prayer, below,
    // gives 03:25.
    config.refresh_mode = QStringLiteral("before_prayer");
    config.refresh_prayer = QStringLiteral("fajr");
    config.refresh_offset_minutes = 45;
    EXPECT_EQ(daily_rotation_when(config, london_day(), computer_now())->iso(),
              QStringLiteral("2025-06-10T01:55:00+01:00"));
    config.refresh_mode = QStringLiteral("after_prayer");
    EXPECT_EQ(daily_rotation_when(config, london_day(), computer_now())->iso(),
              QStringLiteral("2025-06-10T03:25:00+01:00"));
    // A mode counted from a prayer has no clock time to fall back on, so a day without times or a
    // key the day lacks leaves it without a moment.
    EXPECT_FALSE(daily_rotation_when(config, nullptr, computer_now()));
    config.refresh_prayer = QStringLiteral("noon");
    EXPECT_FALSE(daily_rotation_when(config, london_day(), computer_now()));

    config.refresh_mode = QStringLiteral("weekly");
    EXPECT_FALSE(daily_rotation_when(config, london_day(), computer_now()));
}

TEST(ScheduledClipWhen, UnreadableClockTimeIsReportedOnce) {
    const ScheduledClip clip = clock_clip("reported-once", "8 o'clock");
    QStringList warnings;
    {
        // The capture ends with this block, so the list has to be taken out before the closing
        // brace. A caller that asks again at every tick would otherwise fill the log with the same
        // line.
        const WarningCapture capture;
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(scheduled_clip_when(clip, london_day(), computer_now()));
        warnings = capture.warnings();
    }
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("reported-once")));
}
