/*
 * Checks how a broadcast day is laid out, from reading clock times and choosing the start to the
 * finished plan. A plan runs from its start anchor to tomorrow's Fajr: playlist tracks fill the
 * time, fixed clips come in when due, and gaps and prayer marks take the rest, while segments sum
 * up how much of each interval between prayers is covered. Most plan tests share one Saturday of
 * prayer times at +03:00 and compare the entries as lines of text. The last test makes the same
 * plan step by step with the builder and expects it to equal the one made in a single call.
 */
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/programme/timeline.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace raravu_rarive;

namespace {

// A fixed offset without daylight saving, so differences between wall times are real durations.
// The tests that need a clock change use Berlin instead.
const QTimeZone PLUS3(3 * 3600);
const QDate TODAY(2026, 3, 14);  // a Saturday

DateTime on(const QDate& day, int h, int m, int s = 0, int ms = 0, const QTimeZone& zone = PLUS3) {
    return DateTime::from_wall(day, QTime(h, m, s, ms), zone);
}
DateTime today_at(int h, int m, int s = 0, int ms = 0) { return on(TODAY, h, m, s, ms); }

ZizareVurud prayer_day(const QDate& day, int fajr_minute = 50) {
    ZizareVurud times;
    times.day = day;
    times.times = {{"fajr", on(day, 4, fajr_minute)}, {"sunrise", on(day, 6, 10)}, {"dhuhr", on(day, 12, 10)},
                   {"asr", on(day, 15, 30)},          {"maghrib", on(day, 18, 5)}, {"isha", on(day, 19, 30)}};
    return times;
}
// Must stay below PLUS3 and TODAY: globals of one source file are initialized from top to bottom,
// and prayer_day reads both.
const ZizareVurud TODAY_TIMES = prayer_day(TODAY);
// Fajr is at 04:49 here and at 04:50 today, so an expected row shows which of the two ended the
// plan.
const ZizareVurud TOMORROW_TIMES = prayer_day(TODAY.addDays(1), 49);

// Clock clips use the time and leave prayer and offset at their defaults; prayer clips pass an
// empty time. Enabled state and profile keep the defaults of the type, and tests that need others
// set them afterwards.
ScheduledClip clip(const QString& id, const QString& time, const QString& file, const QString& mode = "clock",
                   const QString& prayer = {}, int offset = 0) {
    ScheduledClip c;
    c.id = id;
    c.time = time;
    c.file = file;
    c.schedule_mode = mode;
    c.prayer = prayer;
    c.offset_minutes = offset;
    return c;
}

// Durations are keyed by full path. A file left out of the map is one of unknown length, which
// several tests rely on.
PlaylistState playlist(const QString& anchor, const QStringList& files, std::map<QString, std::int64_t> durations) {
    PlaylistState state;
    state.start_anchor = anchor;
    state.files = files;
    state.durations_ms = std::move(durations);
    return state;
}

// "kind title HH:MM:SS.mmm-HH:MM:SS.mmm" of each entry, in the zone of +03:00.
QStringList rows(const TimelinePlan& plan) {
    QStringList out;
    for (const TimelineEntry& e : plan.entries) {
        // All values go into one arg call, so a percent sign in a title is not taken for a
        // placeholder. Only the time of day is shown: a row ending at 04:49 belongs to the next
        // morning.
        out << QStringLiteral("%1 %2 %3-%4%5")
                   .arg(e.kind, e.title, e.start.to_zone(PLUS3).time().toString("HH:mm:ss.zzz"),
                        e.end.to_zone(PLUS3).time().toString("HH:mm:ss.zzz"), e.interrupted ? " cut" : "");
    }
    return out;
}

// A null profile means the clips are not filtered by broadcast profile.
TimelinePlan build(const PlaylistState& state, const std::vector<ScheduledClip>& clips, const DateTime& now,
                   const DailyBroadcastConfig* profile = nullptr) {
    return build_timeline(state, clips, TODAY_TIMES, TOMORROW_TIMES, now, PLUS3, profile);
}

// Segments must join without holes or overlap from the start of the plan to its horizon, and none
// may claim more coverage than its length.
void expect_segments_cover(const TimelinePlan& plan) {
    // Stops this helper before front() is called on an empty list, which would be undefined. The
    // calling test goes on.
    ASSERT_FALSE(plan.segments.empty());
    EXPECT_EQ(plan.segments.front().start, plan.start);
    EXPECT_EQ(plan.segments.back().end, plan.horizon);
    for (std::size_t i = 0; i < plan.segments.size(); ++i) {
        const SegmentSummary& s = plan.segments[i];
        if (i > 0) {
            EXPECT_EQ(s.start, plan.segments[i - 1].end);
        }
        EXPECT_LE(s.covered_ms, s.interval_ms);
        EXPECT_GE(s.remaining_ms, 0);
    }
}

}  // namespace

