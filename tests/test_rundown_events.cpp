/*
 * Checks how protected events behave: how their windows follow from clip lengths, how overlapping
 * windows are resolved, which event is on air at an instant, which file an audio policy picks and
 * what should sound at a given moment. Clip lengths come from tables or a fixture folder and are
 * passed in as a function, so the expected times can be worked out by hand. The events store their
 * times as texts, which the collision and playback calls read back. Event lists and policies can
 * be changed in place by the calls, so a comparison with the earlier state needs a copy taken
 * first.
 */
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/programme/rundown.h"
#include "support/audio_fixtures.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <map>

using namespace raravu_rarive;

namespace {

// A fixed offset of three hours has no clock changes, so the expected texts can be written out
// with +03:00. Tests about clock changes use named zones instead.
const QTimeZone EVENTS_RIYADH(3 * 3600);

// All times fall on one day, 14 March 2026. The microseconds are there for instants just short of
// a boundary, such as 11:59:59.999999.
DateTime riyadh(int hh, int mm, int ss, int us = 0) {
    return DateTime::from_wall(QDate(2026, 3, 14), QTime(hh, mm, ss), EVENTS_RIYADH, us);
}

// Durations by path; unknown paths last 0 ms. Every question is recorded.
struct Durations {
    explicit Durations(std::map<QString, std::int64_t> entries = {}) : table(std::move(entries)) {}
    std::map<QString, std::int64_t> table;
    // Mutable because fn() is const, so its lambda sees a const this and could not append
    // otherwise. Tests clear the list before the step whose questions they want to count.
    mutable QStringList asked;
    // The lambda keeps a pointer to this struct, so the struct must outlive the function it hands
    // out. In return, a later change to the table is seen by functions already handed out.
    DurationFor fn() const {
        return [this](const QString& path) {
            asked << path;
            const auto it = table.find(path);
            return it == table.end() ? std::int64_t(0) : it->second;
        };
    }
};

// Builds an event straight from its three times, without clips, so collision tests can choose
// bounds freely. The bounds are stored as texts in the offset of the DateTime given, which lets a
// test mix offsets.
ProtectedEvent window(const char* id, int priority, const DateTime& start, const DateTime& event_time,
                      const DateTime& end) {
    ProtectedEvent e;
    e.id = id;
    e.kind = "scheduled";
    e.protected_start = start.iso();
    e.event_time = event_time.iso();
    e.protected_end = end.iso();
    e.priority = priority;
    return e;
}

// Takes pointers because that is what _effective_events returns; the order of the result is kept,
// so a comparison checks the sorting too.
QStringList ids(const std::vector<ProtectedEvent*>& events) {
    QStringList out;
    for (const ProtectedEvent* e : events) out << e->id;
    return out;
}

}  // namespace

// The window opens 2 s of fade plus the lead-in plus the gap before the event, with the gap held
// between 5 and 15 s. For a 30 s lead-in, a gap of 10 gives 2 + 30 + 10 = 42 s, -4 gives 37 s and
// 40 gives 47 s.
TEST(EventWindow, LeadInFadeAndClampedSafetyGap) {
    Durations d{{{"lead", 30000}, {"main", 60000}, {"after", 20000}, {"silent", 0}}};
    const DateTime t = riyadh(12, 5, 0);
    struct Case {
        QString before;
        int gap_seconds;
        // Without a lead-in path the window opens at the event itself, whatever the gap. A path
        // whose clip lasts 0 ms still reserves the fade and the gap: 2 + 0 + 10 = 12 s.
        std::int64_t start_ms_before_event;
    };
    const std::vector<Case> cases{
        {"lead", 10, 42000}, {"lead", 0, 37000},  {"lead", -4, 37000}, {"lead", 5, 37000},  {"lead", 15, 47000},
        {"lead", 40, 47000}, {"lead", 12, 44000}, {"", 10, 0},         {"", 40, 0},         {"silent", 10, 12000},
    };
    for (const Case& c : cases) {
        const ProtectedEvent e = event_with_audio({.event_id = "dhuhr", .kind = "adhan", .event_time = t, .main_path = "main",
                                                   .before_path = c.before, .after_path = "after",
                                                   .safety_gap_seconds = c.gap_seconds, .duration_for = d.fn(), .priority = 100});
        EXPECT_EQ(e.protected_start, t.add_us(-c.start_ms_before_event * 1000).iso()) << c.before.toStdString() << c.gap_seconds;
        // The end follows from the main and closing clips alone: 12:05:00 plus 60 s plus 20 s. The
        // gap and lead-in of the case must not change it.
        EXPECT_EQ(e.protected_end, "2026-03-14T12:06:20+03:00");
        EXPECT_EQ(e.event_time, "2026-03-14T12:05:00+03:00");
        EXPECT_EQ(e.before_path, c.before);
        EXPECT_EQ(e.priority, 100);
        EXPECT_EQ(e.kind, "adhan");
    }
    d.asked.clear();
    // With neither a main nor a closing clip the window ends at the event time. Empty paths must
    // not be asked for a duration, so the lead-in is the one question recorded.
    const ProtectedEvent bare = event_with_audio({.event_id = "x", .kind = "scheduled", .event_time = t, .main_path = "",
                                                  .before_path = "lead", .after_path = "", .safety_gap_seconds = 10,
                                                  .duration_for = d.fn(), .priority = 75});
    EXPECT_EQ(bare.protected_end, bare.event_time);
    EXPECT_EQ(d.asked, QStringList{"lead"});
}

