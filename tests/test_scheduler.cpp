/*
 * Tests the scheduler by setting a fake clock to chosen moments, calling tick() and comparing the
 * signals that come out. Rig owns the settings records and the clock and writes the event signals
 * to one text log, so their order is checked along with their content. Two clocks matter
 * throughout: prayers follow the city's zone, while clock clips and clock settings follow the
 * computer's. What was announced is remembered in the scheduler and lost when it is rebuilt;
 * stamps in the settings records survive. The long runs at the end tick through a year or more and
 * judge events against a calculator of their own.
 */
#include "raravu_rarive/time/scheduler.h"

#include "raravu_rarive/time/schedule_rules.h"

#include "support/scheduling_fixtures.h"

#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>

using namespace raravu_rarive;
using test_support::clock_clip;
using test_support::prayer_clip;

namespace {

const QDate DAY(2025, 6, 10);  // a Tuesday
const QTimeZone ASIA_RIYADH("Asia/Riyadh");
// Fajr, sunrise, Dhuhr, Asr, Maghrib, Isha.
const QStringList SIX{"04:00", "05:30", "13:00", "16:30", "19:45", "21:15"};

// Riyadh keeps +03:00 all year, so seconds or minutes added to these moments read the same on the
// wall clock. Tests about clock changes build their moments in other zones.
DateTime city(int hour, int minute, int second = 0, int msec = 0, const QDate& day = DAY) {
    return DateTime::from_wall(day, QTime(hour, minute, second, msec), ASIA_RIYADH);
}

// Texts are paired with PRAYER_KEYS by position, so `times` must follow that order and may not be
// longer than that list. Two texts swapped by mistake would still make a valid day, with the times
// under the wrong names.
ManualPrayerSchedule manual_day(const QDate& day, const QStringList& times) {
    ManualPrayerSchedule schedule;
    schedule.enabled = true;
    schedule.day = day.toString(Qt::ISODate);
    for (int i = 0; i < times.size(); ++i) schedule.times.emplace_back(PRAYER_KEYS[i], times[i]);
    return schedule;
}

// A scheduler over settings records of its own, on a fake clock, with every event written to
// a log. Reminders start switched off so each test turns on only what it looks at.
struct Rig {
    // The calculator keeps reading these two records after it was built: tests change the zone,
    // the method or the adjustments later and the scheduler follows. The same holds for `clips`
    // and `daily`. The records therefore have to outlive the scheduler, which is declared after
    // them and so destroyed before them.
    Location location;
    CalculationConfig config;
    ManualClock clock;
    std::vector<ScheduledClip> clips;
    DailyBroadcastConfig daily;
    std::unique_ptr<PrayerScheduler> scheduler;
    QStringList log;

    explicit Rig(const DateTime& start, const QTimeZone& computer_zone = ASIA_RIYADH, const char* zone = "Asia/Riyadh",
                 double latitude = 24.7136, double longitude = 46.6753)
        : clock(start, computer_zone) {
        location.latitude = latitude;
        location.longitude = longitude;
        location.timezone = QString::fromUtf8(zone);
        // An empty folder is what switches a reminder off. A test turns one on by giving its
        // folder a path or the built-in marker.
        daily.evening_folder.clear();
        daily.morning_folder.clear();
        daily.night_folder.clear();
        build();
    }
    // The signal handlers hold `this`, and the scheduler works on the records inside this object,
    // so a copy would be tied to the original's records and log.
    Rig(const Rig&) = delete;

    // A new scheduler over the same settings records, as after a restart of the program.
    void build() {
        // The manual day is kept in the scheduler itself, so it has to be read out before that
        // object is replaced; the first call finds no scheduler and starts from an empty schedule.
        // The sets of announced events are deliberately not carried over, which is what makes this
        // behave as a restart.
        const ManualPrayerSchedule manual = scheduler ? scheduler->manual_schedule : ManualPrayerSchedule{};
        // The assignment destroys the old scheduler together with its connections, which is why
        // the log is connected anew below. References, spies and handlers that a test attached to
        // the old one are void after this.
        scheduler = std::make_unique<PrayerScheduler>(std::make_unique<PrayerCalculator>(location, config), nullptr, clock);
        scheduler->set_fixed_clips(clips);
        scheduler->set_daily_broadcast(daily);
        scheduler->manual_schedule = manual;
        PrayerScheduler* s = scheduler.get();
        QObject::connect(s, &PrayerScheduler::prayer_due, [this](const QString& key, const DateTime& when) {
            log << "prayer " + key + " " + when.iso();
        });
        // `subject` holds a prayer key or a whole clip depending on `kind`, so `kind` has to be
        // looked at before unpacking. A clip is logged by its id.
        QObject::connect(s, &PrayerScheduler::transition_due,
                         [this](const QString& kind, const QVariant& subject, const DateTime& when) {
                             const QString name = kind == QLatin1String("prayer") ? subject.toString()
                                                                                  : subject.value<ScheduledClip>().id;
                             log << "transition " + kind + " " + name + " " + when.iso();
                         });
        QObject::connect(s, &PrayerScheduler::fixed_clip_due, [this](const ScheduledClip& clip, const DateTime& when) {
            log << "clip " + clip.id + " " + when.iso();
        });
        QObject::connect(s, &PrayerScheduler::daily_rotation_due,
                         [this](const QDate& day) { log << "rotation " + day.toString(Qt::ISODate); });
        QObject::connect(s, &PrayerScheduler::evening_reminder_due, [this](const DateTime& when) { log << "evening " + when.iso(); });
        QObject::connect(s, &PrayerScheduler::morning_reminder_due, [this](const DateTime& when) { log << "morning " + when.iso(); });
        QObject::connect(s, &PrayerScheduler::night_reminder_due, [this](const DateTime& when) { log << "night " + when.iso(); });
    }
    // Sets the field directly instead of calling set_manual_schedule(), which would refresh and
    // emit at once. The times come into force with the next refresh, usually the one inside
    // start().
    void manual(const QStringList& times, const QDate& day = DAY) { scheduler->manual_schedule = manual_day(day, times); }
    // The daily programme on, with the night remembrance `offset` minutes after Isha.
    void night_after_isha(int offset) {
        // Changing the record is enough, without another set_daily_broadcast(), because the
        // scheduler reads `daily` itself. The refresh mode is left at its default, so the daily
        // rotation follows the same night setting as the night reminder.
        daily.enabled = true;
        daily.night_folder = QStringLiteral("__BUILTIN_SPECIAL__");
        daily.night_schedule_mode = QStringLiteral("after_isha");
        daily.night_offset_minutes = offset;
    }
    // Makes one tick with the clock at exactly this moment. Nothing between two calls is seen, so
    // a test has to choose moments that fall inside the windows it looks at.
    void at(const DateTime& moment) {
        clock.set(moment);
        scheduler->tick();
    }
    // Empties the log as it hands it out, so each check sees just the lines written since the
    // check before.
    QStringList take() {
        const QStringList lines = log;
        log.clear();
        return lines;
    }
};

// The lines of `log` that begin with `prefix`.
QStringList only(const QStringList& log, const QString& prefix) {
    QStringList list;
    for (const QString& line : log) {
        if (line.startsWith(prefix)) list << line;
    }
    return list;
}

QStringList lines(std::initializer_list<const char*> items) {
    QStringList list;
    for (const char* item : items) list << QString::fromUtf8(item);
    return list;
}

}  // namespace

// ---- The object, its setters and its clocks -------------------------------------------------

TEST(SchedulerObject, NewSchedulerHoldsNothingAndEmitsNothingUntilStarted) {
    Rig rig(city(12, 0));
    PrayerScheduler& s = *rig.scheduler;
    QSignalSpy times(&s, &PrayerScheduler::times_changed);
    QSignalSpy countdown(&s, &PrayerScheduler::countdown_changed);
    // Delivers whatever the constructor may have queued, so the zero counts below also rule out a
    // start that was merely postponed.
    QCoreApplication::processEvents();
    EXPECT_FALSE(s.today);
    EXPECT_FALSE(s.tomorrow);
    EXPECT_FALSE(s.transition_enabled);
    EXPECT_EQ(s.transition_lead_minutes, 7);
    EXPECT_TRUE(s.transition_lead_seconds.empty());
    // These sets hold the events already announced for a day. They begin empty, so a scheduler
    // built in the middle of a window still announces what is due.
    EXPECT_TRUE(s._fired.empty() && s._fixed_fired.empty() && s._transition_fired.empty() && s._daily_fired.empty());
    EXPECT_FALSE(s.manual_schedule.enabled);
    EXPECT_FALSE(s.timer->isActive());
    EXPECT_EQ(s.timer->interval(), 1000);
    EXPECT_FALSE(s.timer->isSingleShot());
    EXPECT_EQ(times.count(), 0);
    EXPECT_EQ(countdown.count(), 0);

    // start() refreshes the day and ticks before it returns, so both signals are there without
    // waiting for the timer.
    s.start();
    EXPECT_TRUE(s.timer->isActive());
    EXPECT_EQ(times.count(), 1);
    EXPECT_EQ(countdown.count(), 1);
    s.stop();
    EXPECT_FALSE(s.timer->isActive());
    s.start();  // refreshes and ticks again at once
    EXPECT_EQ(times.count(), 2);
    EXPECT_EQ(countdown.count(), 2);
    EXPECT_TRUE(s.timer->isActive());
}

TEST(SchedulerObject, TicksJustAfterEachWholeSecondOfTheClock) {
    // Started 300 ms into a second, the first period ends just after the next whole second, so
    // a prayer minute is seen within milliseconds rather than up to a second late.
    Rig rig(city(12, 0).add_us(300000));
    PrayerScheduler& s = *rig.scheduler;
    s.start();
    // From .300 there are 700 ms to the next whole second. TICK_PHASE_MS moves the tick slightly
    // past it, so the clock has reached the new second when the tick reads it.
    EXPECT_EQ(s.timer->interval(), 700 + PrayerScheduler::TICK_PHASE_MS);
    EXPECT_FALSE(s.timer->isSingleShot());
    QSignalSpy ticks(s.timer, &QTimer::timeout);
    // After each timeout the next period is set by where the clock stands in its second. On phase
    // or within the slack it stays 1000 ms. A clock found at .500 has 500 ms left to the whole
    // second, and the phase of 20 ms makes that 520; the tick after it is on phase again and the
    // period returns to 1000.
    const struct {
        int at_ms;  // where the clock stands in its second when the timer fires
        int next_period_ms;
    } steps[] = {
        {PrayerScheduler::TICK_PHASE_MS, 1000},                                       // on phase
        {PrayerScheduler::TICK_PHASE_MS + PrayerScheduler::TICK_PHASE_SLACK_MS, 1000},  // within slack
        {500, 520},                                                                     // the clock was set
        {PrayerScheduler::TICK_PHASE_MS, 1000},
    };
    for (const auto& step : steps) {
        // The fake clock stands still while the real event loop waits, so the timeout reads
        // exactly this position however late the machine delivers it.
        rig.clock.set(city(12, 1).add_us(step.at_ms * 1000));
        ASSERT_TRUE(ticks.wait(3000));
        EXPECT_EQ(s.timer->interval(), step.next_period_ms) << step.at_ms;
        EXPECT_TRUE(s.timer->isActive());
    }
}