TEST(DailyTime, PlacesAClockTimeRelativeToTheReference) {
    const DateTime reference = on(QDate(2025, 6, 1), 10, 0);
    const QTimeZone utc = QTimeZone::utc();
    struct Case {
        DateTime reference;
        QString text;
        // Without a zone the time is put on the reference's own date, even if that lies in the
        // past. With a zone it is the next such time there, at or after the reference: 10:00 stays
        // for a reference of exactly 10:00 and moves to the next day one second later.
        std::optional<QTimeZone> zone;
        DateTime expected;
    };
    // The parts are read leniently: one digit, outer spaces, a plus sign, other scripts' digits
    // (the escapes spell 07:30) and single underscores between digits. In the UTC rows the day is
    // judged in that zone: 00:30 at +03:00 is 21:30 UTC on the day before, so 21:00 has passed
    // there and the result is midnight a day later.
    const std::vector<Case> cases{
        {reference, "09:00", std::nullopt, on(QDate(2025, 6, 1), 9, 0)},
        {reference, "7:5", std::nullopt, on(QDate(2025, 6, 1), 7, 5)},
        {reference, " 7 : 5", std::nullopt, on(QDate(2025, 6, 1), 7, 5)},
        {reference, "+7:30", std::nullopt, on(QDate(2025, 6, 1), 7, 30)},
        {reference, QString::fromUtf8("\u0660\u0667:\u0663\u0660"), std::nullopt, on(QDate(2025, 6, 1), 7, 30)},
        {reference, "1_0:0_5", std::nullopt, on(QDate(2025, 6, 1), 10, 5)},
        {reference, "10:00", PLUS3, reference},
        {reference.add_seconds(1), "10:00", PLUS3, on(QDate(2025, 6, 2), 10, 0)},
        {reference, "09:00", PLUS3, on(QDate(2025, 6, 2), 9, 0)},
        {on(QDate(2025, 6, 1), 23, 30), "21:00", utc, on(QDate(2025, 6, 2), 0, 0)},
        {on(QDate(2025, 6, 2), 0, 30), "21:00", utc, on(QDate(2025, 6, 3), 0, 0)},
        {on(QDate(2025, 6, 1), 23, 59, 59), "00:00", PLUS3, on(QDate(2025, 6, 2), 0, 0)},
    };
    for (const Case& c : cases) {
        const DateTime result = _daily_time(c.reference, c.text, c.zone);
        EXPECT_EQ(result.iso(), c.expected.iso()) << c.text.toStdString();
        // The result is given in the reference's offset, even where the clock time was read in
        // UTC.
        EXPECT_EQ(result.offset_seconds(), c.reference.offset_seconds());
    }

    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    // 02:30 does not exist on this night. It is read with the offset before the change, +01:00,
    // which gives 01:30 UTC, or 03:30 on the new clock.
    const DateTime spring = _daily_time(on(QDate(2025, 3, 30), 0, 0, 0, 0, berlin), "02:30", berlin);
    EXPECT_EQ(spring.instant_us(), on(QDate(2025, 3, 30), 1, 30, 0, 0, QTimeZone::utc()).instant_us());
    // 02:30 occurs twice on this night; the first, still at +02:00, is taken, hence 00:30 UTC.
    const DateTime autumn = _daily_time(on(QDate(2025, 10, 26), 0, 0, 0, 0, berlin), "02:30", berlin);
    EXPECT_EQ(autumn.instant_us(), on(QDate(2025, 10, 26), 0, 30, 0, 0, QTimeZone::utc()).instant_us());
}