// On this day the wall clock skips an hour, so subtracting 42 s from the wall time could land on a
// time that does not exist. The bounds must lie the right number of real seconds away instead.
TEST(EventWindow, BoundsInADaylightSavingGapKeepTheirRealDistance) {
    const QTimeZone berlin("Europe/Berlin");
    Durations d{{{"lead", 30000}, {"main", 60000}, {"after", 20000}}};
    const auto make = [&](const DateTime& t) {
        return event_with_audio({.event_id = "fajr", .kind = "adhan", .event_time = t, .main_path = "main",
                                 .before_path = "lead", .after_path = "after", .safety_gap_seconds = 10,
                                 .duration_for = d.fn(), .priority = 100});
    };
    // Clocks go from 02:00 to 03:00 on 29 March 2026.
    const ProtectedEvent after_gap = make(DateTime::from_wall(QDate(2026, 3, 29), QTime(3, 0, 30), berlin));
    EXPECT_EQ(after_gap.event_time, "2026-03-29T03:00:30+02:00");
    // 03:00:30+02:00 is 01:00:30 UTC; 42 s earlier is 00:59:48 UTC, still before the change, hence
    // 01:59:48 with the winter offset.
    EXPECT_EQ(after_gap.protected_start, "2026-03-29T01:59:48+01:00");
    const ProtectedEvent before_gap = make(DateTime::from_wall(QDate(2026, 3, 29), QTime(1, 59, 30), berlin));
    // 01:59:30 plus 60 s and 20 s would read 02:00:50, a time the clock skips. The same instant is
    // written 03:00:50 with the summer offset.
    EXPECT_EQ(before_gap.protected_end, "2026-03-29T03:00:50+02:00");
    // Outside a gap the wall clock rules: 03:30 minus 42 s.
    EXPECT_EQ(make(DateTime::from_wall(QDate(2026, 3, 29), QTime(3, 30, 0), berlin)).protected_start,
              "2026-03-29T03:29:18+02:00");
}