TEST(SchedulerObject, TransitionLeadIsTruncatedAndHeldToOneToThirty) {
    Rig rig(city(12, 0));
    PrayerScheduler& s = *rig.scheduler;
    struct Case {
        bool enabled;
        Json lead;
        int expected;
    };
    // 7.9 is cut to 7 rather than rounded to 8, and a text that holds a number is read as that
    // number. 0 and -3 are raised to 1, and 45 is lowered to 30. The lead is stored even when
    // transitions are switched off, as the case with 10 shows.
    const Case cases[] = {{true, 0, 1}, {true, -3, 1}, {true, 45, 30}, {true, 30, 30}, {false, 10, 10}, {true, 7.9, 7}, {true, "12", 12}};
    for (const Case& c : cases) {
        s.set_transition(c.enabled, c.lead);
        EXPECT_EQ(s.transition_enabled, c.enabled) << c.lead.dump();
        EXPECT_EQ(s.transition_lead_minutes, c.expected) << c.lead.dump();
    }
    // A lead that is no number fails after the flag was stored; the lead keeps its value.
    EXPECT_THROW(s.set_transition(false, "soon"), ValueError);
    EXPECT_FALSE(s.transition_enabled);
    EXPECT_EQ(s.transition_lead_minutes, 12);
}

TEST(SchedulerObject, TransitionPlanReplacesWholeOnlyWhenEveryEntryConverts) {
    Rig rig(city(12, 0));
    PrayerScheduler& s = *rig.scheduler;
    // A key names the kind and then the prayer or the clip's id, and the value is a lead in
    // seconds. -20 is raised to 0, which means no transition, and 12.9 is cut to 12.
    s.set_transition_plan(Json{{"prayer:fajr", -20}, {"fixed:news", 90}, {"fixed:talk", 12.9}});
    const std::map<QString, std::int64_t> expected{{"prayer:fajr", 0}, {"fixed:news", 90}, {"fixed:talk", 12}};
    EXPECT_EQ(s.transition_lead_seconds, expected);
    // One good entry and one bad one: the good one must not be taken over alone, so the plan from
    // before has to stay whole.
    EXPECT_THROW(s.set_transition_plan(Json{{"prayer:dhuhr", 60}, {"prayer:asr", "soon"}}), ValueError);
    EXPECT_EQ(s.transition_lead_seconds, expected);
    s.set_transition_plan(Json::object());
    EXPECT_TRUE(s.transition_lead_seconds.empty());
}

TEST(SchedulerObject, CityClockAndComputerClockInTwoZones) {
    // 12:00 UTC: 15:00 in Riyadh, 08:00 in New York (daylight saving time).
    Rig rig(DateTime::from_wall(DAY, QTime(12, 0), QTimeZone::utc()), QTimeZone("America/New_York"));
    EXPECT_EQ(rig.scheduler->now().iso(), QStringLiteral("2025-06-10T15:00:00+03:00"));
    EXPECT_EQ(rig.scheduler->now().zone(), ASIA_RIYADH);
    EXPECT_EQ(rig.scheduler->computer_now().iso(), QStringLiteral("2025-06-10T08:00:00-04:00"));
    // computer_now() carries the offset in force at present as a fixed zone, not America/New_York
    // by name. Moments of clock clips that are built from it show that offset.
    EXPECT_EQ(rig.scheduler->computer_now().zone(), QTimeZone(-4 * 3600));
    // The zone name is read from the location record at the time of the call, so a bad name shows
    // as an exception from now() and not when it is stored.
    rig.location.timezone = QStringLiteral("Nowhere/Atlantis");
    EXPECT_THROW(rig.scheduler->now(), LookupError);
}

TEST(SchedulerObject, SetCalculatorOnAStoppedSchedulerRefreshesAndTicks) {
    Rig rig(city(12, 0));
    QSignalSpy times(rig.scheduler.get(), &PrayerScheduler::times_changed);
    QSignalSpy countdown(rig.scheduler.get(), &PrayerScheduler::countdown_changed);
    // A copy, so the rig's own record stays in Riyadh and the new location can reach `today` only
    // through the new calculator.
    Location makkah = rig.location;
    makkah.latitude = 21.4225;
    makkah.longitude = 39.8262;
    rig.scheduler->set_calculator(std::make_unique<PrayerCalculator>(makkah, rig.config));
    EXPECT_EQ(times.count(), 1);
    EXPECT_EQ(countdown.count(), 1);
    EXPECT_TRUE(rig.scheduler->today->location == makkah);
    // Replacing the calculator refreshes and ticks once but leaves the timer as it was; a stopped
    // scheduler is not started by it.
    EXPECT_FALSE(rig.scheduler->timer->isActive());
}

// ---- Day refresh --------------------------------------------------------------------------

TEST(SchedulerRefresh, ManualTimesReplaceTheWholeDayOrNothing) {
    struct Case {
        const char* name;
        // Spoils a valid manual day in one respect, or leaves it alone; `manual_applies` says
        // whether the scheduler may still use the day.
        std::function<void(ManualPrayerSchedule&)> change;
        bool manual_applies;
    };
    // A manual day counts when it is enabled, carries the city's date in full ISO form and holds
    // exactly the six keys with readable times. One fault drops the whole day: without sunrise
    // even the valid Dhuhr goes back to the calculated time. Leading zeros are needed in the date
    // but not in a time, so "2025-6-10" is refused and "4:7" is accepted.
    const Case cases[] = {
        {"all six valid", [](ManualPrayerSchedule&) {}, true},
        {"disabled", [](ManualPrayerSchedule& m) { m.enabled = false; }, false},
        {"another day", [](ManualPrayerSchedule& m) { m.day = QStringLiteral("2025-06-11"); }, false},
        {"no leading zeros", [](ManualPrayerSchedule& m) { m.day = QStringLiteral("2025-6-10"); }, false},
        {"no sunrise", [](ManualPrayerSchedule& m) { m.times.erase(m.times.begin() + 1); }, false},
        {"an extra key", [](ManualPrayerSchedule& m) { m.times.emplace_back("midnight", "00:00"); }, false},
        {"hour 25", [](ManualPrayerSchedule& m) { m.times[2].second = QStringLiteral("25:00"); }, false},
        {"no colon", [](ManualPrayerSchedule& m) { m.times[2].second = QStringLiteral("5"); }, false},
        {"with seconds", [](ManualPrayerSchedule& m) { m.times[2].second = QStringLiteral("05:30:00"); }, false},
        {"short form", [](ManualPrayerSchedule& m) { m.times[0].second = QStringLiteral("4:7"); }, true},
    };
    for (const Case& c : cases) {
        Rig rig(city(3, 0));
        ManualPrayerSchedule schedule = manual_day(DAY, SIX);
        c.change(schedule);
        QSignalSpy times(rig.scheduler.get(), &PrayerScheduler::times_changed);
        rig.scheduler->set_manual_schedule(schedule);
        ASSERT_EQ(times.count(), 1) << c.name;
        const auto announced = times[0][0].value<ZizareVurud>();
        const PrayerScheduler& s = *rig.scheduler;
        EXPECT_EQ(announced, *s.today) << c.name;
        EXPECT_EQ(s.today->day, DAY);
        // Dhuhr at exactly 13:00 marks the manual day, because the calculated Dhuhr for this place
        // and date is a different time.
        const bool manual = s.today->times.at("dhuhr") == city(13, 0);
        EXPECT_EQ(manual, c.manual_applies) << c.name;
        if (manual) {
            EXPECT_EQ(s.today->times.at("maghrib").iso(), QStringLiteral("2025-06-10T19:45:00+03:00"));
            EXPECT_EQ(s.today->times.size(), 6u);
        }
        // The next day is always calculated.
        EXPECT_NE(s.tomorrow->times.at("dhuhr").time(), QTime(13, 0)) << c.name;
        EXPECT_EQ(s.tomorrow->day, DAY.addDays(1));
    }
    // The short form is tried once more to see which time it gives: "4:7" is read as 04:07.
    Rig rig(city(3, 0));
    ManualPrayerSchedule schedule = manual_day(DAY, SIX);
    schedule.times[0].second = QStringLiteral("4:7");
    rig.scheduler->set_manual_schedule(schedule);
    EXPECT_EQ(rig.scheduler->today->times.at("fajr").iso(), QStringLiteral("2025-06-10T04:07:00+03:00"));
}

TEST(SchedulerRefresh, FollowsTheCitysDateAndPrunesKeysOlderThanYesterday) {
    // 22:30 UTC on 9 June is already 10 June in Riyadh.
    Rig rig(DateTime::from_wall(DAY.addDays(-1), QTime(22, 30), QTimeZone::utc()), QTimeZone::utc());
    rig.manual(SIX);
    PrayerScheduler& s = *rig.scheduler;
    // Puts keys for today and the three days before into each set. Today's and yesterday's have to
    // survive the refresh; yesterday's are still needed because a time of that day can fall due at
    // or after midnight.
    for (int back = 0; back <= 3; ++back) {
        const QDate day = DAY.addDays(-back);
        s._fired.insert({day, "fajr"});
        s._fixed_fired.insert({day, "news"});
        s._transition_fired.insert({day, "prayer:fajr"});
        for (auto* set : {&s._daily_fired, &s._evening_fired, &s._morning_fired, &s._night_fired}) set->insert(day);
    }
    // An event of the next day can be recorded before midnight, as a transition is, so the pruning
    // may not touch a later date.
    s._fired.insert({DAY.addDays(1), "fajr"});
    s.refresh();
    EXPECT_EQ(s.today->day, DAY);
    EXPECT_EQ(s.today->times.at("dhuhr"), city(13, 0));  // the manual day is the city's day
    const std::set<std::pair<QDate, QString>> kept{{DAY.addDays(-1), "fajr"}, {DAY, "fajr"}, {DAY.addDays(1), "fajr"}};
    EXPECT_EQ(s._fired, kept);
    EXPECT_EQ(s._fixed_fired.size(), 2u);
    EXPECT_EQ(s._transition_fired.size(), 2u);
    for (auto* set : {&s._daily_fired, &s._evening_fired, &s._morning_fired, &s._night_fired}) {
        EXPECT_EQ(*set, (std::set<QDate>{DAY.addDays(-1), DAY}));
    }
}

TEST(SchedulerRefresh, ChangingTheTimesDoesNotForgetWhatWasAnnounced) {
    Rig rig(city(13, 0, 5));
    rig.manual(SIX);
    rig.scheduler->start();
    EXPECT_EQ(rig.take(), lines({"prayer dhuhr 2025-06-10T13:00:00+03:00"}));
    QStringList later = SIX;
    // Dhuhr moved from 13:00 to 13:01 would be inside its window again at 13:01:05. The record of
    // what was announced is kept by day and prayer key, not by time, so the new time finds the
    // prayer already done.
    later[2] = QStringLiteral("13:01");
    rig.scheduler->set_manual_schedule(manual_day(DAY, later));
    rig.at(city(13, 1, 5));
    EXPECT_TRUE(rig.take().isEmpty());
}

// ---- Prayers and transitions ----------------------------------------------------------------

TEST(SchedulerPrayers, AnnouncedWithinSixtySecondsOfTheirTime) {
    struct Case {
        DateTime start;
        bool announced;
    };
    // The window takes in the due time itself and ends just before 60 seconds: 13:00:59.900 still
    // announces, 13:01:00 is too late, and one millisecond before 13:00 is too early.
    const Case cases[] = {
        {city(13, 0), true},
        {city(13, 0, 59, 900), true},
        {city(13, 1), false},
        {city(12, 59, 59, 999), false},
    };
    for (const Case& c : cases) {
        Rig rig(c.start);
        rig.manual(SIX);
        rig.scheduler->start();
        const QStringList first = rig.take();
        EXPECT_EQ(first.contains("prayer dhuhr 2025-06-10T13:00:00+03:00"), c.announced) << qPrintable(c.start.iso());
        // A prayer missed at the first tick is missed for the day; one just ahead comes next.
        rig.at(c.start.add_seconds(1));
        rig.at(c.start.add_seconds(30));
        const bool later = rig.take().contains("prayer dhuhr 2025-06-10T13:00:00+03:00");
        // Of the four starts, 12:59:59.999 alone lies before the prayer. Its second tick, at
        // 13:00:00.999, is the first inside the window, so the announcement belongs to this later
        // check and not to the first.
        EXPECT_EQ(later, c.start < city(13, 0)) << qPrintable(c.start.iso());
    }
}