TEST(DailyTime, RefusesTextsThatAreNoClockTime) {
    // These mark the limits of the lenient reading: a space inside a number or after the sign, an
    // underscore that is not between two digits, a third part, a missing part and values beyond
    // 23:59 are refused.
    for (const char* text : {"24:00", "23:60", "-1:30", "7:30:00", "730", "", ":30", "7:", "7.5:30", "7 :3 0", "+ 7:30",
                             "_7:30", "7__0:30", "7_:30", "seven:30"}) {
        EXPECT_THROW(_daily_time(today_at(10, 0), text), ValueError) << text;
    }
}

TEST(AnchorTime, NowAPrayerOrFajr) {
    // The date differs from that of the prayer times on purpose: "now" must follow this value,
    // while the prayer anchors below keep the date of the times they are given. The fraction
    // .987654 is cut off, not rounded up to 43 seconds.
    const DateTime now = on(QDate(2025, 6, 1), 10, 15, 42).add_us(987654);
    const auto [key, when] = _anchor_time("now", now, TODAY_TIMES);
    EXPECT_EQ(key, "now");
    EXPECT_EQ(when.iso(), "2025-06-01T10:15:42+03:00");
    EXPECT_EQ(_anchor_time("asr", now, TODAY_TIMES), std::pair(QString("asr"), today_at(15, 30)));
    EXPECT_EQ(_anchor_time("sunrise", now, TODAY_TIMES), std::pair(QString("sunrise"), today_at(6, 10)));
    // Names match exactly, including case and spaces. Others fall back to Fajr without an error,
    // and the returned key says "fajr" rather than the text passed in.
    for (const char* other : {"Now", "FAJR", " dhuhr", "", "noon"}) {
        EXPECT_EQ(_anchor_time(other, now, TODAY_TIMES), std::pair(QString("fajr"), today_at(4, 50))) << other;
    }
}

TEST(TimelineRecords, DefaultsEqualityAndHash) {
    const TimelineEntry entry{.kind = "gap", .title = "gap", .start = today_at(1, 0), .end = today_at(2, 0)};
    EXPECT_EQ(entry.source_duration_ms, 0);
    EXPECT_EQ(entry.played_duration_ms, 0);
    EXPECT_TRUE(entry.path.isEmpty());
    EXPECT_TRUE(entry.prayer_key.isEmpty());
    EXPECT_FALSE(entry.interrupted);
    const TimelineEntry same{.kind = "gap", .title = "gap", .start = today_at(1, 0), .end = today_at(2, 0)};
    EXPECT_EQ(entry, same);
    // Equal entries must hash alike, or a hashed container would keep duplicates.
    EXPECT_EQ(qHash(entry), qHash(same));
    EXPECT_NE(entry, (TimelineEntry{.kind = "gap", .title = "gap", .start = today_at(1, 0), .end = today_at(2, 0), .path = "x"}));
    // An entry cannot be overwritten as a whole once made; code that needs a different one has to
    // construct it.
    static_assert(!std::is_assignable_v<TimelineEntry&, const TimelineEntry&>);
}