TEST(EventWindow, BoundsKeepTheirRealDistanceAtBothClockChanges) {
    const QTimeZone new_york("America/New_York");
    const QTimeZone berlin("Europe/Berlin");
    // The names depend on the time zone data of the machine. Without it the expected offsets below
    // would mean nothing, so the test stops here.
    ASSERT_TRUE(new_york.isValid() && berlin.isValid());
    // Events are given as UTC instants because a wall time such as 01:10 happens twice on a
    // fall-back day and would not say which one is meant.
    const auto utc = [](int month, int day, int hh, int mm) {
        return DateTime::from_wall(QDate(2026, month, day), QTime(hh, mm), QTimeZone::utc(), 0).instant_us();
    };
    struct Case {
        const char* name;
        QTimeZone zone;
        // For example, 1 November 06:10 UTC is the second 01:10 in New York, at -05:00. Taking 42
        // s off gives 01:09:18-05:00, not the first 01:09:18 an hour earlier.
        std::int64_t event_us;
        std::int64_t lead_ms;
        std::int64_t main_ms;
        // Start and end may carry different offsets. A two-hour lead-in before 03:00 EST starts 2
        // h 12 s earlier in real time, at 01:59:48 EDT; plain wall arithmetic would give 00:59:48.
        const char* start;
        const char* end;
    };
    // New York falls back from 02:00 EDT to 01:00 EST on 1 November and springs from 02:00 EST
    // to 03:00 EDT on 8 March; Berlin falls back from 03:00 to 02:00 on 25 October and springs
    // from 02:00 to 03:00 on 29 March. Every window opens 2 s + lead + 10 s before its event.
    const Case cases[] = {
        {"an Adhan at the second 01:10", new_york, utc(11, 1, 6, 10), 30000, 60000, "2026-11-01T01:09:18-05:00",
         "2026-11-01T01:11:00-05:00"},
        {"a lead-in across the fall-back", new_york, utc(11, 1, 8, 0), 7200000, 60000, "2026-11-01T01:59:48-04:00",
         "2026-11-01T03:01:00-05:00"},
        {"a main clip across the fall-back", new_york, utc(11, 1, 5, 0), 30000, 7200000, "2026-11-01T00:59:18-04:00",
         "2026-11-01T02:00:00-05:00"},
        {"a main clip across the spring change", new_york, utc(3, 8, 6, 30), 30000, 7200000,
         "2026-03-08T01:29:18-05:00", "2026-03-08T04:30:00-04:00"},
        {"an Adhan at the second 02:10", berlin, utc(10, 25, 1, 10), 30000, 60000, "2026-10-25T02:09:18+01:00",
         "2026-10-25T02:11:00+01:00"},
        {"a lead-in across the fall-back", berlin, utc(10, 25, 2, 0), 3600000, 60000, "2026-10-25T02:59:48+02:00",
         "2026-10-25T03:01:00+01:00"},
        {"a lead-in across the spring change", berlin, utc(3, 29, 3, 0), 10800000, 60000, "2026-03-29T00:59:48+01:00",
         "2026-03-29T05:01:00+02:00"},
    };
    for (const Case& c : cases) {
        Durations d{{{"lead", c.lead_ms}, {"main", c.main_ms}}};
        // Building the time from an instant and a zone settles which of the two repeated hours it
        // is, so the offset is right before any bound is derived from it.
        const DateTime when = DateTime::from_instant_us(c.event_us, c.zone);
        const ProtectedEvent e = event_with_audio({.event_id = "x", .kind = "adhan", .event_time = when,
                                                   .main_path = "main", .before_path = "lead", .after_path = "",
                                                   .safety_gap_seconds = 10, .duration_for = d.fn(), .priority = 100});
        EXPECT_EQ(e.protected_start, c.start) << c.name << " in " << c.zone.id().toStdString();
        EXPECT_EQ(e.protected_end, c.end) << c.name << " in " << c.zone.id().toStdString();
        // The lead-in sounds from the window's start plus the fade lead, on real time.
        const DateTime lead_start = _as_datetime(e.protected_start).add_us(2000 * 1000);
        // Reads the stored start back and asks for the plan there. Position 0 shows that the
        // playback side measures the same distance as the code that built the window.
        const auto plan = event_playback_plan_at(e, lead_start, d.fn());
        ASSERT_TRUE(plan) << c.name;
        EXPECT_EQ(plan->phase(), "before");
        EXPECT_EQ(plan->position_ms(), 0);
        // Adds the parts up in microseconds: from the start of the lead-in, its length and the 10
        // s gap must reach the event exactly, with no hour gained or lost.
        EXPECT_EQ(lead_start.instant_us() + c.lead_ms * 1000 + 10 * US_PER_SECOND, c.event_us) << c.name;
    }
}

// The weaker event keeps its start and event time, and its end moves behind the stronger one by
// the time it had left after its own event time: 12:05 plus (12:06 minus 12:03) gives 12:08.
TEST(EventCollisions, WeakerEventWaitsForTheStrongerOne) {
    const ProtectedEvent adhan = window("dhuhr", 100, riyadh(12, 0, 0), riyadh(12, 0, 0), riyadh(12, 5, 0));
    // The same instants written at another offset compare as instants.
    const QTimeZone utc = QTimeZone::utc();
    const ProtectedEvent remembrance = window("evening-2026-03-14", 75, riyadh(12, 2, 30).to_zone(utc),
                                              riyadh(12, 3, 0).to_zone(utc), riyadh(12, 6, 0).to_zone(utc));
    // Both input orders must give the same outcome, since placement follows the windows' times and
    // not their position in the list.
    for (const bool reversed : {false, true}) {
        std::vector<ProtectedEvent> events =
            reversed ? std::vector<ProtectedEvent>{remembrance, adhan} : std::vector<ProtectedEvent>{adhan, remembrance};
        const EffectiveEvents result = _effective_events(events, riyadh(0, 0, 0), riyadh(23, 0, 0));
        EXPECT_EQ(ids(result.events), (QStringList{"dhuhr", "evening-2026-03-14"}));
        EXPECT_EQ(result.warnings, QStringList{"conflict:evening-2026-03-14:dhuhr"});
        // The call changes the elements of the list passed in, so the moved event is found at its
        // original index while the result lists events by time.
        const ProtectedEvent& moved = events[reversed ? 0 : 1];
        EXPECT_EQ(moved.id, "evening-2026-03-14");  // the input order is kept
        EXPECT_EQ(moved.protected_end, "2026-03-14T12:08:00+03:00");  // the stronger end's offset
        EXPECT_EQ(moved.protected_start, remembrance.protected_start);
        EXPECT_EQ(moved.event_time, remembrance.event_time);
        // The stronger event must come out identical in all its fields, not just with the same
        // end.
        EXPECT_EQ(events[reversed ? 1 : 0], adhan);
    }
}