TEST(SchedulerPrayers, SunriseDrivesNoPrayerAndNoTransition) {
    Rig rig(city(5, 20));
    rig.manual(SIX);
    rig.scheduler->set_transition(true, 10);
    rig.scheduler->start();
    // These ticks run from 05:20, when a lead of ten minutes before sunrise would open, to 05:32,
    // past sunrise at 05:30. No other time of the day is near, so silence here is about sunrise
    // alone.
    for (int second = 0; second <= 720; second += 30) rig.at(city(5, 20).add_seconds(second));
    EXPECT_TRUE(rig.take().isEmpty());
}

TEST(SchedulerPrayers, TransitionLeadsFromThePlanOrTheMinutes) {
    struct Case {
        const char* name;
        Json plan;
        DateTime start;
        QStringList expected;  // over ticks from `start` every 30 s until 13:00:30
    };
    // A lead is a stretch and not a single moment: 420 seconds cover the time from 12:53 up to the
    // prayer, so a start at 12:58 still gets its transition, while a start at 13:00 is too late
    // for it. An entry of 0 silences the transition. The last plan lacks the "prayer:" part in its
    // key, so it matches nothing and the seven minutes apply.
    const Case cases[] = {
        {"420 s plan, start two minutes ahead", Json{{"prayer:dhuhr", 420}}, city(12, 58),
         lines({"transition prayer dhuhr 2025-06-10T13:00:00+03:00", "prayer dhuhr 2025-06-10T13:00:00+03:00"})},
        {"start at the prayer itself", Json{{"prayer:dhuhr", 420}}, city(13, 0),
         lines({"prayer dhuhr 2025-06-10T13:00:00+03:00"})},
        {"a plan entry of 0 means none", Json{{"prayer:dhuhr", 0}}, city(12, 58),
         lines({"prayer dhuhr 2025-06-10T13:00:00+03:00"})},
        {"other keys fall back to the minutes", Json{{"dhuhr", 0}}, city(12, 52, 30),
         lines({"transition prayer dhuhr 2025-06-10T13:00:00+03:00", "prayer dhuhr 2025-06-10T13:00:00+03:00"})},
    };
    for (const Case& c : cases) {
        Rig rig(c.start);
        rig.manual(SIX);
        rig.scheduler->set_transition(true, 7);
        rig.scheduler->set_transition_plan(c.plan);
        rig.scheduler->start();
        // Steps of 30 seconds cannot jump over the prayer's window of 60. They also hit an open
        // lead many times, which shows that its transition comes once and not at each tick.
        for (DateTime t = c.start.add_seconds(30); t <= city(13, 0, 30); t = t.add_seconds(30)) rig.at(t);
        EXPECT_EQ(rig.take(), c.expected) << c.name;
    }
    // The minutes lead opens exactly seven minutes ahead.
    Rig rig(city(12, 52, 59));
    rig.manual(SIX);
    rig.scheduler->set_transition(true, 7);
    rig.scheduler->start();
    EXPECT_TRUE(rig.take().isEmpty());
    rig.at(city(12, 53));
    EXPECT_EQ(rig.take(), lines({"transition prayer dhuhr 2025-06-10T13:00:00+03:00"}));
    // Transitions switched off announce nothing, whatever the plan.
    Rig off(city(12, 58));
    off.manual(SIX);
    off.scheduler->set_transition_plan(Json{{"prayer:dhuhr", 420}});
    off.scheduler->start();
    EXPECT_TRUE(off.take().isEmpty());
}

TEST(SchedulerPrayers, RestartAnnouncesThePrayerAgainButNotAStampedClip) {
    Rig rig(city(13, 0, 10));
    rig.manual(SIX);
    rig.clips.push_back(clock_clip("news", "13:00"));
    rig.scheduler->start();
    // One tick brings both, and the prayer comes before the clip that is due in the same minute.
    EXPECT_EQ(rig.take(), lines({"prayer dhuhr 2025-06-10T13:00:00+03:00", "clip news 2025-06-10T13:00:00+03:00"}));
    // The stamp is written into the rig's own record, so it is still there for the scheduler that
    // build() makes next.
    EXPECT_EQ(rig.clips[0].last_fired_on, QStringLiteral("2025-06-10"));
    // The new scheduler remembers nothing. A prayer leaves no stamp in the settings, so at
    // 13:00:40, still within its 60 seconds, Dhuhr comes again; the clip is held back by the stamp
    // it left.
    rig.build();
    rig.clock.set(city(13, 0, 40));
    rig.scheduler->start();
    EXPECT_EQ(rig.take(), lines({"prayer dhuhr 2025-06-10T13:00:00+03:00"}));
}

// ---- Fixed clips ----------------------------------------------------------------------------

TEST(SchedulerClips, ClockClipsFollowTheComputerAndPrayerClipsTheCity) {
    // Riyadh is seven hours ahead of New York in June.
    Rig rig(DateTime::from_wall(DAY, QTime(4, 0), QTimeZone::utc()), QTimeZone("America/New_York"));
    rig.manual(SIX);
    // On this day "morning-news" is due at 08:00 in New York, which is 15:00 in Riyadh, and "talk"
    // at 13:10 in Riyadh, which is 06:10 in New York. Reading either on the other clock would put
    // it hours away from the ticks below.
    rig.clips = {clock_clip("morning-news", "08:00"), prayer_clip("talk", "after_prayer", "dhuhr", 10),
                 clock_clip("late", "22:00")};
    rig.scheduler->start();
    rig.take();
    rig.at(city(13, 10, 5));  // 13:10 in Riyadh, 06:10 in New York
    EXPECT_EQ(rig.take(), lines({"clip talk 2025-06-10T13:10:00+03:00"}));
    rig.at(city(15, 0, 5));  // 08:00:05 in New York
    EXPECT_EQ(rig.take(), lines({"clip morning-news 2025-06-10T08:00:00-04:00"}));
    // 22:00 on 10 June in New York is 11 June in the city: the key and stamp take the computer's date.
    rig.at(DateTime::from_wall(DAY, QTime(22, 0, 5), QTimeZone("America/New_York")));
    EXPECT_EQ(rig.take(), lines({"clip late 2025-06-10T22:00:00-04:00"}));
    // 22:00 in New York is 05:00 on 11 June in Riyadh, so a stamp taken from the city's date would
    // read 2025-06-11 here.
    EXPECT_EQ(rig.clips[2].last_fired_on, QStringLiteral("2025-06-10"));
    EXPECT_TRUE(rig.scheduler->_fixed_fired.count({DAY, "late"}));
}

TEST(SchedulerClips, ClipsAreGatedByEnabledProfileAndSharedIds) {
    Rig rig(city(8, 59));
    rig.manual(SIX);
    ScheduledClip first = clock_clip("news", "09:00");
    first.name = QStringLiteral("first");
    // The twin shares the id of the first clip. Since the record of a day's clips is kept by id,
    // the first in the list takes the day and the twin stays silent and unstamped.
    ScheduledClip twin = first;
    twin.name = QStringLiteral("second");
    // 10 June 2025 is a Tuesday, so a clip of the friday profile has to stay silent although its
    // time comes.
    ScheduledClip friday = clock_clip("sermon", "09:00");
    friday.profile = QStringLiteral("friday");
    ScheduledClip disabled = clock_clip("quiet", "09:00");
    disabled.enabled = false;
    ScheduledClip remembrance = clock_clip("evening-adhkar", "09:00");
    // An empty profile does not exclude a clip: on this Tuesday it plays like the clips that keep
    // the default profile.
    remembrance.profile.clear();
    rig.clips = {first, twin, friday, disabled, remembrance};
    QSignalSpy clips(rig.scheduler.get(), &PrayerScheduler::fixed_clip_due);
    rig.scheduler->start();
    rig.at(city(9, 0, 1));
    EXPECT_EQ(rig.take(), lines({"clip news 2025-06-10T09:00:00+03:00", "clip evening-adhkar 2025-06-10T09:00:00+03:00"}));
    ASSERT_EQ(clips.count(), 2);
    EXPECT_EQ(clips[0][0].value<ScheduledClip>().name, QStringLiteral("first"));
    // The clip in the signal already carries the new stamp, so stamping comes before the
    // announcement. A handler can rely on last_fired_on being set.
    EXPECT_EQ(clips[0][0].value<ScheduledClip>().last_fired_on, QStringLiteral("2025-06-10"));
    EXPECT_TRUE(rig.clips[1].last_fired_on.isEmpty());  // the twin never fell due

    // A clip appended to the very list is watched from the next tick.
    rig.clips.push_back(clock_clip("added", "09:01"));
    rig.at(city(9, 1, 2));
    EXPECT_EQ(rig.take(), lines({"clip added 2025-06-10T09:01:00+03:00"}));
}

TEST(SchedulerClips, ClipTransitionUsesItsOwnClock) {
    Rig rig(DateTime::from_wall(DAY, QTime(4, 0), QTimeZone::utc()), QTimeZone("Europe/London"));
    rig.manual(SIX);
    // 10:00 in London is 12:00 in Riyadh, well before the talk at 16:15 in the city, which is Asr
    // at 16:30 less 15 minutes. Hence the order of the expected lines.
    rig.clips = {clock_clip("news", "10:00"), prayer_clip("talk", "before_prayer", "asr", 15)};
    rig.scheduler->set_transition(true, 5);
    // The talk's own entry of 120 seconds takes the place of the general five minutes, so its
    // transition opens at 16:13. The news clip has no entry and keeps the five minutes, from
    // 09:55.
    rig.scheduler->set_transition_plan(Json{{"fixed:talk", 120}});
    rig.scheduler->start();
    const QTimeZone london("Europe/London");
    rig.at(DateTime::from_wall(DAY, QTime(9, 55), london));
    rig.at(DateTime::from_wall(DAY, QTime(10, 0), london));
    rig.at(city(16, 13));  // two minutes before 16:15 in the city
    rig.at(city(16, 15));
    EXPECT_EQ(rig.take(), lines({"transition fixed news 2025-06-10T10:00:00+01:00", "clip news 2025-06-10T10:00:00+01:00",
                                 "transition fixed talk 2025-06-10T16:15:00+03:00", "clip talk 2025-06-10T16:15:00+03:00"}));
}

TEST(SchedulerClips, RepeatedClockTimeAtTheAutumnChangeFiresOnce) {
    const QTimeZone london("Europe/London");
    const QDate change(2025, 10, 26);  // 02:00 BST becomes 01:00 GMT
    Rig rig(DateTime::from_wall(change, QTime(0, 0), QTimeZone::utc()), london, "Europe/London", 51.5074, -0.1278);
    // The London clock reads 01:30 twice that night, at 00:30 UTC and again at 01:30 UTC. The clip
    // is recorded and stamped by date, so the second reading finds the day already taken.
    rig.clips = {clock_clip("night-news", "01:30")};
    rig.scheduler->start();
    rig.at(DateTime::from_wall(change, QTime(0, 30, 10), QTimeZone::utc()));  // 01:30 BST
    rig.at(DateTime::from_wall(change, QTime(1, 30, 10), QTimeZone::utc()));  // 01:30 GMT
    EXPECT_EQ(rig.take(), lines({"clip night-news 2025-10-26T01:30:00+01:00"}));
}