TEST(Timeline, AnEmptyDayIsPrayersAndGapsBetweenThem) {
    const TimelinePlan plan = build(playlist("fajr", {}, {}), {}, today_at(9, 0));
    EXPECT_EQ(plan.start, today_at(4, 50));
    EXPECT_EQ(plan.horizon, TOMORROW_TIMES.times.at("fajr"));
    // Prayers take no time and split the gap around them. Sunrise, though among the times, makes
    // no row and splits nothing, and the Fajr at the start is not listed while the one at the
    // horizon is.
    EXPECT_EQ(rows(plan), (QStringList{"gap gap 04:50:00.000-12:10:00.000", "prayer dhuhr 12:10:00.000-12:10:00.000",
                                       "gap gap 12:10:00.000-15:30:00.000", "prayer asr 15:30:00.000-15:30:00.000",
                                       "gap gap 15:30:00.000-18:05:00.000", "prayer maghrib 18:05:00.000-18:05:00.000",
                                       "gap gap 18:05:00.000-19:30:00.000", "prayer isha 19:30:00.000-19:30:00.000",
                                       "gap gap 19:30:00.000-04:49:00.000", "prayer fajr 04:49:00.000-04:49:00.000"}));
    QStringList keys;
    for (const SegmentSummary& s : plan.segments) {
        keys << s.start_key + ">" + s.end_key;
        EXPECT_EQ(s.covered_ms, 0);
        EXPECT_EQ(s.remaining_ms, s.interval_ms);
    }
    EXPECT_EQ(keys, (QStringList{"fajr>dhuhr", "dhuhr>asr", "asr>maghrib", "maghrib>isha", "isha>fajr"}));
    expect_segments_cover(plan);
    // A gap carries its length here as well: 04:50 to 12:10 is 7 h 20 min, or 26400000 ms.
    EXPECT_EQ(plan.entries.front().source_duration_ms, (7 * 60 + 20) * 60000LL);
    EXPECT_EQ(plan.entries[1].prayer_key, "dhuhr");
}

TEST(Timeline, StartAnchors) {
    struct Case {
        QString anchor;
        DateTime now;
        DateTime start;
        QString first_key;
        std::size_t segments;
    };
    // At 21:15 Isha has passed, so one interval is left, up to Fajr. At 00:20 today's Fajr is
    // still ahead and adds a sixth. In the third case now lies beyond tomorrow's 04:49, which
    // would leave nothing to plan. A prayer anchor takes no notice of now: Dhuhr at 12:10 is used
    // although it is already 15:00.
    const std::vector<Case> cases{
        {"now", today_at(21, 15, 7, 400), today_at(21, 15, 7), "now", 1},
        {"now", today_at(0, 20), today_at(0, 20), "now", 6},
        {"now", on(TODAY.addDays(1), 5, 0), today_at(4, 50), "fajr", 5},  // stale times: back to today's Fajr
        {"dhuhr", today_at(15, 0), today_at(12, 10), "dhuhr", 4},
    };
    for (const Case& c : cases) {
        const TimelinePlan plan = build(playlist(c.anchor, {}, {}), {}, c.now);
        EXPECT_EQ(plan.start.iso(), c.start.iso()) << c.anchor.toStdString();
        EXPECT_EQ(plan.segments.size(), c.segments) << c.anchor.toStdString();
        EXPECT_EQ(plan.segments.front().start_key, c.first_key);
        expect_segments_cover(plan);
    }
}