// A warning names the event being placed and then the winner of the collision, which can be the
// same event: "conflict:B:B" means the newcomer B won and A was moved. Priority decides first,
// then the earlier event time, then the later placement.
TEST(EventCollisions, StrengthOrderAndCumulativeMoves) {
    struct Case {
        const char* name;
        std::vector<ProtectedEvent> events;
        QStringList warnings;
        // In the case with three events, B first moves to 12:05 + 4 min = 12:09. When C arrives B
        // is moved behind A again, now measured from the moved end: 12:05 + (12:09 - 12:02) =
        // 12:12. C ends at 12:05 + 1 min = 12:06.
        std::vector<QString> ends;  // protected_end of each input event afterwards
    };
    const std::vector<Case> cases{
        {"a stronger newcomer moves the earlier event",
         {window("A", 50, riyadh(12, 0, 0), riyadh(12, 0, 0), riyadh(12, 10, 0)),
          window("B", 100, riyadh(12, 5, 0), riyadh(12, 5, 0), riyadh(12, 7, 0))},
         {"conflict:B:B"},
         {riyadh(12, 17, 0).iso(), riyadh(12, 7, 0).iso()}},
        {"equal priority and event time: the later placed wins",
         {window("A", 75, riyadh(12, 0, 0), riyadh(12, 2, 0), riyadh(12, 5, 0)),
          window("B", 75, riyadh(12, 1, 0), riyadh(12, 2, 0), riyadh(12, 4, 0))},
         {"conflict:B:B"},
         {riyadh(12, 7, 0).iso(), riyadh(12, 4, 0).iso()}},
        {"equal priority: the earlier event time wins",
         {window("A", 75, riyadh(12, 0, 0), riyadh(12, 1, 0), riyadh(12, 5, 0)),
          window("B", 75, riyadh(12, 1, 0), riyadh(12, 2, 0), riyadh(12, 4, 0))},
         {"conflict:B:A"},
         {riyadh(12, 5, 0).iso(), riyadh(12, 7, 0).iso()}},
        {"one warning per event, moves measured from moved ends",
         {window("A", 100, riyadh(12, 0, 0), riyadh(12, 0, 0), riyadh(12, 5, 0)),
          window("B", 75, riyadh(12, 1, 0), riyadh(12, 2, 0), riyadh(12, 6, 0)),
          window("C", 50, riyadh(12, 3, 0), riyadh(12, 3, 0), riyadh(12, 4, 0))},
         {"conflict:B:A", "conflict:C:A"},
         {riyadh(12, 5, 0).iso(), riyadh(12, 12, 0).iso(), riyadh(12, 6, 0).iso()}},
        {"touching windows do not collide",
         {window("A", 100, riyadh(12, 0, 0), riyadh(12, 0, 0), riyadh(12, 5, 0)),
          window("B", 50, riyadh(12, 5, 0), riyadh(12, 5, 0), riyadh(12, 6, 0))},
         {},
         {riyadh(12, 5, 0).iso(), riyadh(12, 6, 0).iso()}},
    };
    for (const Case& c : cases) {
        std::vector<ProtectedEvent> events = c.events;
        const EffectiveEvents result = _effective_events(events, riyadh(0, 0, 0), riyadh(23, 0, 0));
        EXPECT_EQ(result.warnings, c.warnings) << c.name;
        ASSERT_EQ(result.events.size(), events.size()) << c.name;
        // Ends are compared by input index, so a case must list them in the order of its events,
        // not in the order of the result.
        for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].protected_end, c.ends[i]) << c.name << i;
    }
}