TEST(SchedulerClips, PrayerClipAcrossMidnightFiresOnceWithItsTransition) {
    Rig rig(city(23, 0));
    QStringList late = SIX;
    late[5] = QStringLiteral("23:30");
    rig.manual(late);
    // Due at 00:03 after an Isha at 23:30; its transition opens at 23:56, before midnight.
    rig.clips = {prayer_clip("late-talk", "after_prayer", "isha", 33)};
    rig.scheduler->set_transition(true, 7);
    rig.scheduler->start();
    // After midnight the city's day is the 11th, while the clip is still counted from the Isha of
    // the 10th, so the day before has to be looked at too. The transition opened on one date and
    // the clip falls due on the next. The last tick, 30 seconds into that minute, shows that
    // nothing is repeated.
    for (const DateTime& t : {city(23, 30, 1), city(23, 56, 1), city(23, 59, 59), city(0, 0, 1, 0, DAY.addDays(1)),
                              city(0, 3, 1, 0, DAY.addDays(1)), city(0, 3, 30, 0, DAY.addDays(1))}) {
        rig.at(t);
    }
    EXPECT_EQ(rig.take(), lines({"prayer isha 2025-06-10T23:30:00+03:00",
                                 "transition fixed late-talk 2025-06-11T00:03:00+03:00",
                                 "clip late-talk 2025-06-11T00:03:00+03:00"}));
    // The stamp takes the date of the due time and not that of the Isha the clip is counted from.
    EXPECT_EQ(rig.clips[0].last_fired_on, QStringLiteral("2025-06-11"));
}

TEST(SchedulerMidnight, IshaPastMidnightInTheSmallHoursOfItsDayIsAnnouncedOnceAtItsTime) {
    // At 69.6 degrees north the calculation reads the Isha of 3 August 2026 as 00:01 of the
    // 3rd, before that day's Fajr. Seen from the evening of the 2nd it is the next prayer; its
    // transition opens before midnight, and it comes once, at its time, under its own day.
    const QTimeZone oslo("Europe/Oslo");
    const QDate third(2026, 8, 3);
    Rig rig(DateTime::from_wall(third.addDays(-1), QTime(23, 0), oslo), oslo, "Europe/Oslo", 69.6492, 18.9553);
    rig.scheduler->set_transition(true, 7);
    QSignalSpy countdown(rig.scheduler.get(), &PrayerScheduler::countdown_changed);
    rig.scheduler->start();
    // At 23:00 on the 2nd this Isha belongs to `tomorrow`, because times are kept under the day
    // they were calculated for. The two assertions below make sure that the case really occurs,
    // with an Isha ahead of its own day's Fajr.
    const DateTime isha = rig.scheduler->tomorrow->times.at("isha");
    ASSERT_EQ(isha.date(), third);
    ASSERT_LT(isha, rig.scheduler->tomorrow->times.at("fajr"));
    rig.take();
    // Shortly after the lead of seven minutes opens, still on the evening of the 2nd. The
    // countdown has to name the Isha as well, ahead of the Fajr of the same day.
    rig.at(isha.add_minutes(-7).add_us(400000));
    EXPECT_EQ(rig.take(), QStringList{"transition prayer isha " + isha.iso()});
    EXPECT_EQ(countdown.last()[0].toString(), QStringLiteral("isha"));
    EXPECT_EQ(countdown.last()[1].value<DateTime>(), isha);
    // The ticks cross midnight, where the day that held this Isha turns from `tomorrow` into
    // `today`. The transition may not come again through that change, and the last two ticks lie
    // inside the prayer's window, where a forgotten record would announce it again.
    for (const DateTime& t : {DateTime::from_wall(third.addDays(-1), QTime(23, 59, 59, 400), oslo),
                              DateTime::from_wall(third, QTime(0, 0, 0, 400), oslo), isha.add_us(400000),
                              isha.add_us(1400000), isha.add_seconds(30)}) {
        rig.at(t);
    }
    EXPECT_EQ(rig.take(), QStringList{"prayer isha " + isha.iso()});
    // Recorded under the 3rd, the day whose times hold it, even though it was first seen from the
    // evening before.
    EXPECT_TRUE(rig.scheduler->_fired.count({third, "isha"}));
    EXPECT_EQ(countdown.last()[0].toString(), QStringLiteral("fajr"));
}

TEST(SchedulerMidnight, TwoDaysPrayersSharingAMinuteGiveOneAdhan) {
    // The Isha of the day before, moved by its adjustment to the stroke of midnight, and the
    // city day's own, entered by hand at 00:00: both fall due at once, and one Adhan serves both.
    Rig rig(city(23, 59, 0, 0, DAY.addDays(-1)));
    // The time without any adjustment, taken first so that the distance to midnight can be
    // measured and then entered as the adjustment.
    const DateTime unadjusted = PrayerCalculator(rig.location, rig.config).calculate(DAY.addDays(-1)).times.at("isha");
    const DateTime midnight = city(0, 0);
    // The division drops any part of a minute. The assertion on `today` after start() confirms
    // that the adjusted Isha lands exactly on midnight, which the rest of the test depends on.
    rig.config.adjustments = {{QStringLiteral("isha"), midnight.us_since(unadjusted) / US_PER_MINUTE}};
    QStringList own = SIX;
    own[5] = QStringLiteral("00:00");
    // This manual day is dated the 10th, so it has no effect at the start on the 9th, where the
    // adjusted calculation applies. It comes into force when the city's date changes.
    rig.manual(own);
    rig.scheduler->start();
    ASSERT_EQ(rig.scheduler->today->times.at("isha"), midnight);
    rig.take();
    for (const DateTime& t : {city(0, 0, 0, 400), city(0, 0, 1, 400), city(0, 0, 30)}) rig.at(t);
    EXPECT_EQ(only(rig.take(), "prayer"), QStringList{"prayer isha " + midnight.iso()});
    // Both days are marked as done, including the one whose Isha was not sounded on its own.
    // Otherwise the second would come at one of the later ticks within the same minute.
    EXPECT_TRUE(rig.scheduler->_fired.count({DAY.addDays(-1), "isha"}));
    EXPECT_TRUE(rig.scheduler->_fired.count({DAY, "isha"}));
}

TEST(SchedulerMidnight, TransitionsOpeningBeforeMidnightComeAtTheirTime) {
    // A clock clip at 00:00, a clip counted from the next day's Fajr to 00:02, and the next
    // day's Fajr itself with a plan that opens its transition at 23:58.
    Rig rig(city(23, 0));
    rig.scheduler->start();
    const DateTime fajr = rig.scheduler->tomorrow->times.at("fajr");
    const DateTime next_midnight = city(0, 0, 0, 0, DAY.addDays(1));
    // The whole minutes from midnight to Fajr. Counting back two fewer than that from Fajr leaves
    // the clip at 00:02, whatever time the calculation gives.
    const int to_fajr = int(fajr.without_fraction().us_since(next_midnight) / US_PER_MINUTE);
    rig.clips = {clock_clip("midnight", "00:00"), prayer_clip("early", "before_prayer", "fajr", to_fajr - 2)};
    rig.scheduler->set_transition(true, 5);
    // The lead for Fajr is measured back to 23:58 and is therefore hours long. It shows that a
    // plan entry is not held to the 30 minutes that limit the general lead.
    rig.scheduler->set_transition_plan(Json{{"prayer:fajr", fajr.us_since(city(23, 58)) / US_PER_SECOND}});
    rig.take();
    const DateTime early = fajr.add_minutes(-(to_fajr - 2));
    // The three leads open one after another: midnight less five minutes is 23:55, 00:02 less five
    // is 23:57, and Fajr's planned lead starts at 23:58. Each tick comes 300 ms after one opening
    // and has to bring that transition alone, before the date changes.
    rig.at(city(23, 55, 0, 300));
    EXPECT_EQ(rig.take(), lines({"transition fixed midnight 2025-06-11T00:00:00+03:00"}));
    rig.at(city(23, 57, 0, 300));
    EXPECT_EQ(rig.take(), QStringList{"transition fixed early " + early.iso()});
    rig.at(city(23, 58, 0, 300));
    EXPECT_EQ(rig.take(), QStringList{"transition prayer fajr " + fajr.iso()});
    // Two ticks are made before the log is read: one for the clip at midnight, one for the clip at
    // 00:02. Their transitions came on the evening before and must not come again.
    rig.at(city(0, 0, 0, 300, DAY.addDays(1)));
    rig.at(early.add_us(300000));
    EXPECT_EQ(rig.take(), QStringList({"clip midnight 2025-06-11T00:00:00+03:00", "clip early " + early.iso()}));
    rig.at(fajr.add_us(300000));
    EXPECT_EQ(rig.take(), QStringList{"prayer fajr " + fajr.iso()});
}

TEST(SchedulerClips, DueTimeInTheSkippedHourComesDueAtItsInstant) {
    // Berlin skips 02:00-03:00 on 30 March: a Fajr entered as 02:30 keeps the winter offset and
    // names 01:30 UTC, which the clock shows as 03:30.
    const QTimeZone berlin("Europe/Berlin");
    const QDate change(2025, 3, 30);
    Rig rig(DateTime::from_wall(change, QTime(1, 0), berlin), berlin, "Europe/Berlin", 52.52, 13.405);
    // The date has to be given, because manual() would otherwise use DAY, and a manual day for
    // another date is ignored.
    rig.manual({"02:30", "06:50", "13:20", "16:50", "19:40", "21:10"}, change);
    rig.clips = {prayer_clip("before-fajr", "before_prayer", "fajr", 10)};
    rig.scheduler->set_transition(true, 5);
    rig.scheduler->start();
    // 01:59:59 and 03:00:01 are two seconds apart that night. The clip stands at 02:20+01:00,
    // which the clock shows as 03:20, so its transition opens at 03:15. Fajr's transition opens at
    // 03:25 and the prayer comes at 03:30; the tick at 03:30:30 checks that it is not repeated.
    for (const QTime& t : {QTime(1, 59, 59), QTime(3, 0, 1), QTime(3, 15, 1), QTime(3, 20, 1), QTime(3, 25, 1),
                           QTime(3, 30, 1), QTime(3, 30, 30)}) {
        // Going through the instant gives a moment as a running clock would show it, with the
        // summer offset after the change, while the due times in the log keep their +01:00.
        rig.at(DateTime::from_instant_us(DateTime::from_wall(change, t, berlin).instant_us(), berlin));
    }
    EXPECT_EQ(rig.take(), lines({"transition fixed before-fajr 2025-03-30T02:20:00+01:00",
                                 "clip before-fajr 2025-03-30T02:20:00+01:00",
                                 "transition prayer fajr 2025-03-30T02:30:00+01:00",
                                 "prayer fajr 2025-03-30T02:30:00+01:00"}));
}

// ---- Daily rotation ----------------------------------------------------------------------------

TEST(SchedulerRotation, ComesDueAtTheFirstTickAfterItsTimeUntilStamped) {
    Rig rig(city(10, 0));
    rig.daily.enabled = true;
    rig.daily.refresh_mode = QStringLiteral("clock");
    rig.daily.refresh_time = QStringLiteral("03:00");
    rig.scheduler->start();
    // Seven hours after 03:00 the rotation is still asked for, since it has no window of 60
    // seconds as a prayer has. This second tick adds no line, because the day is already on record
    // in the running scheduler.
    rig.at(city(10, 0, 1));
    EXPECT_EQ(rig.take(), lines({"rotation 2025-06-10"}));
    rig.build();  // a restart before the programme was generated asks again
    rig.scheduler->start();
    EXPECT_EQ(rig.take(), lines({"rotation 2025-06-10"}));
    // The stamp is set by whoever generates the programme and not by the scheduler when it asks.
    // Without it a restart asks again, as above; with it the day is settled.
    rig.daily.last_generated_on = QStringLiteral("2025-06-10");
    rig.build();
    rig.scheduler->start();
    EXPECT_TRUE(rig.take().isEmpty());
    // The stamp is cleared first, so that the manual generation mode alone accounts for the
    // silence.
    rig.daily.last_generated_on.clear();
    rig.daily.generation_mode = QStringLiteral("manual");
    rig.build();
    rig.scheduler->start();
    EXPECT_TRUE(rig.take().isEmpty());
}