TEST(Timeline, TracksYieldToFixedClips) {
    // The minute track started at 09:59 ends exactly at 10:00. Putting the half-second file before
    // it makes it overrun the clip by 500 ms, the smaller case where a cut is needed.
    const std::map<QString, std::int64_t> durations{
        {"/a/half.mp3", 500}, {"/a/minute.mp3", 60000}, {"/a/next.mp3", 30000}, {"/c/news.mp3", 60000}};
    const std::vector<ScheduledClip> clips{clip("news", "10:00", "/c/news.mp3")};
    // Ending right when the clip is due: not cut.
    const TimelinePlan exact = build(playlist("now", {"/a/minute.mp3", "/a/next.mp3"}, durations), clips, today_at(9, 59));
    EXPECT_EQ(rows(exact).mid(0, 3), (QStringList{"track minute.mp3 09:59:00.000-10:00:00.000",
                                                  "fixed news.mp3 10:00:00.000-10:01:00.000",
                                                  "track next.mp3 10:01:00.000-10:01:30.000"}));
    // Half a second later it is cut at the clip, and the next file follows the clip.
    const TimelinePlan cut =
        build(playlist("now", {"/a/half.mp3", "/a/minute.mp3", "/a/next.mp3"}, durations), clips, today_at(9, 59));
    EXPECT_EQ(rows(cut).mid(0, 4), (QStringList{"track half.mp3 09:59:00.000-09:59:00.500",
                                                "track minute.mp3 09:59:00.500-10:00:00.000 cut",
                                                "fixed news.mp3 10:00:00.000-10:01:00.000",
                                                "track next.mp3 10:01:00.000-10:01:30.000"}));
    // Played from 09:59:00.500 to 10:00:00, so 59500 ms, while the source length stays whole. The
    // missing half second is not made up after the clip.
    EXPECT_EQ(cut.entries[1].played_duration_ms, 59500);
    EXPECT_EQ(cut.entries[1].source_duration_ms, 60000);
    EXPECT_EQ(cut.entries[2].path, "/c/news.mp3");
    EXPECT_TRUE(cut.unknown_duration_files.isEmpty());
    // A clip due at the very start plays before any track.
    const TimelinePlan first = build(playlist("now", {"/a/next.mp3"}, durations), clips, today_at(10, 0));
    EXPECT_EQ(rows(first).mid(0, 2), (QStringList{"fixed news.mp3 10:00:00.000-10:01:00.000",
                                                  "track next.mp3 10:01:00.000-10:01:30.000"}));
}

TEST(Timeline, FixedClipsOrderAndSelection) {
    const std::map<QString, std::int64_t> durations{{"/c/one.mp3", 120000}, {"/c/two.mp3", 60000}};
    DailyBroadcastConfig config;  // a Saturday runs the general profile
    ScheduledClip friday_only = clip("friday-talk", "13:00", "/c/one.mp3");
    friday_only.profile = "friday";
    // Kept on a Saturday despite its "friday" profile, whereas friday-talk is dropped. Its id ends
    // in the date of TODAY.
    ScheduledClip remembrance = clip("evening-2026-03-14", "17:35", "/c/two.mp3");
    remembrance.profile = "friday";
    ScheduledClip disabled = clip("off", "13:30", "/c/one.mp3");
    disabled.enabled = false;
    // A negative offset counts as zero: the clip is expected at Maghrib itself, 18:05, and not at
    // 17:45.
    ScheduledClip negative = clip("after-maghrib", "", "/c/two.mp3", "after_prayer", "maghrib", -20);
    const std::vector<ScheduledClip> clips{
        clip("first", "09:00", "/c/one.mp3"),
        clip("second", "09:00", "/c/two.mp3"),
        clip("at-start", "09:00:00", "/c/two.mp3"),  // unreadable: left out
        clip("before-fajr", "", "/c/two.mp3", "before_prayer", "fajr", 10),
        clip("after-fajr", "", "/c/two.mp3", "after_prayer", "fajr", 10),
        clip("odd-mode", "11:00", "/c/two.mp3", "hourly"),
        clip("no-prayer", "", "/c/two.mp3", "after_prayer", "duha", 5),
        friday_only,
        remembrance,
        disabled,
        negative,
    };
    const TimelinePlan plan = build(playlist("fajr", {}, durations), clips, today_at(9, 0), &config);
    QStringList fixed;
    for (const TimelineEntry& e : plan.entries) {
        if (e.kind == "fixed") fixed << e.start.time().toString("HH:mm:ss") + " " + e.title;
    }
    // Two clips due at 09:00 play in list order, the second when the two minutes of the first are
    // over. Ten minutes before today's Fajr is 04:40, ahead of the start, so that clip belongs to
    // tomorrow's Fajr and comes last at 04:39. An unknown mode or prayer leaves a clip out.
    EXPECT_EQ(fixed, (QStringList{"05:00:00 two.mp3", "09:00:00 one.mp3", "09:02:00 two.mp3", "17:35:00 two.mp3",
                                  "18:05:00 two.mp3", "04:39:00 two.mp3"}));
    expect_segments_cover(plan);
    // Without a profile every clip is allowed.
    const TimelinePlan unfiltered = build(playlist("fajr", {}, durations), clips, today_at(9, 0));
    // The six from above and friday-talk; the disabled clip and the unreadable ones stay out
    // without a profile too.
    EXPECT_EQ(std::count_if(unfiltered.entries.begin(), unfiltered.entries.end(),
                            [](const TimelineEntry& e) { return e.kind == "fixed"; }),
              7);
}