// The long clip would keep the dhuhr window open until 19:00:20, far past asr. It is cut where the
// asr window opens, 42 s before 15:30:00, so asr is not treated as a collision and keeps its own
// window.
TEST(EventCollisions, PrayerWindowEndsBeforeTheNextPrayer) {
    struct Case {
        const char* name;
        std::int64_t adhan_ms;
        QString dhuhr_end;
        QStringList warnings;
    };
    const std::vector<Case> cases{
        {"a normal Adhan keeps its window", 180000, riyadh(12, 3, 20).iso(), {}},
        {"a clip of hours stops where the next prayer's window opens", 7 * 3600 * 1000LL, riyadh(15, 29, 18).iso(),
         {"window-cut:dhuhr:asr"}},
    };
    for (const Case& c : cases) {
        Durations d{{{"adhan", c.adhan_ms}, {"after", 20000}, {"lead", 30000}}};
        const auto prayer = [&](const char* id, const DateTime& when, const char* before) {
            return event_with_audio({.event_id = id, .kind = "adhan", .event_time = when, .main_path = "adhan",
                                     .before_path = before, .after_path = "after", .safety_gap_seconds = 10,
                                     .duration_for = d.fn(), .priority = 100});
        };
        // Given latest first: the bound follows the prayers' times, not the list.
        std::vector<ProtectedEvent> events{prayer("asr", riyadh(15, 30, 0), "lead"), prayer("dhuhr", riyadh(12, 0, 0), "")};
        // Copied before the call, because the call may change the list; the copy is what the later
        // comparison with events[0] relies on.
        const ProtectedEvent asr = events[0];
        const EffectiveEvents result = _effective_events(events, riyadh(0, 0, 0), riyadh(23, 0, 0));
        EXPECT_EQ(ids(result.events), (QStringList{"dhuhr", "asr"})) << c.name;
        EXPECT_EQ(result.warnings, c.warnings) << c.name;
        EXPECT_EQ(events[1].protected_end, c.dhuhr_end) << c.name;
        EXPECT_EQ(events[0], asr) << c.name;
        // Outside the span a cut window is bounded all the same, and not reported.
        std::vector<ProtectedEvent> later = events;
        // The first call has already cut this end in place, so the uncut one is put back.
        // Otherwise the check below would pass without the second call doing anything.
        later[1].protected_end = prayer("dhuhr", riyadh(12, 0, 0), "").protected_end;
        EXPECT_TRUE(_effective_events(later, riyadh(20, 0, 0), riyadh(23, 0, 0)).warnings.isEmpty()) << c.name;
        EXPECT_EQ(later[1].protected_end, c.dhuhr_end) << c.name;
    }
}

// The span is half-open like the windows: one that ends at 06:00 or starts at 09:00 merely touches
// it and is dropped, while one that crosses 09:00 stays and keeps its full length.
TEST(EventCollisions, SpanKeepsOnlyOverlappingWindows) {
    std::vector<ProtectedEvent> events{
        window("ends-at-start", 100, riyadh(5, 0, 0), riyadh(5, 0, 0), riyadh(6, 0, 0)),
        window("inside", 100, riyadh(7, 0, 0), riyadh(7, 0, 0), riyadh(7, 5, 0)),
        window("crosses-end", 100, riyadh(8, 59, 0), riyadh(8, 59, 0), riyadh(9, 5, 0)),
        window("starts-at-end", 100, riyadh(9, 0, 0), riyadh(9, 0, 0), riyadh(9, 1, 0)),
    };
    // The last two collide only when both are kept: the dropped one stays untouched.
    const EffectiveEvents result = _effective_events(events, riyadh(6, 0, 0), riyadh(9, 0, 0));
    EXPECT_EQ(ids(result.events), (QStringList{"inside", "crosses-end"}));
    EXPECT_TRUE(result.warnings.isEmpty());
    // The result points into the caller's list rather than at copies, so that list must neither be
    // destroyed nor reallocated while the result is in use.
    EXPECT_EQ(result.events[0], &events[1]);
    // Goes through the same filter but hands back events by value, so these can be kept
    // independently of the list.
    const auto copies = normalize_protected_events(events, riyadh(6, 0, 0), riyadh(9, 0, 0));
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[1], events[2]);
    std::vector<ProtectedEvent> none;
    EXPECT_TRUE(_effective_events(none, riyadh(6, 0, 0), riyadh(9, 0, 0)).events.empty());
}