TEST(SchedulerRotation, SmartModeWaitsForTheQuietGuard) {
    Rig rig(city(12, 50));
    rig.manual(SIX);
    rig.daily.enabled = true;
    rig.daily.refresh_mode = QStringLiteral("smart");
    // The window is open from the first tick, so the guard alone can hold the rotation back: Dhuhr
    // is ten minutes ahead. At 13:14:59 the prayer is 899 seconds past and still too near, while
    // at 13:15 it is exactly 900 seconds away, which counts as quiet.
    rig.daily.smart_window_start = QStringLiteral("12:50");
    rig.scheduler->start();
    rig.at(city(13, 0, 1));
    rig.at(city(13, 14, 59));
    EXPECT_EQ(rig.take(), lines({"prayer dhuhr 2025-06-10T13:00:00+03:00"}));
    rig.at(city(13, 15));
    EXPECT_EQ(rig.take(), lines({"rotation 2025-06-10"}));
}

TEST(SchedulerRotation, QuietGuardCountsPrayersAndEnabledClips) {
    struct Case {
        const char* name;
        DateTime now;
        std::vector<ScheduledClip> clips;
        bool safe;
    };
    ScheduledClip soon_disabled = clock_clip("soon", "10:01");
    soon_disabled.enabled = false;
    ScheduledClip other_profile = clock_clip("later", "10:10");
    other_profile.profile = QStringLiteral("some-occasion");
    // The guard looks 900 seconds back and ahead; exactly 900 is far enough and 899 is not.
    // Sunrise counts here although it is never announced, and so does an enabled clip whose
    // profile does not play today. In the last case Dhuhr at 13:00 less 175 minutes puts the clip
    // at 10:05, five minutes from the present.
    const Case cases[] = {
        {"a prayer 899 s ahead", city(12, 45, 1), {}, false},
        {"a prayer ten minutes past", city(13, 10), {}, false},
        {"the nearest prayer exactly 900 s away", city(12, 45), {}, true},
        {"only sunrise near", city(5, 40), {}, false},
        {"nothing near", city(10, 0), {}, true},
        {"a disabled clip within a minute", city(10, 0), {soon_disabled}, true},
        {"an enabled clip ten minutes ahead, any profile", city(10, 0), {other_profile}, false},
        {"a prayer clip near", city(10, 0), {prayer_clip("talk", "before_prayer", "dhuhr", 175)}, false},
    };
    for (const Case& c : cases) {
        Rig rig(c.now);
        rig.manual(SIX);
        rig.clips = c.clips;
        // refresh() loads the day's times without a tick. The guard is then asked directly, with
        // both clocks, because prayers are measured on the city's and clock clips on the
        // computer's.
        rig.scheduler->refresh();
        EXPECT_EQ(rig.scheduler->_smart_generation_safe(rig.scheduler->now(), rig.scheduler->computer_now()), c.safe)
            << c.name;
    }
}

TEST(SchedulerRotation, QuietGuardCountsOnTheWallClockAcrossTheSpringChange) {
    // Berlin moves from 02:00 to 03:00 on 30 March: from 01:55 to a prayer at 03:05 the clock
    // counts 70 minutes, though only ten pass.
    const QTimeZone berlin("Europe/Berlin");
    const QDate change(2025, 3, 30);
    Rig rig(DateTime::from_wall(change, QTime(1, 55), berlin), berlin, "Europe/Berlin", 52.52, 13.405);
    rig.manual({"03:05", "06:50", "13:20", "16:50", "19:40", "21:10"}, change);
    rig.scheduler->refresh();
    // 70 minutes on the wall clock are more than 900 seconds, so the moment counts as quiet.
    // Measured by elapsed time, the ten minutes would give the opposite answer.
    EXPECT_TRUE(rig.scheduler->_smart_generation_safe(rig.scheduler->now(), rig.scheduler->computer_now()));
}

TEST(SchedulerRotation, NightRemembranceRotationComesBeforeTheNightReminder) {
    Rig rig(city(21, 0));
    rig.manual(SIX);
    rig.night_after_isha(30);
    rig.scheduler->start();
    // Isha at 21:15 plus 30 minutes puts both events at 21:45, so a single tick brings them and
    // their order in the log is what is being tested.
    rig.at(city(21, 45, 5));
    EXPECT_EQ(rig.take(), lines({"rotation 2025-06-10", "night 2025-06-10T21:45:00+03:00"}));
}

TEST(SchedulerRotation, AfterIshaAcrossMidnightComesDueOnTheNewDate) {
    Rig rig(city(23, 0));
    QStringList late = SIX;
    late[5] = QStringLiteral("23:50");
    rig.manual(late);
    rig.night_after_isha(30);
    rig.scheduler->start();
    rig.at(city(23, 50, 1));
    // Isha at 23:50 plus 30 minutes is 00:20 on the 11th, and the rotation is announced for that
    // date although it is counted from the Isha of the 10th. The tick half a minute later has to
    // repeat neither event.
    rig.at(city(0, 20, 5, 0, DAY.addDays(1)));
    rig.at(city(0, 20, 35, 0, DAY.addDays(1)));
    EXPECT_EQ(rig.take(), lines({"prayer isha 2025-06-10T23:50:00+03:00", "rotation 2025-06-11",
                                 "night 2025-06-11T00:20:00+03:00"}));
}

// ---- Reminders and countdown ----------------------------------------------------------------

TEST(SchedulerReminders, EveningAndMorningWindows) {
    struct Case {
        const char* name;
        DateTime start;
        QStringList expected;
    };
    // The evening reminder can come from 30 minutes before Maghrib at 19:45 until just before
    // Maghrib itself. Its signal names the start of that stretch, 19:15, even when the first tick
    // is at 19:35. The morning reminder starts at sunrise and is already closed a minute later.
    const Case cases[] = {
        {"ten minutes before Maghrib", city(19, 35), lines({"evening 2025-06-10T19:15:00+03:00"})},
        {"at Maghrib itself", city(19, 45), {}},
        {"the lead's first second", city(19, 15), lines({"evening 2025-06-10T19:15:00+03:00"})},
        {"at sunrise", city(5, 30, 30), lines({"morning 2025-06-10T05:30:00+03:00"})},
        {"a minute after sunrise", city(5, 31), {}},
    };
    for (const Case& c : cases) {
        Rig rig(c.start);
        rig.manual(SIX);
        // Both reminders are switched on in each case, so one that comes at the wrong time of day
        // would show in the log too.
        rig.daily.evening_folder = QStringLiteral("/audio/evening");
        rig.daily.morning_folder = QStringLiteral("__BUILTIN_SPECIAL__");
        rig.scheduler->start();
        rig.at(c.start.add_seconds(1));
        const QStringList log = rig.take();
        EXPECT_EQ(only(log, "evening") + only(log, "morning"), c.expected) << c.name;
    }
    // Stamped today, or switched off by an empty folder: nothing.
    Rig stamped(city(19, 35));
    stamped.manual(SIX);
    stamped.daily.evening_folder = QStringLiteral("/audio/evening");
    stamped.daily.last_evening_on = QStringLiteral("2025-06-10");
    stamped.scheduler->start();
    Rig off(city(19, 35));
    off.manual(SIX);
    off.scheduler->start();
    EXPECT_TRUE(stamped.take().isEmpty());
    EXPECT_TRUE(off.take().isEmpty());
}

TEST(SchedulerReminders, NightTimeSettingOnTheComputersClock) {
    struct Case {
        const char* setting;
        QTime due;
    };
    // "7:5" is read as 07:05. A text with seconds, an empty one and an hour of 25 all fall back to
    // midnight instead of leaving the reminder without a time.
    const Case cases[] = {{"21:30", QTime(21, 30)}, {"7:5", QTime(7, 5)}, {"21:30:00", QTime(0, 0)},
                          {"", QTime(0, 0)},        {"25:00", QTime(0, 0)}};
    // Dubai is an hour ahead of Riyadh, so a night time placed on the city's clock would be an
    // hour off and miss these ticks.
    const QTimeZone dubai("Asia/Dubai");
    for (const Case& c : cases) {
        const DateTime due = DateTime::from_wall(DAY, c.due, dubai);
        Rig rig(due.add_seconds(20), dubai);
        rig.daily.night_folder = QStringLiteral("__BUILTIN_SPECIAL__");
        rig.daily.night_time = QString::fromUtf8(c.setting);
        rig.scheduler->start();
        // Still in the same minute as the first tick, so a second line here would mean that the
        // reminder was not recorded.
        rig.at(due.add_seconds(40));
        EXPECT_EQ(only(rig.take(), "night"), QStringList{"night " + due.iso()}) << c.setting;
    }
}

TEST(SchedulerCountdown, WholeSecondsToTheNextPrayerStillToCome) {
    Rig rig(city(12, 59, 0, 100));
    rig.manual(SIX);
    QSignalSpy countdown(rig.scheduler.get(), &PrayerScheduler::countdown_changed);
    rig.scheduler->start();
    // Each tick emits one countdown: index 0 below belongs to the tick inside start(), and each
    // at() adds the next.
    ASSERT_EQ(countdown.count(), 1);
    EXPECT_EQ(countdown[0][0].toString(), QStringLiteral("dhuhr"));
    EXPECT_EQ(countdown[0][1].value<DateTime>(), city(13, 0));
    // 59.9 seconds remain and 59 is told, as the fraction is dropped and not rounded.
    EXPECT_EQ(countdown[0][2].toLongLong(), 59);
    rig.at(city(13, 0));  // at the prayer itself the next one is Asr
    EXPECT_EQ(countdown[1][0].toString(), QStringLiteral("asr"));
    EXPECT_EQ(countdown[1][2].toLongLong(), 3 * 3600 + 1800);
    rig.at(city(21, 20));  // after Isha: tomorrow's Fajr
    EXPECT_EQ(countdown[2][0].toString(), QStringLiteral("fajr"));
    EXPECT_EQ(countdown[2][1].value<DateTime>(), rig.scheduler->tomorrow->times.at("fajr"));
    // A time already past never stands: the countdown names the next one still to come.
    rig.scheduler->tomorrow->times["fajr"] = city(21, 0);
    // The line above moves tomorrow's Fajr to 21:00 today, already behind the present. The
    // countdown has to pass over it to Dhuhr and may not show a negative or a zero rest.
    rig.at(city(21, 21));
    EXPECT_EQ(countdown[3][0].toString(), QStringLiteral("dhuhr"));
    EXPECT_EQ(countdown[3][1].value<DateTime>(), rig.scheduler->tomorrow->times.at("dhuhr"));
    EXPECT_GT(countdown[3][2].toLongLong(), 0);
}

// ---- Once per day, nested runs and failures --------------------------------------------------

TEST(SchedulerOnce, NestedAndRepeatedRunsEmitEveryEventOnce) {
    Rig rig(city(12, 59, 59, 500));
    rig.manual(SIX);
    rig.clips = {clock_clip("news", "13:00")};
    rig.daily.evening_folder = QStringLiteral("/audio/evening");
    PrayerScheduler& s = *rig.scheduler;
    // Handlers that call back into the scheduler in the middle of its run.
    QObject::connect(&s, &PrayerScheduler::prayer_due, [&] {
        // Ticks again and replaces the manual day, which refreshes, while the outer run is still
        // emitting. This ends only because a prayer is recorded before its signal goes out;
        // recorded afterwards, the inner tick would announce it again without end. The rig's log
        // handlers were connected first, so the line is written before the nested run begins.
        rig.clock.advance_us(100000);
        s.tick();
        s.set_manual_schedule(s.manual_schedule);
    });
    QObject::connect(&s, &PrayerScheduler::fixed_clip_due, [&] {
        // push_back may move the vector's storage in the middle of the scheduler's walk, so the
        // walk cannot keep a reference to a clip across the signal. The nested tick announces
        // "appended", whose own signal adds another clip of that id; the shared id keeps that one
        // silent and ends the chain.
        rig.clips.push_back(clock_clip("appended", "13:00"));
        s.tick();
    });
    s.start();
    rig.at(city(13, 0, 0, 200));
    rig.at(city(13, 0, 0, 700));
    // Inside the evening reminder's stretch, which opened at 19:15 and ends with Maghrib at 19:45.
    // The second tick in that stretch has to stay silent.
    rig.at(city(19, 30));
    rig.at(city(19, 30, 0, 600));
    EXPECT_EQ(rig.take(), lines({"prayer dhuhr 2025-06-10T13:00:00+03:00", "clip news 2025-06-10T13:00:00+03:00",
                                 "clip appended 2025-06-10T13:00:00+03:00", "evening 2025-06-10T19:15:00+03:00"}));
}