TEST(Timeline, GapsSplitAtPrayersAndCoverageCountsOverlaps) {
    // The playlist runs out at 11:00; the next clip is due at 12:30, Dhuhr is at 12:10.
    const std::map<QString, std::int64_t> durations{{"/a/long.mp3", 2 * 3600000LL}, {"/c/clip.mp3", 60000}};
    const TimelinePlan plan =
        build(playlist("now", {"/a/long.mp3"}, durations), {clip("noon", "12:30", "/c/clip.mp3")}, today_at(9, 0));
    EXPECT_EQ(rows(plan).mid(0, 5), (QStringList{"track long.mp3 09:00:00.000-11:00:00.000",
                                                 "gap gap 11:00:00.000-12:10:00.000",
                                                 "prayer dhuhr 12:10:00.000-12:10:00.000",
                                                 "gap gap 12:10:00.000-12:30:00.000",
                                                 "fixed clip.mp3 12:30:00.000-12:31:00.000"}));
    EXPECT_EQ(plan.segments[0].covered_ms, 2 * 3600000LL);
    EXPECT_EQ(plan.segments[1].covered_ms, 60000);

    // A track across a prayer counts in both intervals; a last track past the horizon keeps its
    // end and leaves no trailing gap.
    const std::map<QString, std::int64_t> spanning{{"/a/day.mp3", 20 * 3600000LL}};
    // Twenty hours from 19:30 reach 15:30 the next day, far beyond 04:49, so the plan holds this
    // track and the closing Fajr. Coverage is limited to the interval, 9 h 19 min, and the unknown
    // files are not reached and therefore not reported.
    const TimelinePlan day = build(playlist("isha", {"/a/day.mp3", "/a/unknown.mp3", "/a/unknown.mp3"}, spanning), {}, today_at(21, 0));
    ASSERT_EQ(day.entries.size(), 2u);
    EXPECT_EQ(day.entries[0].end, today_at(19, 30).add_us(20 * US_PER_HOUR));
    EXPECT_EQ(day.segments.size(), 1u);
    EXPECT_EQ(day.segments[0].covered_ms, day.segments[0].interval_ms);
    EXPECT_EQ(day.segments[0].remaining_ms, 0);
    EXPECT_TRUE(day.unknown_duration_files.isEmpty()) << "the playout stopped at the horizon";

    // A track of unknown length is planned as one second, which keeps the playlist moving. The
    // file plays twice, covering 2000 ms, but is reported once.
    const TimelinePlan unknown = build(playlist("isha", {"/a/unknown.mp3", "/a/unknown.mp3"}, {}), {}, today_at(21, 0));
    EXPECT_EQ(rows(unknown).mid(0, 2), (QStringList{"track unknown.mp3 19:30:00.000-19:30:01.000",
                                                    "track unknown.mp3 19:30:01.000-19:30:02.000"}));
    EXPECT_EQ(unknown.unknown_duration_files, QStringList{"/a/unknown.mp3"});
    EXPECT_EQ(unknown.segments[0].covered_ms, 2000);
    // Repeats apart from each other, a clip's file among the tracks': each path once, where met.
    const TimelinePlan repeats =
        build(playlist("isha", {"/a/b.mp3", "/c/a.mp3", "/a/b.mp3", "/c/clip.mp3", "/d/e.mp3", "/c/a.mp3"}, {}),
              {clip("c", "19:30", "/c/clip.mp3")}, today_at(21, 0));
    // The clip is due at the start and comes before the tracks, so its path leads the list and is
    // not added again when the playlist reaches the same file. The order is that of playing, not
    // alphabetical.
    EXPECT_EQ(repeats.unknown_duration_files, (QStringList{"/c/clip.mp3", "/a/b.mp3", "/c/a.mp3", "/d/e.mp3"}));

    // A track across Dhuhr is one entry, and each interval counts its own part of it.
    const TimelinePlan across =
        build(playlist("fajr", {"/a/long.mp3"}, {{"/a/long.mp3", 8 * 3600000LL}}), {}, today_at(9, 0));
    EXPECT_EQ(rows(across).mid(0, 3), (QStringList{"track long.mp3 04:50:00.000-12:50:00.000",
                                                   "prayer dhuhr 12:10:00.000-12:10:00.000",
                                                   "gap gap 12:50:00.000-15:30:00.000"}));
    EXPECT_EQ(across.segments[0].covered_ms, across.segments[0].interval_ms);
    EXPECT_EQ(across.segments[0].remaining_ms, 0);
    // The track runs to 12:50, 40 minutes past Dhuhr at 12:10. The first interval is covered in
    // full by the part before.
    EXPECT_EQ(across.segments[1].covered_ms, 40 * 60000LL);
    EXPECT_EQ(across.segments[1].remaining_ms, across.segments[1].interval_ms - 40 * 60000LL);

    // A clip that runs past the horizon hides the clips after it.
    const std::map<QString, std::int64_t> clip_lengths{{"/c/long.mp3", 4 * 3600000LL}, {"/c/short.mp3", 1000}};
    const TimelinePlan past = build(playlist("isha", {}, clip_lengths),
                                    {clip("late", "02:00", "/c/long.mp3"), clip("later", "03:00", "/c/short.mp3")},
                                    today_at(21, 0));
    int fixed = 0;
    for (const TimelineEntry& e : past.entries) fixed += e.kind == "fixed";
    EXPECT_EQ(fixed, 1);
}