// The windows are used as given, overlaps included. A window holds its start but not its end;
// among those that hold the instant the higher priority wins, then the earlier event time, which
// is why "early" replaces "late" at 12:01 although it opened later.
TEST(EventOnAir, WindowBoundsAndStrength) {
    const std::vector<ProtectedEvent> events{
        window("late", 75, riyadh(12, 0, 0), riyadh(12, 2, 0), riyadh(12, 10, 0)),
        window("early", 75, riyadh(12, 1, 0), riyadh(12, 1, 0), riyadh(12, 10, 0)),
        window("strong", 100, riyadh(12, 8, 0), riyadh(12, 8, 0), riyadh(12, 9, 0)),
    };
    const auto on_air = [&](const DateTime& now) {
        const auto found = active_protected_event_at(events, now);
        return found ? found->id : QString("-");
    };
    EXPECT_EQ(on_air(riyadh(11, 59, 59, 999999)), "-");
    EXPECT_EQ(on_air(riyadh(12, 0, 0)), "late");
    EXPECT_EQ(on_air(riyadh(12, 1, 0)), "early");
    EXPECT_EQ(on_air(riyadh(12, 8, 30)), "strong");
    // The strong window ends at this very instant, so the choice falls back to the weaker ones
    // that are still open.
    EXPECT_EQ(on_air(riyadh(12, 9, 0)), "early");
    EXPECT_EQ(on_air(riyadh(12, 10, 0)), "-");
    EXPECT_EQ(on_air(riyadh(12, 8, 30).to_zone(QTimeZone::utc())), "strong");
    EXPECT_FALSE(active_protected_event_at({}, riyadh(12, 0, 0)));
}

// An unreadable text raises ValueError. A readable text without an offset is a different case: it
// cannot be compared with an instant and raises TypeError.
TEST(EventTimes, StoredTextsAreReadWithTheirOffset) {
    EXPECT_EQ(_as_datetime("2024-03-10T12:05:00+03:00").offset_seconds(), 3 * 3600);
    EXPECT_EQ(_as_datetime("2024-03-10T12:05:00.250000-04:30").microsecond(), 250000);
    EXPECT_THROW(_as_datetime("yesterday noon"), ValueError);
    EXPECT_THROW(_as_datetime(""), ValueError);
    ProtectedEvent naive = window("n", 1, riyadh(12, 0, 0), riyadh(12, 0, 0), riyadh(12, 5, 0));
    naive.protected_start = "2026-03-14T12:00:00";
    EXPECT_THROW(active_protected_event_at({naive}, riyadh(12, 1, 0)), TypeError);
    naive.protected_start = "noon";
    std::vector<ProtectedEvent> broken{naive};
    EXPECT_THROW(_effective_events(broken, riyadh(0, 0, 0), riyadh(23, 0, 0)), ValueError);
}

namespace {

// A folder of policy clips with their durations.
class PolicyFiles : public test_support::AudioTree {
public:
    // Day, event and phase are fixed by default, so two requests made this way describe the same
    // occasion. A test that needs a built-in path or excluded files sets them on the returned
    // copy.
    PolicyAudioRequest request(const QString& phase = "before") const {
        return {.day_key = "2026-03-14", .event_id = "dhuhr", .phase = phase, .duration_for = duration_for(),
                .builtin_path = {}, .excluded_files = {}};
    }
};

EventAudioPolicy policy(const char* mode, const QString& source, int next_index = 0) {
    EventAudioPolicy p;
    p.mode = mode;
    p.source = source;
    p.next_index = next_index;
    return p;
}

}  // namespace

// A mode that finds nothing usable answers with an empty path instead of an error. "none" does so
// even though its source is a playable file.
TEST(EventAudioPolicies, NoneBuiltinAndFile) {
    PolicyFiles files;
    const QString good = files.add("good.mp3", 5000);
    const QString silent = files.add("silent.mp3", 0);
    // The length of 0 is deliberate: a built-in file needs to exist but is not timed, so it is
    // returned where a policy's own silent file would be refused.
    const QString builtin = files.add("builtin/before.mp3", 0);
    EventAudioPolicy none = policy("none", good);
    EXPECT_EQ(resolve_policy_audio(none, files.request()), "");

    EventAudioPolicy from_builtin = policy("builtin", "");
    PolicyAudioRequest request = files.request();
    EXPECT_EQ(resolve_policy_audio(from_builtin, request), "");
    request.builtin_path = files.path("builtin/missing.mp3");
    EXPECT_EQ(resolve_policy_audio(from_builtin, request), "");
    request.builtin_path = builtin;
    files.asked.clear();
    EXPECT_EQ(resolve_policy_audio(from_builtin, request), builtin);  // its duration is not read
    EXPECT_TRUE(files.asked.isEmpty());

    // A chosen file must exist, be a file rather than a folder, and have a length above 0.
    // Resolving it leaves the policy unchanged, as there is no turn to remember.
    for (const auto& [source, expected] : std::vector<std::pair<QString, QString>>{
             {good, good}, {silent, ""}, {files.path("missing.mp3"), ""}, {files.path("builtin"), ""}}) {
        EventAudioPolicy single = policy("file", source);
        EXPECT_EQ(resolve_policy_audio(single, files.request()), expected) << source.toStdString();
        EXPECT_EQ(single, policy("file", source));
    }
}