TEST(SchedulerOnce, HandlerThatReplacesTheClipsEndsTheWalkSafely) {
    Rig rig(city(8, 59));
    rig.clips = {clock_clip("first", "09:00"), clock_clip("second", "09:00"), clock_clip("third", "09:00")};
    std::vector<ScheduledClip> other{clock_clip("other", "10:00")};
    QObject::connect(rig.scheduler.get(), &PrayerScheduler::fixed_clip_due, [&](const ScheduledClip& clip) {
        // Removes "second" while "first" is being announced, so "third" moves into its place. The
        // walk has to pass over the removed clip and still reach "third" in the same tick, since
        // the next tick is an hour later.
        if (clip.id == QLatin1String("first")) rig.clips.erase(rig.clips.begin() + 1);
        // Replaces the whole list during the last signal. The walk has to end there without
        // touching the old list again, and from the next tick on just `other` is watched.
        if (clip.id == QLatin1String("third")) rig.scheduler->set_fixed_clips(other);
    });
    rig.scheduler->start();
    rig.at(city(9, 0, 1));
    rig.at(city(10, 0, 1));
    EXPECT_EQ(rig.take(), lines({"clip first 2025-06-10T09:00:00+03:00", "clip third 2025-06-10T09:00:00+03:00",
                                 "clip other 2025-06-10T10:00:00+03:00"}));
}

TEST(SchedulerFailures, FailingRefreshIsReportedAndTheTimerKeepsRunning) {
    Rig rig(city(23, 59, 58));
    rig.manual(SIX);
    PrayerScheduler& s = *rig.scheduler;
    QSignalSpy failures(&s, &PrayerScheduler::tick_failed);
    QSignalSpy times(&s, &PrayerScheduler::times_changed);
    s.start();
    // An unknown zone makes the city's clock throw, and with it the tick that should take over the
    // new day.
    rig.location.timezone = QStringLiteral("Nowhere/Atlantis");
    rig.clock.set(city(0, 0, 5, 0, DAY.addDays(1)));
    // Several runs of the timer, each failing in the same way: called as the timer calls
    // them, so the count does not hang on how fast the machine is.
    for (int run = 0; run < 3; ++run) EXPECT_NO_THROW(s._on_timeout());
    EXPECT_TRUE(s.timer->isActive());
    // _on_timeout() catches the failure and leaves the timer running. The same failure in a row is
    // reported once, so a fault that lasts does not send a signal every second.
    EXPECT_EQ(failures.count(), 1);
    EXPECT_EQ(times.count(), 1);
    rig.location.timezone = QStringLiteral("Asia/Riyadh");
    // Once the zone is good again, the next run makes up for the change of day that the failing
    // ones could not carry out.
    s._on_timeout();
    EXPECT_EQ(s.today->day, DAY.addDays(1));
    EXPECT_EQ(times.count(), 2);
    EXPECT_EQ(failures.count(), 1);
    // A direct call still reports the failure to its caller.
    rig.location.timezone = QStringLiteral("Nowhere/Atlantis");
    EXPECT_THROW(s.tick(), LookupError);
    s.stop();
}

TEST(SchedulerFailures, DayWithoutSomeTimesReportsThemAndAnnouncesTheOthers) {
    // Far north in midsummer with no high-latitude rule and a 19.5 degree Fajr: no Fajr, the
    // sun never sinks that far, at the city or at the fallback latitude.
    const QTimeZone oslo("Europe/Oslo");
    const QDate midsummer(2025, 6, 21);
    Rig rig(DateTime::from_wall(midsummer, QTime(8, 59, 30), oslo), oslo, "Europe/Oslo", 69.6492, 18.9553);
    rig.config.method = CalculationMethod::EGYPT;
    rig.config.high_latitude_rule = HighLatitudeRule::NONE;
    rig.clips = {clock_clip("news", "09:00"), prayer_clip("talk", "after_prayer", "dhuhr", 0),
                 prayer_clip("early", "before_prayer", "fajr", 10)};
    rig.daily.morning_folder = QStringLiteral("__BUILTIN_SPECIAL__");
    PrayerScheduler& s = *rig.scheduler;
    QSignalSpy failed(&s, &PrayerScheduler::calculation_failed);
    QSignalSpy times(&s, &PrayerScheduler::times_changed);
    QSignalSpy countdown(&s, &PrayerScheduler::countdown_changed);
    EXPECT_NO_THROW(s.start());
    EXPECT_TRUE(s.timer->isActive());
    ASSERT_EQ(failed.count(), 2);  // the Fajr of the day and of the next
    EXPECT_EQ(failed[0][0].toDate(), midsummer);
    EXPECT_EQ(failed[0][1].toString(), QStringLiteral("The fajr time cannot be calculated on 2025-06-21 at this latitude"));
    EXPECT_EQ(failed[1][0].toDate(), midsummer.addDays(1));
    ASSERT_TRUE(s.today);
    // A time that cannot be calculated is left out of the map and not filled with a substitute, so
    // a reader has to check that the key exists before using at().
    EXPECT_EQ(s.today->times.size(), 5u);
    EXPECT_FALSE(s.today->times.count("fajr"));
    // A day with a missing time is still a day with times: it is announced once, in addition to
    // the reports of what is missing.
    EXPECT_EQ(times.count(), 1);
    const DateTime dhuhr = s.today->times.at("dhuhr");
    ASSERT_EQ(countdown.last()[0].toString(), QStringLiteral("dhuhr"));
    rig.at(DateTime::from_wall(midsummer, QTime(9, 0, 5), oslo));
    // "talk" has an offset of 0, so it falls due at the same instant as Dhuhr and comes after the
    // prayer in the log. The clip counted from the missing Fajr has no moment and stays silent.
    rig.at(dhuhr.add_us(300000));
    EXPECT_EQ(rig.take(), QStringList({"clip news 2025-06-21T09:00:00+02:00", "prayer dhuhr " + dhuhr.iso(),
                                       "clip talk " + dhuhr.iso()}));
    EXPECT_EQ(failed.count(), 2);  // the tick does not retry the day every second
    // Late at night the countdown goes past the missing Fajr to the next day's Dhuhr.
    rig.at(DateTime::from_wall(midsummer, QTime(23, 59, 59, 500), oslo));
    EXPECT_NE(countdown.last()[0].toString(), QStringLiteral("fajr"));
    // The day has changed, and the new day has no Fajr either, as the second report above showed.
    // So in the early hours the next prayer to name is Dhuhr.
    rig.at(DateTime::from_wall(midsummer.addDays(1), QTime(3, 0, 0, 500), oslo));
    EXPECT_EQ(countdown.last()[0].toString(), QStringLiteral("dhuhr"));
    EXPECT_TRUE(only(rig.take(), "prayer fajr").isEmpty());
}

// ---- A long run ---------------------------------------------------------------------------

namespace {

// A row of the tables below: where the city lies, how its times are calculated and which zone the
// computer is in. The two zones differ in some rows, to show events that follow the wrong clock.
struct LongRunCity {
    const char* name;
    const char* zone;
    double latitude;
    double longitude;
    CalculationMethod method;
    HighLatitudeRule rule;
    const char* computer_zone;
};

using DatedCounts = std::map<std::pair<QDate, QString>, int>;

// Drives one scheduler as its timer does: ticks a second apart, at a phase within the second
// drawn anew for every window, the last tick before each window that may open and the first
// inside it (between windows nothing can fall due, so the clock jumps). Every event is
// counted under the day it belongs to, and its tick is held against the moment it fell due.
struct LongRun {
    Rig rig;
    QTimeZone city_zone;
    QTimeZone computer_zone;
    // Reads rig.location and rig.config, so it has to be declared after `rig`. It also sees the
    // method and rule that the constructor sets later, since it follows those records as the
    // scheduler's own calculator does.
    PrayerCalculator reference;  // the calculated times, independent of the scheduler's own
    // Filled on demand by times_of(). An empty value records that the day gave no times, so the
    // calculation is not tried a second time.
    std::map<QDate, std::optional<ZizareVurud>> calculated;
    std::set<QDate> days_with_times;
    std::set<QDate> days_not_calculable;  // days with a time the sun does not give
    DatedCounts prayers;      // (day of the times, key)
    std::map<std::pair<QString, std::int64_t>, int> prayers_at;  // (key, instant): two days may share one
    DatedCounts transitions;  // (day of the times or due date, token)
    DatedCounts clips;        // (date of the due time, id)
    DatedCounts reminders;    // (day, kind)
    std::map<QDate, int> rotations;
    // Notes are collected instead of failing on the spot, so one run can report how many there
    // were and show the first few.
    QStringList mistimed;  // events announced early, a second late or not at a calculated time
    // Events due before this instant are not judged for lateness, because something already open
    // at the start is bound to be announced late. The constructor sets it to one second after the
    // start.
    std::int64_t judged_from_us = 0;
    int failed_days = 0;
    int ticks = 0;
    std::optional<std::pair<QString, DateTime>> told;  // what the countdown of the last tick named
    QStringList countdown_errors;
    // Shared by set_transition(), coming_windows() and the judging of transitions, so the run
    // makes its ticks where the scheduler really opens a transition.
    static constexpr int LEAD_MINUTES = 3;

