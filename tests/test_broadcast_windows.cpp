/*
 * Checks the rules that decide when something is broadcast: which profile a day has, whether a
 * clip may play, which parts of a range are on air, and when the next weekly power row falls due.
 * Helpers build dates, occasions and slot rows and turn intervals into text, so many tests are a
 * table run through one call. Weekdays count from 0 for Monday to 6 for Sunday. In early March
 * London is at offset +00:00, so expected strings read like the wall times that went in.
 */
#include "raravu_rarive/time/broadcast_windows.h"

#include "support/scheduling_fixtures.h"

#include <QStringList>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace raravu_rarive;
using test_support::WarningCapture;

namespace {

const QTimeZone LONDON("Europe/London");
// 2025-03-03 is a Monday.
const QDate MONDAY(2025, 3, 3);

DateTime at(const QDate& day, int hour, int minute, const QTimeZone& zone = LONDON) {
    return test_support::wall(day, hour, minute, zone);
}

OccasionProgram occasion(const char* id, const char* start, const char* end, bool enabled = true) {
    OccasionProgram program;
    program.id = QString::fromUtf8(id);
    program.start_date = QString::fromUtf8(start);
    program.end_date = QString::fromUtf8(end);
    program.enabled = enabled;
    return program;
}

DailyBroadcastConfig weekly(const Json& rows) {
    DailyBroadcastConfig config;
    config.weekly_enabled = true;
    config.weekly_slots = rows;
    return config;
}

// The day is a Json value rather than an int, so that a test can pass 0, "2", 2.0 or "Monday" and
// see how each is read.
Json slot(const Json& day, const char* start, const char* end) { return Json{{"day", day}, {"start", start}, {"end", end}}; }

// Comparing these texts also checks the UTC offset of both ends, which comparing instants would
// miss.
QStringList texts(const std::vector<Interval>& intervals) {
    QStringList list;
    for (const auto& [a, b] : intervals) list << a.iso() + QStringLiteral(" ") + b.iso();
    return list;
}

}  // namespace

TEST(ActiveProfile, FridayThenLatestOccasionThenGeneral) {
    DailyBroadcastConfig config;
    // The dates overlap on purpose: on 5 March spring, fair and alpha have all begun. By 25 March
    // spring and fair are both over, which leaves general.
    config.occasions = {occasion("spring", "2025-03-01", "2025-03-20"), occasion("fair", "2025-03-05", "2025-03-09"),
                        occasion("alpha", "2025-03-05", "2025-03-09"), occasion("off", "2025-03-01", "2025-03-31", false)};
    struct Case {
        QDate day;
        const char* expected;
    };
    const Case cases[] = {
        {QDate(2025, 3, 4), "spring"},    // Tuesday: only the first has begun
        {QDate(2025, 3, 5), "fair"},      // the later start wins; on equal starts the greater id
        {QDate(2025, 3, 9), "fair"},      // the last day still counts
        {QDate(2025, 3, 7), "friday"},    // Friday wins over any occasion
        {QDate(2025, 3, 1), "spring"},    // the first day counts
        {QDate(2025, 3, 25), "general"},  // the disabled occasion never runs
    };
    for (const Case& c : cases) EXPECT_EQ(active_profile(config, c.day), QString::fromUtf8(c.expected)) << qPrintable(c.day.toString());

    DailyBroadcastConfig ties;
    ties.occasions = {occasion("same", "2025-03-05", "2025-03-09"), occasion("same", "2025-03-05", "2025-03-10")};
    EXPECT_EQ(active_profile(ties, QDate(2025, 3, 6)), QStringLiteral("same"));
}