// The turn counts over the playable files in name order. With a, b and c usable, index 7 gives 7
// mod 3 = 1, so b, and the next index is 2. The silent file and the text file take no turn.
TEST(EventAudioPolicies, SequenceTurnsOverTheUsableFiles) {
    PolicyFiles files;
    const QString a = files.add("seq/a.mp3", 1000);
    const QString b = files.add("seq/b.mp3", 1000);
    const QString c = files.add("seq/c.mp3", 1000);
    files.add("seq/z-silent.mp3", 0);
    files.add("seq/notes.txt", 1000);
    EventAudioPolicy p = policy("folder_sequence", files.path("seq"), 7);
    EXPECT_EQ(resolve_policy_audio(p, files.request()), b);
    EXPECT_EQ(p.next_index, 2);
    EXPECT_EQ(p.last_file, b);
    // With two files left the stored index 2 wraps to 0, which gives a. The index therefore has to
    // be reduced by the current count at each use.
    QFile::remove(c);
    EXPECT_EQ(resolve_policy_audio(p, files.request()), a);
    EXPECT_EQ(p.next_index, 1);
    // A negative index wraps upwards: -1 over two files means the last one, b. A plain C++
    // remainder would stay negative here.
    p.next_index = -1;
    EXPECT_EQ(resolve_policy_audio(p, files.request()), b);
    EXPECT_EQ(p.next_index, 0);

    // An excluded file is never returned, not even as the folder's only file.
    PolicyAudioRequest request = files.request();
    request.excluded_files = {a, b};
    // When no file is left the policy must stay as it was, so a failed attempt uses up no turn.
    const EventAudioPolicy before = p;
    EXPECT_EQ(resolve_policy_audio(p, request), "");
    EXPECT_EQ(p, before);
    EventAudioPolicy empty = policy("folder_sequence", files.path("none"));
    EXPECT_EQ(resolve_policy_audio(empty, files.request()), "");
}

// The choice looks random but depends on the request and the last file, so equal policies asked
// for the same occasion agree. The sequence index plays no part and stays 0.
TEST(EventAudioPolicies, RandomIsRepeatablePerEventAndAvoidsTheLastFile) {
    PolicyFiles files;
    QStringList all;
    for (int i = 0; i < 8; ++i) all << files.add(QStringLiteral("rnd/%1.mp3").arg(i), 1000);
    const EventAudioPolicy stored = policy("folder_random", files.path("rnd"));
    EventAudioPolicy first = stored;
    EventAudioPolicy second = stored;
    const QString pick = resolve_policy_audio(first, files.request());
    EXPECT_EQ(resolve_policy_audio(second, files.request()), pick);
    EXPECT_TRUE(all.contains(pick));
    EXPECT_EQ(first.last_file, pick);
    EXPECT_EQ(first.next_index, 0);
    // The same event resolved again avoids its own first pick.
    EXPECT_NE(resolve_policy_audio(first, files.request()), pick);
    // The phase has a say in the choice, so the phases of one event should not all land on the
    // same file out of eight.
    QSet<QString> across_phases;
    for (const char* phase : {"before", "after", "main", "x", "y", "z"}) {
        EventAudioPolicy fresh = stored;
        across_phases.insert(resolve_policy_audio(fresh, files.request(phase)));
    }
    EXPECT_GT(across_phases.size(), 1);

    PolicyFiles one;
    const QString only = one.add("solo/only.mp3", 1000);
    // An unknown mode still picks from the folder. The last file is avoided just as long as there
    // is another one, so a folder with one file keeps working.
    EventAudioPolicy lone = policy("unknown-mode", one.path("solo"));
    lone.last_file = only;
    EXPECT_EQ(resolve_policy_audio(lone, one.request()), only);
}

namespace {

// The worked event: 30 s lead-in, 10 s gap, 60 s main clip, 20 s closing clip.
struct WorkedEvent {
    // Members are initialised in the order they are declared, and the event is built from both the
    // table and the time, so these two must stay above it.
    Durations d{{{"lead", 30000}, {"main", 60000}, {"after", 20000}}};
    DateTime t = riyadh(12, 5, 0);
    ProtectedEvent event = event_with_audio({.event_id = "dhuhr", .kind = "adhan", .event_time = t, .main_path = "main",
                                             .before_path = "lead", .after_path = "after", .safety_gap_seconds = 10,
                                             .duration_for = d.fn(), .priority = 100});
    DateTime start() const { return _as_datetime(event.protected_start); }
    // The plan at `ms` milliseconds from `from`, as "phase:path:position" or "-".
    QString at(const DateTime& from, std::int64_t ms) const {
        // Durations are read from the table again at each call, so a test can change a length
        // after the window was fixed and see what the plan makes of it.
        const auto plan = event_playback_plan_at(event, from.add_us(ms * 1000), d.fn());
        return plan ? QStringLiteral("%1:%2:%3").arg(plan->phase(), plan->path()).arg(plan->position_ms()) : QString("-");
    }
};

}  // namespace