    LongRun(const LongRunCity& c, const DateTime& start)
        : rig(start, QTimeZone(c.computer_zone), c.zone, c.latitude, c.longitude), city_zone(c.zone),
          computer_zone(c.computer_zone), reference(rig.location, rig.config), judged_from_us(start.instant_us() + US_PER_SECOND) {
        rig.config.method = c.method;
        rig.config.high_latitude_rule = c.rule;
        ScheduledClip friday = clock_clip("friday-news", "08:00");
        friday.profile = QStringLiteral("friday");
        // The long offsets carry due times onto a neighbouring date: 150 minutes after an Isha at
        // 22:00 is 00:30 of the next day. The clip at midnight and the friday profile add the
        // change of date and of weekday.
        rig.clips = {clock_clip("news", "08:00"),
                     clock_clip("midnight", "00:00"),
                     friday,
                     prayer_clip("after-isha", "after_prayer", "isha", 150),
                     prayer_clip("before-fajr", "before_prayer", "fajr", 120),
                     prayer_clip("sunrise-talk", "after_prayer", "sunrise", 20)};
        rig.daily.enabled = true;
        // In the clock mode the rotation does not wait for a quiet moment, so its due time is
        // known exactly: 03:00 on the computer's clock. The handler below judges it by that.
        rig.daily.refresh_mode = QStringLiteral("clock");
        rig.daily.refresh_time = QStringLiteral("03:00");
        rig.daily.morning_folder = QStringLiteral("__BUILTIN_SPECIAL__");
        rig.daily.evening_folder = QStringLiteral("__BUILTIN_SPECIAL__");
        PrayerScheduler* s = rig.scheduler.get();
        s->set_transition(true, LEAD_MINUTES);
        QObject::connect(s, &PrayerScheduler::times_changed, [this](const ZizareVurud& t) { days_with_times.insert(t.day); });
        QObject::connect(s, &PrayerScheduler::calculation_failed, [this] { ++failed_days; });
        QObject::connect(s, &PrayerScheduler::countdown_changed,
                         [this](const QString& key, const DateTime& when, qint64) { told = std::pair{key, when}; });
        QObject::connect(s, &PrayerScheduler::prayer_due, [this](const QString& key, const DateTime& when) {
            ++prayers[{day_of(key, when), key}];
            ++prayers_at[{key, when.instant_us()}];
            judge("prayer " + key, when);
        });
        QObject::connect(s, &PrayerScheduler::transition_due, [this](const QString& kind, const QVariant& subject,
                                                                     const DateTime& when) {
            if (kind == QLatin1String("prayer")) {
                ++transitions[{day_of(subject.toString(), when), "prayer:" + subject.toString()}];
            } else {
                // A clip is counted under the date of its due time, as the clip handler does too,
                // so the two counts can be compared day by day.
                ++transitions[{when.date(), "fixed:" + subject.value<ScheduledClip>().id}];
            }
            // What is judged is the opening of the transition, which lies the lead ahead of the
            // moment the signal carries.
            judge("transition " + kind, when.add_minutes(-LEAD_MINUTES));
        });
        QObject::connect(s, &PrayerScheduler::fixed_clip_due, [this](const ScheduledClip& clip, const DateTime& when) {
            ++clips[{when.date(), clip.id}];
            judge("clip " + clip.id, when);
        });
        // The daily-programme handlers stamp what they did, as the window does.
        QObject::connect(s, &PrayerScheduler::daily_rotation_due, [this](const QDate& day) {
            ++rotations[day];
            rig.daily.last_generated_on = day.toString(Qt::ISODate);
            judge("rotation", DateTime::from_wall(day, QTime(3, 0), computer_zone));
        });
        QObject::connect(s, &PrayerScheduler::morning_reminder_due, [this](const DateTime& when) {
            ++reminders[{when.date(), "morning"}];
            rig.daily.last_morning_on = when.date().toString(Qt::ISODate);
            judge("morning", when);
        });
        QObject::connect(s, &PrayerScheduler::evening_reminder_due, [this](const DateTime& when) {
            // Counted under the day of the Maghrib but stamped with the reminder's own date. The
            // two differ when a Maghrib shortly after midnight has its reminder on the evening
            // before.
            ++reminders[{evening_day_of(when), "evening"}];
            rig.daily.last_evening_on = when.date().toString(Qt::ISODate);
            judge("evening", when);
        });
    }

    // Calculates a day once and keeps the result. A day with some missing times is stored with the
    // rest and noted in days_not_calculable; a ValueError leaves it empty. The returned reference
    // stays valid while further days are added, because std::map does not move its entries.
    const std::optional<ZizareVurud>& times_of(const QDate& day) {
        auto it = calculated.find(day);
        if (it == calculated.end()) {
            std::optional<ZizareVurud> times;
            QStringList not_calculable;
            try {
                times = reference.calculate_what_exists(day, not_calculable);
            } catch (const ValueError&) {
            }
            if (!not_calculable.isEmpty()) days_not_calculable.insert(day);
            it = calculated.emplace(day, std::move(times)).first;
        }
        return it->second;
    }

    // The day whose calculated time of `key` is `when`: its own date, or a neighbour for a time
    // across midnight. An invalid date (and a note) when none calculated it.
    QDate day_of(const QString& key, const DateTime& when) {
        // The event's own date is tried first, then the day before and the day after. Comparing
        // the ISO text asks for the same wall time and offset, which is stricter than the same
        // instant.
        for (const QDate& day : {when.date(), when.date().addDays(-1), when.date().addDays(1)}) {
            const auto& times = times_of(day);
            if (times && times->times.count(key) && times->times.at(key).iso() == when.iso()) return day;
        }
        // The event is then counted under the invalid date, outside the days that are checked, and
        // this note is what makes the test fail.
        mistimed << key + " at " + when.iso() + " is no calculated time";
        return {};
    }

    // The day whose Maghrib the evening reminder at `when` leads up to: far north the next one.
    QDate evening_day_of(const DateTime& when) {
        // The reminder's moment is compared with the Maghrib less the lead. With a lead of 30
        // minutes, a Maghrib at 00:10 has its reminder at 23:40 and is found under the next date.
        for (const QDate& day : {when.date(), when.date().addDays(1)}) {
            const auto& times = times_of(day);
            if (times && times->times.count("maghrib") &&
                times->times.at("maghrib").add_minutes(-rig.daily.evening_lead_minutes) == when) {
                return day;
            }
        }
        mistimed << "evening reminder at " + when.iso() + " leads to no calculated Maghrib";
        return {};
    }

    // An event is announced at the first tick at or after its moment: never before it, never a
    // whole second after it.
    void judge(const QString& what, const DateTime& due) {
        const std::int64_t due_us = due.instant_us();
        if (due_us < judged_from_us) return;  // due before the run began
        // The clock still stands at the tick that sent the signal, so this is the delay of that
        // tick. With ticks a second apart it lies between 0 and 999,999 us; a larger value means
        // that an earlier tick inside the window let the event pass.
        const std::int64_t late_us = rig.clock.now().instant_us() - due_us;
        if (late_us < 0 || late_us >= US_PER_SECOND) {
            mistimed << QStringLiteral("%1 due %2 announced %3 us late").arg(what, due.iso()).arg(late_us);
        }
    }

    // The calculated obligatory prayer that fires next after the present, from the days around
    // it; nothing when none of them holds one still to come.
    std::optional<std::pair<QString, DateTime>> next_calculated() {
        const DateTime city_now = rig.scheduler->now();
        std::optional<std::pair<QString, DateTime>> next;
        // Yesterday and tomorrow are looked at as well, because far north a time can stand on the
        // other side of midnight from the day it belongs to.
        for (int shift = -1; shift <= 1; ++shift) {
            const auto& times = times_of(city_now.date().addDays(shift));
            if (!times) continue;
            // In the day's order: of two prayers at one moment the countdown names the first.
            for (const QString& key : OBLIGATORY_PRAYERS) {
                const auto found = times->times.find(key);
                if (found == times->times.end()) continue;
                const DateTime& when = found->second;
                // A prayer at this very instant no longer counts as coming, which matches the
                // countdown. The strict comparison between candidates keeps the first key when two
                // share a moment.
                if (when.instant_us() > city_now.instant_us() && (!next || when.instant_us() < next->second.instant_us())) {
                    next = std::pair{key, when};
                }
            }
        }
        return next;
    }

    // Compares key and instant after each tick. run() clears `told` before the tick, so a tick
    // that sent no countdown is noted as an error and does not pass on an old value. With no
    // calculated prayer ahead there is nothing to compare.
    void check_countdown() {
        const auto expected = next_calculated();
        if (!expected) return;
        const bool same = told && told->first == expected->first && told->second.instant_us() == expected->second.instant_us();
        if (same) return;
        countdown_errors << QStringLiteral("at %1 told %2 %3, next is %4 %5")
                                .arg(rig.clock.now().iso(), told ? told->first : QStringLiteral("nothing"),
                                     told ? told->second.iso() : QString(), expected->first, expected->second.iso());
    }

    // The instants at which a window may open around the present.
    std::vector<std::int64_t> coming_windows() {
        // The list may hold past moments and duplicates; run() picks the earliest one after its
        // last tick. A kind of event left out here would be jumped over by the clock, so a new
        // event in the scheduler needs its opening added.
        std::vector<std::int64_t> list;
        const auto add = [&](const DateTime& opens) { list.push_back(opens.instant_us()); };
        const DateTime city_now = rig.scheduler->now();
        const DateTime computer = rig.clock.now();
        for (int shift = -1; shift <= 1; ++shift) {
            if (const auto& times = times_of(city_now.date().addDays(shift))) {
                for (const auto& [key, when] : times->times) {
                    add(when);
                    add(when.add_minutes(-LEAD_MINUTES));
                    add(when.add_minutes(-30));  // the evening reminder's lead
                }
                for (const ScheduledClip& clip : rig.clips) {
                    // Clock clips do not depend on the city's day. They are placed further down,
                    // on the computer's dates, which can differ from the city's.
                    if (clip.schedule_mode == QLatin1String("clock")) continue;
                    const auto when = scheduled_clip_when(clip, *times, computer);
                    if (!when) continue;  // counted from a time the day has none for
                    add(*when);
                    add(when->add_minutes(-LEAD_MINUTES));
                }
            }
            const QDate computer_day = computer.date().addDays(shift);
            for (const ScheduledClip& clip : rig.clips) {
                if (clip.schedule_mode != QLatin1String("clock")) continue;
                // The optional is used unchecked because the clock clips of this run have readable
                // times. A clip added in the constructor has to keep to that.
                const DateTime when = DateTime::from_wall(computer_day, *clock_time_of(clip.time), computer_zone);
                add(when);
                add(when.add_minutes(-LEAD_MINUTES));
            }
            add(DateTime::from_wall(computer_day, QTime(3, 0), computer_zone));
            // No event is tied to the city's midnight itself, but the scheduler changes its day
            // there, so the run has to tick across it too.
            add(DateTime::from_wall(city_now.date().addDays(shift), QTime(0, 0), city_zone));
        }
        return list;
    }

    void run(const DateTime& end) {
        // The seed is fixed so that a failing run can be repeated with the same ticks.
        std::mt19937 random(20260803);
        std::uniform_int_distribution<std::int64_t> phase(0, US_PER_SECOND - 1);
        rig.scheduler->start();
        std::int64_t last = rig.clock.now().instant_us();
        const std::int64_t end_us = end.instant_us();
        while (last < end_us) {
            // Without an opening before the end, the clock goes straight to the end of the run.
            std::int64_t next = end_us;
            for (const std::int64_t candidate : coming_windows()) {
                if (candidate > last && candidate < next) next = candidate;
            }
            // Places the ticks so that one falls before the opening and one at or after it. With a
            // phase of 400,000 us they come 0.6 s before and 0.4 s after; with a phase of 0 they
            // come a full second before and exactly at the opening.
            std::int64_t t = next - US_PER_SECOND + phase(random);
            if (t <= last) t = last + US_PER_SECOND;  // the ticks around the window before go on
            // The loop stops less than a second past the opening, so the last tick is at or after
            // `next`. `last` has then passed this opening, and each round of the outer loop moves
            // on to a later one.
            for (; t < next + US_PER_SECOND; t += US_PER_SECOND) {
                rig.clock.set(DateTime::from_instant_us(t, computer_zone));
                told.reset();
                rig.scheduler->tick();
                check_countdown();
                last = t;
                ++ticks;
            }
        }
    }
};

// Looks the key up with find(), so asking about a day without events does not add an entry to the
// counts.
int count_of(const DatedCounts& counts, const QDate& day, const QString& key) {
    const auto it = counts.find({day, key});
    return it == counts.end() ? 0 : it->second;
}

}  // namespace