TEST(Timeline, AGapUnderOneMillisecondIsNotListed) {
    ZizareVurud tomorrow = TOMORROW_TIMES;
    tomorrow.times["fajr"] = tomorrow.times.at("fajr").add_us(400);
    // 9 h 19 min from 19:30 end at 04:49:00 exactly, which leaves just the 400 microseconds added
    // to Fajr above.
    const PlaylistState night = playlist("isha", {"/a/night.mp3"}, {{"/a/night.mp3", (9 * 60 + 19) * 60000LL}});
    const TimelinePlan plan = build_timeline(night, {}, TODAY_TIMES, tomorrow, today_at(21, 0), PLUS3, nullptr);
    EXPECT_EQ(rows(plan), (QStringList{"track night.mp3 19:30:00.000-04:49:00.000", "prayer fajr 04:49:00.000-04:49:00.000"}));
    ASSERT_EQ(plan.segments.size(), 1u);
    // Lengths are counted in whole milliseconds, so the interval equals the coverage and the
    // leftover microseconds do not show as remaining time.
    EXPECT_EQ(plan.segments[0].interval_ms, plan.segments[0].covered_ms);
    EXPECT_EQ(plan.segments[0].remaining_ms, 0);
}

TEST(Timeline, ADaylightSavingNightPlaysOnRealTime) {
    // Berlin's clocks go from 02:00 to 03:00 on 2026-03-29.
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    const QDate sunday(2026, 3, 29);
    // Each time is built from Berlin's wall clock on its own day, so the Fajr of this Sunday
    // already has the summer offset although the plan starts before the change.
    const auto times_of = [&](const QDate& day) {
        ZizareVurud times;
        times.day = day;
        times.times = {{"fajr", on(day, 5, 0, 0, 0, berlin)},   {"sunrise", on(day, 6, 50, 0, 0, berlin)},
                       {"dhuhr", on(day, 13, 10, 0, 0, berlin)}, {"asr", on(day, 16, 30, 0, 0, berlin)},
                       {"maghrib", on(day, 19, 30, 0, 0, berlin)}, {"isha", on(day, 21, 0, 0, 0, berlin)}};
        return times;
    };
    const std::map<QString, std::int64_t> durations{{"/a/hour.mp3", 3600000}, {"/c/news.mp3", 60000}};
    const TimelinePlan plan =
        build_timeline(playlist("now", {"/a/hour.mp3", "/a/hour.mp3"}, durations),
                       {clip("news", "02:30", "/c/news.mp3")}, times_of(sunday), times_of(sunday.addDays(1)),
                       on(sunday, 1, 30, 0, 0, berlin), berlin, nullptr);
    QStringList shown;
    for (const TimelineEntry& e : plan.entries) {
        shown << QStringLiteral("%1 %2-%3").arg(e.kind, e.start.to_zone(berlin).time().toString("HH:mm"),
                                               e.end.to_zone(berlin).time().toString("HH:mm"));
    }
    // The hour from 01:30 ends at 03:30 by the clock; the clip set for 02:30, a reading the
    // night skips, is due at that instant too and follows the track without cutting it.
    EXPECT_EQ(shown.mid(0, 5), (QStringList{"track 01:30-03:30", "fixed 03:30-03:31", "track 03:31-04:31", "gap 04:31-05:00",
                                  "prayer 05:00-05:00"}));
    ASSERT_EQ(plan.segments.size(), 6u);
    EXPECT_EQ(plan.segments[0].end_key, "fajr");
    // By the clock 01:30 to 05:00 is three and a half hours, but one of them does not exist on
    // this night.
    EXPECT_EQ(plan.segments[0].interval_ms, (2 * 60 + 30) * 60000LL);
    // Two full hours of tracks and one minute of news; the remaining 29 minutes are the gap from
    // 04:31.
    EXPECT_EQ(plan.segments[0].covered_ms, 2 * 3600000LL + 60000);
}