// From the window start, 2 s are silent, the lead-in runs from 2000 to 32000 ms, and the gap lasts
// until the event at 42000. From the event, the main clip holds 0 to 59999 and the closing clip
// 60000 to 79999; the window ends at 80000.
TEST(EventPlaybackPlan, WorkedWindow) {
    WorkedEvent w;
    EXPECT_EQ(w.start(), w.t.add_seconds(-42));
    const std::vector<std::tuple<bool, std::int64_t, const char*>> cases{
        // (from the window start?, offset ms, plan)
        {true, -1, "-"},
        {true, 0, "-"},
        {true, 1999, "-"},
        {true, 2000, "before:lead:0"},
        {true, 31500, "before:lead:29500"},
        {true, 32000, "-"},
        {true, 41999, "-"},
        {false, 0, "main:main:0"},
        {false, 59999, "main:main:59999"},
        {false, 60000, "after:after:0"},
        {false, 79000, "after:after:19000"},
        {false, 80000, "-"},
        {false, 90000, "-"},
    };
    for (const auto& [from_start, ms, expected] : cases) {
        EXPECT_EQ(w.at(from_start ? w.start() : w.t, ms), expected) << from_start << " " << ms;
    }
    // Outside the window no duration is read.
    w.d.asked.clear();
    // The window check comes first: 80000 ms after the event is the excluded end, so the answer is
    // known before any clip is timed.
    w.at(w.t, 80000);
    EXPECT_TRUE(w.d.asked.isEmpty());
}

// The window was fixed with a 30 s lead-in and opens 42 s early. With another length the lead-in
// starts 2 s in, or sooner if it would overrun the event, but not before the window: 41 s starts
// at 42 - 41 = 1 s, and 50 s starts at 0 and is broken off at the event.
TEST(EventPlaybackPlan, DurationsReadNowMoveTheLeadIn) {
    struct Case {
        std::int64_t lead_ms;
        std::vector<std::pair<std::int64_t, const char*>> from_start;
    };
    const std::vector<Case> cases{
        {35000, {{1999, "-"}, {2000, "before:lead:0"}, {36999, "before:lead:34999"}, {37000, "-"}, {41999, "-"}}},
        {41000, {{999, "-"}, {1000, "before:lead:0"}, {41999, "before:lead:40999"}}},
        {50000, {{0, "before:lead:0"}, {41999, "before:lead:41999"}, {42000, "main:main:0"}}},
        {25000, {{2000, "before:lead:0"}, {26999, "before:lead:24999"}, {27000, "-"}}},
        {0, {{2000, "-"}, {20000, "-"}, {42000, "main:main:0"}}},
    };
    for (const Case& c : cases) {
        WorkedEvent w;
        w.d.table["lead"] = c.lead_ms;
        for (const auto& [ms, expected] : c.from_start) EXPECT_EQ(w.at(w.start(), ms), expected) << c.lead_ms << " " << ms;
    }
}

// The closing clip follows straight on from whatever the main clip really lasts. With no main path
// or a length of 0 it starts at the event itself and ends 20 s later.
TEST(EventPlaybackPlan, MissingOrSilentMainClip) {
    WorkedEvent w;
    w.event.main_path.clear();
    EXPECT_EQ(w.at(w.t, 0), "after:after:0");
    EXPECT_EQ(w.at(w.t, 15000), "after:after:15000");
    EXPECT_EQ(w.at(w.t, 20000), "-");
    WorkedEvent silent;
    silent.d.table["main"] = 0;
    EXPECT_EQ(silent.at(silent.t, 0), "after:after:0");
    EXPECT_EQ(silent.at(silent.t, 19999), "after:after:19999");
    // A window end moved behind a stronger event plans nothing past the event's own clips.
    WorkedEvent moved;
    moved.event.protected_end = moved.t.add_seconds(300).iso();
    EXPECT_EQ(moved.at(moved.t, 79999), "after:after:19999");
    EXPECT_EQ(moved.at(moved.t, 200000), "-");
    // The plan needs the event time as well as the window bounds, so a text that cannot be read
    // raises an error instead of passing for silence.
    moved.event.event_time = "soon";
    EXPECT_THROW(event_playback_plan_at(moved.event, moved.t, moved.d.fn()), ValueError);
}