TEST(ClipAllowed, RemembrancesAlwaysOthersByTheComputersDay) {
    DailyBroadcastConfig config;
    ScheduledClip clip;
    clip.id = QStringLiteral("night-remembrance");
    clip.profile = QString();
    const QTimeZone riyadh("Asia/Riyadh");
    const QTimeZone dubai("Asia/Dubai");
    const DateTime thursday_night = at(QDate(2025, 3, 6), 23, 30, riyadh);
    EXPECT_TRUE(clip_allowed(clip, config, thursday_night, dubai));
    clip.id = QStringLiteral("talk");
    EXPECT_FALSE(clip_allowed(clip, config, thursday_night, dubai));  // an empty profile never matches

    // 23:30 on Thursday in the city is 00:30 on Friday on a computer one hour ahead.
    clip.profile = QStringLiteral("friday");
    EXPECT_TRUE(clip_allowed(clip, config, thursday_night, dubai));
    // With the computer in Riyadh too, the same instant is still Thursday 23:30, so the friday
    // clip is refused and, with no occasions configured, the profile is general.
    EXPECT_FALSE(clip_allowed(clip, config, thursday_night, riyadh));
    clip.profile = QStringLiteral("general");
    EXPECT_TRUE(clip_allowed(clip, config, thursday_night, riyadh));
}

TEST(BroadcastIntervals, WeeklyWindowsOffIsAlwaysOnAir) {
    DailyBroadcastConfig config;
    config.weekly_slots = Json::array({slot(0, "08:00", "09:00")});  // ignored while off
    const DateTime a = at(MONDAY, 10, 0);
    // The end lies before the start on purpose. With the weekly windows off the range comes back
    // untouched as one interval, whereas with them on a reversed range gives nothing.
    const DateTime b = at(MONDAY, 7, 0);
    EXPECT_EQ(texts(broadcast_intervals(config, a, b)), QStringList{a.iso() + " " + b.iso()});
    EXPECT_TRUE(on_air(config, a));
}