TEST(Timeline, ADayMadeInSlicesIsTheDayMadeAtOnce) {
    // Tracks cut by a clip, a clip due after the files ran out, gaps split at prayers, lengths
    // unknown and repeated: every place where one slice hands over to the next.
    const std::map<QString, std::int64_t> durations{
        {"/a/hour.mp3", 3600000}, {"/a/minute.mp3", 60000}, {"/c/news.mp3", 120000}};
    const PlaylistState state = playlist(
        "now", {"/a/minute.mp3", "/a/hour.mp3", "/a/unknown.mp3", "/a/hour.mp3", "/a/unknown.mp3", "/a/other.mp3"},
        durations);
    // The news at 10:30 cuts the hour that began at 10:01. The files run out soon after 11:32, so
    // the clip at 16:00 has to be waited for across Dhuhr and Asr.
    const std::vector<ScheduledClip> clips{clip("news", "10:30", "/c/news.mp3"), clip("late", "16:00", "/c/late.mp3")};
    const TimelinePlan whole = build(state, clips, today_at(10, 0));
    ASSERT_GT(whole.entries.size(), 10u);
    // With slices of one the builder stops after every step, which tries each handover; two and
    // five make it stop at other places.
    for (const std::size_t slice : {std::size_t(1), std::size_t(2), std::size_t(5)}) {
        SCOPED_TRACE(slice);
        // A new builder for each size, because advance continues from where the last call stopped.
        TimelineBuilder builder(state, clips, TODAY_TIMES, TOMORROW_TIMES, today_at(10, 0), PLUS3);
        // Starts at one because the call that returns true ends the loop without being counted.
        std::size_t slices = 1;
        while (!builder.advance(slice)) ++slices;
        // Nine steps: six tracks, two clips and the wait for the last clip.
        EXPECT_EQ(slices, (9 + slice - 1) / slice);
        const TimelinePlan made = builder.plan();
        // Compared as text first, since a difference is easier to read there; the full comparison
        // below also covers what the rows leave out, such as segments.
        EXPECT_EQ(rows(made), rows(whole));
        EXPECT_EQ(made, whole);
    }
}