TEST(SchedulerLongRun, EveryEventOnceAndOnTimeOverFourHundredDays) {
    const LongRunCity cities[] = {
        {"London, daylight saving", "Europe/London", 51.5074, -0.1278, CalculationMethod::MWL,
         HighLatitudeRule::ANGLE_BASED, "Europe/London"},
        {"Tromso, no high-latitude rule, Ishas past midnight", "Europe/Oslo", 69.6492, 18.9553,
         CalculationMethod::EGYPT, HighLatitudeRule::NONE, "Europe/Oslo"},
        {"Riyadh on a New York computer", "Asia/Riyadh", 24.7136, 46.6753, CalculationMethod::UMM_AL_QURA,
         HighLatitudeRule::ANGLE_BASED, "America/New_York"},
    };
    const QDate first(2025, 1, 1);
    const int span = 400;
    for (const LongRunCity& c : cities) {
        SCOPED_TRACE(c.name);
        LongRun run(c, DateTime::from_wall(first, QTime(0, 0, 30), QTimeZone(c.zone)));
        run.run(DateTime::from_wall(first.addDays(span), QTime(0, 0), QTimeZone(c.zone)));
        EXPECT_TRUE(run.mistimed.isEmpty()) << run.mistimed.size() << " mistimed, the first: "
                                            << qPrintable(run.mistimed.mid(0, 5).join("; "));
        // Judge the days well inside the run, away from its edges.
        const QDate from = first.addDays(2);
        const QDate to = first.addDays(span - 2);

        int past_midnight = 0;
        for (QDate day = from; day <= to; day = day.addDays(1)) {
            const std::optional<ZizareVurud>& times = run.times_of(day);
            // The scheduler has to have announced a day exactly when the reference could calculate
            // at least part of it.
            EXPECT_EQ(run.days_with_times.count(day) > 0, bool(times)) << qPrintable(day.toString(Qt::ISODate));
            for (const QString& key : OBLIGATORY_PRAYERS) {
                // A prayer the reference has no time for is expected not at all, and its
                // transition neither; an event made up for a missing time would fail here as
                // surely as a lost one.
                const int expected = times && times->times.count(key) ? 1 : 0;
                EXPECT_EQ(count_of(run.prayers, day, key), expected) << qPrintable(key) << " of " << qPrintable(day.toString(Qt::ISODate));
                EXPECT_EQ(count_of(run.transitions, day, "prayer:" + key), expected)
                    << "transition before " << qPrintable(key) << " of " << qPrintable(day.toString(Qt::ISODate));
                // A Maghrib or Isha earlier than the Fajr of its own day stands in the small
                // hours. Counting them makes sure that the run really meets this case and does not
                // pass for lack of it.
                const bool evening = key == QLatin1String("maghrib") || key == QLatin1String("isha");
                if (expected && evening && times->times.count("fajr") && times->times.at(key) < times->times.at("fajr")) {
                    ++past_midnight;
                }
            }
            for (const auto& [kind, key] : {std::pair{"morning", "sunrise"}, std::pair{"evening", "maghrib"}}) {
                EXPECT_EQ(count_of(run.reminders, day, kind), times && times->times.count(key) ? 1 : 0)
                    << kind << " on " << qPrintable(day.toString(Qt::ISODate));
            }
            // Computer dates: the clock clips by profile and the rotation.
            const bool friday = day.dayOfWeek() == 5;
            // The clips of the general programme rest on Fridays and the friday clip plays on no
            // other day, so each date has its own expected set, taken from the computer's
            // calendar.
            for (const auto& [id, expected] : {std::pair{"news", !friday}, std::pair{"midnight", !friday},
                                               std::pair{"friday-news", friday}}) {
                EXPECT_EQ(count_of(run.clips, day, id), expected ? 1 : 0) << id << " on " << qPrintable(day.toString(Qt::ISODate));
            }
            EXPECT_EQ(run.rotations[day], 1) << qPrintable(day.toString(Qt::ISODate));
        }
        if (c.rule == HighLatitudeRule::NONE) {
            EXPECT_GE(past_midnight, 3) << "the Ishas past midnight around midsummer are part of the run";
        }
        // Prayer-relative clips: once on every date that one of their due times falls on and
        // whose computer day runs the general programme, never on another. Every clip that
        // came due had its transition.
        for (const ScheduledClip& clip : run.rig.clips) {
            // The dates on which this clip should come. A set, because two due times of
            // neighbouring days can fall on one date, and the clip plays once per date.
            std::set<QDate> expected;
            if (clip.schedule_mode != QLatin1String("clock")) {
                for (const QDate& day : run.days_with_times) {
                    const auto when = scheduled_clip_when(clip, *run.times_of(day), run.rig.clock.now());
                    // The weekday is judged on the computer's date at that moment, but the event
                    // is counted under the date in the city's zone. With Riyadh on a New York
                    // computer these can be a day apart.
                    if (when && when->to_zone(run.computer_zone).date().dayOfWeek() != 5) expected.insert(when->date());
                }
            }
            for (QDate day = from; day <= to; day = day.addDays(1)) {
                const int fired = count_of(run.clips, day, clip.id);
                if (clip.schedule_mode != QLatin1String("clock")) {
                    EXPECT_EQ(fired, expected.count(day) ? 1 : 0) << qPrintable(clip.id) << " on " << qPrintable(day.toString(Qt::ISODate));
                }
                // Compared with what really fired and not with a calculated number, so it also
                // covers the clock clips: no clip without its transition and no transition without
                // its clip.
                EXPECT_EQ(count_of(run.transitions, day, "fixed:" + clip.id), fired)
                    << "transition before " << qPrintable(clip.id) << " on " << qPrintable(day.toString(Qt::ISODate));
            }
        }
        if (c.rule == HighLatitudeRule::NONE) {
            // Midsummer days there have no Fajr: each is reported, the day's other prayers came.
            EXPECT_GT(run.days_not_calculable.size(), 30u);
            // failed_days counts signals and not distinct days, so a lower bound is all that can
            // be asked.
            EXPECT_GE(run.failed_days, int(run.days_not_calculable.size()));
        } else {
            EXPECT_EQ(run.failed_days, 0);
        }
    }
}

// A calendar year through the edges of the day: prayers past midnight far north (with and
// without a high-latitude rule, on a computer in another zone) and both clock changes. Every
// calculated prayer is announced once, at the first tick at or after it, and the countdown
// always names the prayer that comes next.
TEST(SchedulerLongRun, EveryPrayerOnceAndTheCountdownRightThroughAYearAtTheEdgesOfTheDay) {
    const LongRunCity cities[] = {
        {"Tromso, angle-based rule", "Europe/Oslo", 69.6492, 18.9553, CalculationMethod::MWL,
         HighLatitudeRule::ANGLE_BASED, "Europe/Oslo"},
        {"Tromso, no high-latitude rule", "Europe/Oslo", 69.6492, 18.9553, CalculationMethod::MWL,
         HighLatitudeRule::NONE, "Europe/Oslo"},
        {"Reykjavik on a New York computer", "Atlantic/Reykjavik", 64.1466, -21.9426, CalculationMethod::MWL,
         HighLatitudeRule::ANGLE_BASED, "America/New_York"},
        {"Berlin", "Europe/Berlin", 52.52, 13.405, CalculationMethod::MWL, HighLatitudeRule::ANGLE_BASED,
         "Europe/Berlin"},
        {"New York", "America/New_York", 40.7128, -74.006, CalculationMethod::ISNA, HighLatitudeRule::ANGLE_BASED,
         "America/New_York"},
        {"Casablanca", "Africa/Casablanca", 33.5731, -7.5898, CalculationMethod::MWL, HighLatitudeRule::ANGLE_BASED,
         "Africa/Casablanca"},
        // Far east of its zone's meridian: Fajr falls in the hours that both clock changes touch.
        {"Berlin's zone at 58.4 degrees east", "Europe/Berlin", 52.52, 58.4, CalculationMethod::MWL,
         HighLatitudeRule::ANGLE_BASED, "Europe/Berlin"},
    };
    const QDate first(2026, 1, 1);
    const QDate last(2027, 1, 1);
    for (const LongRunCity& c : cities) {
        SCOPED_TRACE(c.name);
        // The run starts two days before the judged year and ends two days after it, so prayers at
        // both edges have ticks on either side of them.
        LongRun run(c, DateTime::from_wall(first.addDays(-2), QTime(0, 0, 30), QTimeZone(c.zone)));
        run.run(DateTime::from_wall(last.addDays(2), QTime(0, 0), QTimeZone(c.zone)));
        // Counted by instant: where the Isha of one day and that of the next share a minute,
        // one Adhan serves both.
        std::map<std::pair<QString, std::int64_t>, QString> calculated;
        int expected = 0;
        for (QDate day = first; day < last; day = day.addDays(1)) {
            const std::optional<ZizareVurud>& times = run.times_of(day);
            if (!times) continue;
            for (const auto& [key, when] : times->times) {
                // Sunrise is among the calculated times but is not announced, so it may not be
                // counted as missing.
                if (!OBLIGATORY_PRAYERS.contains(key)) continue;
                // Two days whose prayer of the same name shares an instant fall together into one
                // entry here, while `expected` counts both. It serves only the size check and the
                // message.
                calculated[{key, when.instant_us()}] = key + " " + when.iso();
                ++expected;
            }
        }
        int missing = 0;
        int doubled = 0;
        QStringList first_missing;
        for (const auto& [prayer, shown] : calculated) {
            const auto it = run.prayers_at.find(prayer);
            const int fired = it == run.prayers_at.end() ? 0 : it->second;
            if (fired == 0 && first_missing.size() < 5) first_missing << shown;
            // The comparison adds 0 or 1, so this counts the prayers that did not fire; the next
            // line counts those that fired more than once.
            missing += fired == 0;
            doubled += fired > 1;
        }
        // Keeps the zero below from being reached with nothing compared. 365 days of five prayers
        // make 1825, so 1500 leaves room for days that lack some times.
        EXPECT_GT(expected, 1500);
        EXPECT_EQ(missing + doubled + run.mistimed.size() + run.countdown_errors.size(), 0)
            << missing << " missing (" << qPrintable(first_missing.join("; ")) << "), " << doubled << " doubled, "
            << run.mistimed.size() << " mistimed (" << qPrintable(run.mistimed.mid(0, 5).join("; ")) << "), "
            << run.countdown_errors.size() << " countdown errors (" << qPrintable(run.countdown_errors.mid(0, 3).join("; "))
            << ") of " << expected << " prayers";
    }
}

// A Fajr on the second pass of the hour that Berlin's autumn change repeats (the calculation
// places its own readings on the first pass; a time given as an instant may stand on either).
// It comes due at that instant, once, and not an hour early when the wall clock first reads it.
TEST(SchedulerClockChanges, PrayerInTheRepeatedHourFiresAtItsInstantOnce) {
    const QTimeZone berlin("Europe/Berlin");
    const QDate change(2026, 10, 25);
    Rig rig(DateTime::from_wall(change, QTime(0, 30), berlin), berlin, "Europe/Berlin", 52.52, 13.405);
    rig.scheduler->start();
    const DateTime first_pass = DateTime::from_wall(change, QTime(2, 40), berlin);
    // An hour added to the instant gives the same wall time at +01:00 instead of +02:00, which is
    // the second pass.
    const DateTime fajr = DateTime::from_instant_us(first_pass.instant_us() + US_PER_HOUR, berlin);
    ASSERT_EQ(fajr.iso(), QStringLiteral("2026-10-25T02:40:00+01:00"));
    // Written straight into the day's times, since a manual text such as "02:40" has no offset to
    // tell the two passes apart. It has to come after start(), whose refresh would replace it.
    rig.scheduler->today->times["fajr"] = fajr;
    const DateTime countdown_start = first_pass.add_minutes(-1);
    // From 02:39 on the first pass to 02:40 on the second there are 61 minutes of elapsed time. A
    // difference of wall times would give 60 seconds.
    EXPECT_EQ(rig.scheduler->countdown(countdown_start)->remaining_seconds, 3600 + 60);
    QStringList fired;
    // Ticks each second from a minute before the first 02:40 until two minutes after the second,
    // so an announcement an hour early or a repeat would both be caught.
    for (std::int64_t t = countdown_start.instant_us() + 500000; t < fajr.instant_us() + 120 * US_PER_SECOND;
         t += US_PER_SECOND) {
        rig.at(DateTime::from_instant_us(t, berlin));
        // The clock's reading is added to each line, because the due time in the log would look
        // the same if the prayer came on the wrong pass.
        for (const QString& line : only(rig.take(), "prayer")) fired << line + " at " + rig.clock.now().iso();
    }
    EXPECT_EQ(fired, QStringList{"prayer fajr 2026-10-25T02:40:00+01:00 at 2026-10-25T02:40:00.500000+01:00"});
}