// A slot whose end is not later than its start runs into the next day: 22:00 to 02:00 on Monday
// ends on Tuesday. The search must therefore also find slots that began before the range. The
// pieces are cut to the range, put in order and joined, so 10:00-12:00 and 08:00-10:00 become
// 08:00-12:00.
TEST(BroadcastIntervals, SlotsAreFoundClippedAndMerged) {
    struct Case {
        const char* name;
        Json rows;
        DateTime start;
        DateTime end;
        QStringList expected;
    };
    const QDate tuesday = MONDAY.addDays(1);
    // In the weekday case "2" and 2.0 both mean Wednesday 5 March, and their slots stay apart
    // because an hour lies between them; day 9 fits no weekday and adds nothing. In the last case
    // the slot still lasts one real hour, and its end, 01:30 at +00:00, is 02:30 on the summer
    // clock.
    const Case cases[] = {
        {"no slots", Json::array(), at(MONDAY, 0, 0), at(tuesday, 0, 0), {}},
        {"overnight slot seen from the next day",
         Json::array({slot(0, "22:00", "02:00")}),
         at(tuesday, 0, 0),
         at(tuesday, 12, 0),
         {"2025-03-04T00:00:00+00:00 2025-03-04T02:00:00+00:00"}},
        {"equal times are a whole day",
         Json::array({slot(0, "06:00", "06:00")}),
         at(MONDAY, 0, 0),
         at(MONDAY.addDays(2), 0, 0),
         {"2025-03-03T06:00:00+00:00 2025-03-04T06:00:00+00:00"}},
        {"touching slots become one",
         Json::array({slot(0, "10:00", "12:00"), slot(0, "08:00", "10:00")}),
         at(MONDAY, 0, 0),
         at(tuesday, 0, 0),
         {"2025-03-03T08:00:00+00:00 2025-03-03T12:00:00+00:00"}},
        {"a slot inside another",
         Json::array({slot(0, "08:00", "11:00"), slot(0, "09:00", "10:00")}),
         at(MONDAY, 0, 0),
         at(tuesday, 0, 0),
         {"2025-03-03T08:00:00+00:00 2025-03-03T11:00:00+00:00"}},
        {"range inside a slot",
         Json::array({slot(0, "08:00", "10:00")}),
         at(MONDAY, 9, 0),
         at(MONDAY, 9, 30),
         {"2025-03-03T09:00:00+00:00 2025-03-03T09:30:00+00:00"}},
        {"reversed range", Json::array({slot(0, "08:00", "10:00")}), at(MONDAY, 10, 0), at(MONDAY, 9, 0), {}},
        {"weekday as text",
         Json::array({slot("2", "08:00", "09:00"), slot(2.0, "10:00", "11:00"), slot(9, "08:00", "09:00")}),
         at(MONDAY, 0, 0),
         at(MONDAY.addDays(7), 0, 0),
         {"2025-03-05T08:00:00+00:00 2025-03-05T09:00:00+00:00", "2025-03-05T10:00:00+00:00 2025-03-05T11:00:00+00:00"}},
        {"seconds in a slot",
         Json::array({slot(0, "08:00:30", "08:01:00.5")}),
         at(MONDAY, 0, 0),
         at(tuesday, 0, 0),
         {"2025-03-03T08:00:30+00:00 2025-03-03T08:01:00.500000+00:00"}},
        // The clocks go forward at 01:00 on 30 March: the skipped 01:30 keeps the old offset.
        {"bound in a skipped hour",
         Json::array({slot(6, "00:30", "01:30")}),
         at(QDate(2025, 3, 30), 0, 0),
         at(QDate(2025, 3, 31), 0, 0),
         {"2025-03-30T00:30:00+00:00 2025-03-30T01:30:00+00:00"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(texts(broadcast_intervals(weekly(c.rows), c.start, c.end)), c.expected) << c.name;
    }
}

TEST(BroadcastIntervals, SpansStartingAtAClockChangeAreClippedOnRealTime) {
    const QTimeZone new_york("America/New_York");
    const QTimeZone berlin("Europe/Berlin");
    // Expected bounds are written in UTC, because a wall time inside the repeated hour names two
    // instants.
    const auto utc = [](int month, int day, int hh, int mm) {
        return DateTime::from_wall(QDate(2026, month, day), QTime(hh, mm), QTimeZone::utc(), 0).instant_us();
    };
    struct Case {
        const char* name;
        QTimeZone zone;
        const char* slot_start;
        const char* slot_end;
        // In New York on 1 November the slot's 01:45 is the first one, 05:45 UTC, while the span
        // starts at the second 01:30, 06:30 UTC. By wall time the slot bound looks later; by real
        // time the span start is, so the interval begins at 06:30 UTC. In spring 01:45 is 06:45
        // UTC, after the span start, and the slot bound wins.
        std::int64_t span_start_us;
        std::int64_t first_us;
        std::int64_t second_us;
    };
    // Every date is a Sunday (weekday 6). A span that starts on the second 01:30 (New York) or
    // 02:30 (Berlin) begins after a slot bound placed on the first reading of the repeated hour.
    const Case cases[] = {
        {"New York, fall-back", new_york, "01:45", "03:00", utc(11, 1, 6, 30), utc(11, 1, 6, 30), utc(11, 1, 8, 0)},
        {"Berlin, fall-back", berlin, "02:45", "04:00", utc(10, 25, 1, 30), utc(10, 25, 1, 30), utc(10, 25, 3, 0)},
        {"New York, spring", new_york, "01:45", "04:00", utc(3, 8, 6, 30), utc(3, 8, 6, 45), utc(3, 8, 8, 0)},
        {"Berlin, spring", berlin, "01:45", "04:00", utc(3, 29, 0, 30), utc(3, 29, 0, 45), utc(3, 29, 2, 0)},
    };
    for (const Case& c : cases) {
        const DateTime start = DateTime::from_instant_us(c.span_start_us, c.zone);
        const DateTime end = DateTime::from_instant_us(c.span_start_us + 6 * US_PER_HOUR, c.zone);
        const std::vector<Interval> found = broadcast_intervals(weekly(Json::array({slot(6, c.slot_start, c.slot_end)})), start, end);
        ASSERT_EQ(found.size(), 1u) << c.name;
        EXPECT_EQ(found[0].first.instant_us(), c.first_us) << c.name << ": " << found[0].first.iso().toStdString();
        EXPECT_EQ(found[0].second.instant_us(), c.second_us) << c.name << ": " << found[0].second.iso().toStdString();
    }
}

TEST(OnAir, WindowStartIsOnAirAndItsEndIsNot) {
    const DailyBroadcastConfig config = weekly(Json::array({slot(0, "22:00", "02:00")}));
    const QDate tuesday = MONDAY.addDays(1);
    EXPECT_TRUE(on_air(config, at(MONDAY, 22, 0)));
    EXPECT_FALSE(on_air(config, at(MONDAY, 21, 59)));
    EXPECT_TRUE(on_air(config, at(tuesday, 1, 0)));
    EXPECT_FALSE(on_air(config, at(tuesday, 2, 0)));
    // With the windows switched on, an empty slot list means never on air, the opposite of
    // switching them off.
    EXPECT_FALSE(on_air(weekly(Json::array()), at(MONDAY, 12, 0)));
}

TEST(BroadcastIntervals, UnreadableSlotsAreSkippedAndReportedOnce) {
    // The good row comes last, so a reader that gave up at the first bad row would fail the 12:30
    // check.
    const DailyBroadcastConfig config = weekly(Json::array({
        Json{{"start", "08:00"}, {"end", "09:00"}},        // no day
        slot("Monday", "08:00", "09:00"),                  // day is no number
        slot(0, "8 am", "09:00"),                          // no clock time
        Json{{"day", 0}, {"start", "08:00"}},              // no end
        Json("08:00-09:00"),                               // not a map
        slot(0, "12:00", "13:00"),
    }));
    QStringList warnings;
    {
        const WarningCapture capture;
        // Six calls meet the same five bad rows, yet five warnings are expected in total rather
        // than thirty.
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(on_air(config, at(MONDAY, 12, 30)));
            EXPECT_FALSE(on_air(config, at(MONDAY, 8, 30)));
        }
        warnings = capture.warnings();
    }
    EXPECT_EQ(warnings.size(), 5) << warnings.join(u'\n').toStdString();
}

TEST(NextPowerTime, EarliestRowWithinTheComingWeek) {
    const DateTime now = at(MONDAY, 12, 0);
    EXPECT_EQ(next_power_time(Json::array({Json{{"day", 0}, {"time", "08:00"}}}), now)->iso(),
              QStringLiteral("2025-03-10T08:00:00+00:00"));
    // A row at exactly the present falls due a week later.
    EXPECT_EQ(next_power_time(Json::array({Json{{"day", 0}, {"time", "12:00"}}}), now)->iso(),
              QStringLiteral("2025-03-10T12:00:00+00:00"));
    // The list is not in order of time: Tuesday 06:00 comes first, but Monday 23:15, with its day
    // given as text, is nearer. The row with an unreadable time is skipped and does not spoil the
    // others.
    const Json rows = Json::array({Json{{"day", 1}, {"time", "06:00"}}, Json{{"day", "0"}, {"time", "23:15"}},
                                   Json{{"day", 0}, {"time", "never"}}});
    EXPECT_EQ(next_power_time(rows, now)->iso(), QStringLiteral("2025-03-03T23:15:00+00:00"));
    // With no usable row there is no moment to return, so the result is empty and must be tested
    // before it is read.
    EXPECT_FALSE(next_power_time(Json::array(), now));
    EXPECT_FALSE(next_power_time(Json::array({Json{{"time", "06:00"}}}), now));
}

// The fraction comes back apart from the QTime, in microseconds, since QTime holds no more than
// milliseconds: .25 becomes 250000. A fraction of seven digits, finer than that unit, is refused.
TEST(IsoClockTime, AcceptedForms) {
    EXPECT_EQ(iso_clock_time(QStringLiteral("07:05")), (std::pair{QTime(7, 5), 0}));
    EXPECT_EQ(iso_clock_time(QStringLiteral("07:05:09")), (std::pair{QTime(7, 5, 9), 0}));
    EXPECT_EQ(iso_clock_time(QStringLiteral("07:05:09.25")), (std::pair{QTime(7, 5, 9), 250000}));
    for (const char* bad : {"7:05", "24:00", "07:60", "07:05:09.1234567", " 07:05", "0705", ""}) {
        EXPECT_FALSE(iso_clock_time(QString::fromUtf8(bad))) << bad;
    }
}

TEST(LocalNow, ReadsTheClockInTheComputersZone) {
    const QTimeZone zone("America/New_York");
    // The clock is set in UTC but carries New York as the computer's zone, four hours behind in
    // July, so noon reads 08:00.
    ManualClock clock(DateTime::from_wall(QDate(2025, 7, 1), QTime(12, 0), QTimeZone::utc()), zone);
    EXPECT_EQ(local_now(clock).iso(), QStringLiteral("2025-07-01T08:00:00-04:00"));
    EXPECT_EQ(local_now(clock).zone(), zone);
}
