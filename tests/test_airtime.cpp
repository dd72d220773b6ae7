/*
 * Checks how playlist rows get their start and end times, either from a ready rundown that lists
 * the same paths or by adding track lengths forward and backward from the current row. Windows are
 * compared as the text format_airtime makes of them. The plain projection,
 * playlist_airtime_windows, is first checked against times written out by hand and then serves as
 * the reference for AirtimeLayout, which has to give the same text for a part of the list, for
 * slices and for a later moment. The last test covers how a layout notices that its lengths or
 * planned times have changed. Each moment is passed in, so no result depends on when the suite
 * runs.
 */
#include "raravu_rarive/programme/airtime.h"

#include <gtest/gtest.h>

using namespace raravu_rarive;

namespace {

// A fixed offset of 10800 seconds without daylight saving, so 07:00 UTC is 10:00 here whatever the
// date.
const QTimeZone PLUS3(3 * 3600);

// The day is the one that ready_for() plans on. A case that needs a later day adds days to the
// result.
DateTime at(int h, int m, int s = 0, int ms = 0) {
    return DateTime::from_wall(QDate(2026, 3, 14), QTime(h, m, s, ms), PLUS3);
}

// Comparing text keeps failures readable and turns an empty window into NONE, but parts of a
// second are lost: two windows that differ by milliseconds look equal here.
QStringList texts(const std::vector<AirtimeWindow>& windows) {
    QStringList out;
    for (const AirtimeWindow& window : windows) out << format_airtime(window);
    return out;
}

const QStringList FILES{"/m/a.mp3", "/m/b.mp3", "/m/c.mp3", "/m/d.mp3"};
const QString NONE = QStringLiteral("--:--:--  \u2192  --:--:--");

QString span(const char* from, const char* to) { return QStringLiteral("%1  \u2192  %2").arg(from, to); }

// Row 0 begins at `first_start`, and row i at hour 10 + i in +03:00, so row 2 begins at 12:00. The
// single digit put after the 1 keeps the hour valid only up to row 9. Each item plays 90 s of its
// 120 s, except item 1, whose planned play of 0 makes the projection use the whole duration.
RundownManifest ready_for(const QStringList& files, const QString& first_start = "2026-03-14T07:00:00+00:00") {
    RundownManifest manifest;
    manifest.status = "ready";
    for (qsizetype i = 0; i < files.size(); ++i) {
        RundownItem item;
        item.path = files.at(i);
        item.planned_start = i == 0 ? first_start : QStringLiteral("2026-03-14T1%1:00:00+03:00").arg(i);
        item.duration_ms = 120000;
        item.planned_play_ms = i == 1 ? 0 : 90000;
        manifest.items.push_back(item);
    }
    return manifest;
}

}  // namespace

// With row 2 current and 30 s played at 12:00:00, that row began at 11:59:30. Its 90 s take it to
// 12:01:00, where row 3 begins, while rows 1 and 0 are laid backward from 11:59:30 by 120 s and 60
// s.
TEST(Airtime, EstimateLaysRowsEndToEndAroundTheCurrentRow) {
    const std::map<QString, std::int64_t> all{
        {"/m/a.mp3", 60000}, {"/m/b.mp3", 120000}, {"/m/c.mp3", 90000}, {"/m/d.mp3", 45000}};
    struct Case {
        const char* name;
        std::map<QString, std::int64_t> durations;
        int index;
        std::int64_t position_ms;
        QStringList expected;
    };
    // A missing length stops the chain in its direction. Without b neither b nor a can be placed,
    // since a's end is b's unknown start, but c and d still follow from the current row.
    std::map<QString, std::int64_t> without_b = all;
    without_b.erase("/m/b.mp3");
    std::map<QString, std::int64_t> without_c = all;
    // A length below zero counts as unknown. The start of the current row is still known from the
    // position, so the rows before it keep their times, while it and the rows after it have none.
    without_c["/m/c.mp3"] = -5;
    const std::vector<Case> cases{
        {"all known", all, 2, 30000,
         {span("11:56:30", "11:57:30"), span("11:57:30", "11:59:30"), span("11:59:30", "12:01:00"),
          span("12:01:00", "12:01:45")}},
        {"an earlier row unknown", without_b, 2, 30000,
         {NONE, NONE, span("11:59:30", "12:01:00"), span("12:01:00", "12:01:45")}},
        {"the current row unknown", without_c, 2, 30000,
         {span("11:56:30", "11:57:30"), span("11:57:30", "11:59:30"), NONE, NONE}},
        {"no current row", all, -1, 0,
         {span("12:00:00", "12:01:00"), span("12:01:00", "12:03:00"), span("12:03:00", "12:04:30"),
          span("12:04:30", "12:05:15")}},
        {"a row past the end and a negative position", all, 9, -4000,
         {span("12:00:00", "12:01:00"), span("12:01:00", "12:03:00"), span("12:03:00", "12:04:30"),
          span("12:04:30", "12:05:15")}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(texts(playlist_airtime_windows(FILES, c.durations, RundownManifest(), c.index, c.position_ms, at(12, 0))),
                  c.expected)
            << c.name;
    }
    EXPECT_TRUE(playlist_airtime_windows({}, all, ready_for({}), 0, 0, at(12, 0)).empty());
}

// The rundown wins over the estimate here: only a has a known length, row 3 is current and 5 s are
// played, yet the four windows come from the planned times alone.
TEST(Airtime, PlannedTimesWhenTheManifestIsThisPlaylist) {
    const std::map<QString, std::int64_t> durations{{"/m/a.mp3", 1000}};
    const QStringList planned =
        texts(playlist_airtime_windows(FILES, durations, ready_for(FILES), 3, 5000, at(12, 0)));
    // 07:00 UTC shows as 10:00 at +03:00; the second item plays its whole duration.
    EXPECT_EQ(planned, (QStringList{span("10:00:00", "10:01:30"), span("11:00:00", "11:02:00"),
                                    span("12:00:00", "12:01:30"), span("13:00:00", "13:01:30")}));
    // A start without an offset keeps its own clock time.
    EXPECT_EQ(texts(playlist_airtime_windows(FILES, durations, ready_for(FILES, "2026-03-14T07:00:00"), 0, 0, at(12, 0)))
                  .front(),
              span("07:00:00", "07:01:30"));

    struct Case {
        const char* name;
        RundownManifest manifest;
    };
    // Each of these manifests must be refused as a whole. The status has to be ready, the paths
    // have to match in number and spelling, and each start has to be readable; otherwise the rows
    // are estimated.
    RundownManifest not_ready = ready_for(FILES);
    not_ready.status = "invalid";
    QStringList other_case = FILES;
    other_case[2] = "/m/C.mp3";
    const std::vector<Case> estimates{
        {"not ready", not_ready},
        {"one item fewer", ready_for(FILES.mid(0, 3))},
        {"one item more", ready_for(FILES + QStringList{"/m/e.mp3"})},
        {"a path that differs only in letter case", ready_for(other_case)},
        {"an empty planned start", ready_for(FILES, "")},
    };
    // The estimate is told from the plan by row 0: 12:00:00 plus a's 1000 ms instead of a start at
    // 10:00:00. Row 3 is empty because b, c and d have no length, where the plan would have given
    // 13:00:00.
    for (const Case& c : estimates) {
        const std::vector<AirtimeWindow> windows = playlist_airtime_windows(FILES, durations, c.manifest, 0, 0, at(12, 0));
        EXPECT_EQ(format_airtime(windows[0]), span("12:00:00", "12:00:01")) << c.name;
        EXPECT_FALSE(windows[3]) << c.name;
    }
}

TEST(Airtime, FormatsTheWindow) {
    const DateTime late = at(23, 59);
    // 150 s after 23:59:00 is 00:01:30 on the next day, which the +1 marks.
    EXPECT_EQ(format_airtime(std::pair{late, late.add_us(150 * US_PER_SECOND)}), span("23:59:00", "00:01:30") + " +1");
    EXPECT_EQ(format_airtime(std::pair{late, at(0, 0).add_days(1)}), span("23:59:00", "00:00:00") + " +1");
    // The mark says only that the end falls on a later day and does not count the days: three days
    // on is still +1.
    EXPECT_EQ(format_airtime(std::pair{late, at(0, 0).add_days(3)}), span("23:59:00", "00:00:00") + " +1");
    // Parts of a second are cut off, not rounded: 59.9 s shows as 59.
    EXPECT_EQ(format_airtime(std::pair{at(10, 0, 59, 900), at(10, 5)}), span("10:00:59", "10:05:00"));
    EXPECT_EQ(format_airtime(std::nullopt), NONE);
}

// Lengths are added to the clock's reading, not to the instant. On 29 March 01:59 plus two minutes
// reads 02:01, although Berlin's clocks go from 02:00 straight to 03:00 that night. In October
// 02:59 plus two minutes reads 03:01, although the hour from 02:00 is repeated.
TEST(Airtime, WindowsMoveOnTheWallClockOfTheirZoneAcrossADaylightSavingChange) {
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    const std::map<QString, std::int64_t> durations{{"/m/a.mp3", 120000}, {"/m/b.mp3", 60000}};
    const QStringList files{"/m/a.mp3", "/m/b.mp3"};
    struct Case {
        QDate day;
        QTime now;
        QStringList expected;
    };
    const std::vector<Case> cases{
        {QDate(2026, 3, 29), QTime(1, 59), {span("01:59:00", "02:01:00"), span("02:01:00", "02:02:00")}},
        {QDate(2026, 10, 25), QTime(2, 59), {span("02:59:00", "03:01:00"), span("03:01:00", "03:02:00")}},
    };
    for (const Case& c : cases) {
        const DateTime now = DateTime::from_wall(c.day, c.now, berlin);
        const std::vector<AirtimeWindow> windows =
            playlist_airtime_windows(files, durations, RundownManifest(), 0, 0, now);
        EXPECT_EQ(texts(windows), c.expected) << c.day.toString(Qt::ISODate).toStdString();
        // The text alone would not show a window that had lost its zone and kept only an offset.
        EXPECT_EQ(windows[1]->second.zone(), berlin);
    }
    // Planned starts written before and after the change show in the zone of `now`.
    RundownManifest manifest = ready_for(files, "2026-03-29T00:30:00+00:00");
    // Planned starts are instants and do follow the change: 00:30 UTC is 01:30 in Berlin and 01:30
    // UTC is already 03:30. Item 1 has a planned play of 0, so its 120 s duration gives the end at
    // 03:32:00.
    manifest.items[1].planned_start = "2026-03-29T01:30:00+00:00";
    EXPECT_EQ(texts(playlist_airtime_windows(files, durations, manifest, 0, 0,
                                             DateTime::from_wall(QDate(2026, 3, 29), QTime(1, 0), berlin))),
              (QStringList{span("01:30:00", "01:31:30"), span("03:30:00", "03:32:00")}));
}

// The layout answers for any run of rows what the projection of the whole list gives them, laid
// out from the rundown or end to end, at later moments too: asked first, after other runs, after
// it was laid out whole, and with the current row moved away from the row it was laid out from.
TEST(Airtime, ALayoutGivesAnyRunOfRowsTheWindowsOfTheWholeList) {
    const QStringList files{"/m/a.mp3", "/m/b.mp3", "/m/c.mp3", "/m/x.mp3", "/m/d.mp3", "/m/e.mp3", "/m/y.mp3"};
    // x and y have no known length: they end the chain in their direction.
    const std::map<QString, std::int64_t> durations{{"/m/a.mp3", 60000}, {"/m/b.mp3", 30000}, {"/m/c.mp3", 90000},
                                                    {"/m/d.mp3", 45000}, {"/m/e.mp3", 20000}};
    const int rows = int(files.size());
    struct Case {
        const char* name;
        RundownManifest manifest;
        int anchor;
        int current;
    };
    // The anchor is the row a layout is built from, and `current` is the row playing when it is
    // asked. They may lie on different sides of x, whose length is unknown: with anchor 5 and
    // current 1, the rows a to c must be placed although the chain from the anchor cannot reach
    // them.
    const Case cases[]{
        {"planned", ready_for(files), 1, 1},
        {"end to end from the current row", RundownManifest(), 4, 4},
        {"end to end, the current row before the anchor", RundownManifest(), 5, 1},
        {"end to end, the current row after the anchor", RundownManifest(), 0, 5},
        {"end to end, the current row without a length", RundownManifest(), 2, 3},
        {"no current row", RundownManifest(), 2, -1},
    };
    for (const Case& c : cases) {
        // `shared` lives through both moments and all runs, so an answer that depended on what was
        // asked before, or on the earlier `now`, would differ from that of `fresh`.
        AirtimeLayout shared(files, c.manifest, c.anchor);
        ASSERT_EQ(shared.rows(), rows) << c.name;
        for (const DateTime& now : {at(12, 0), at(12, 7, 30, 250)}) {
            const QStringList whole = texts(playlist_airtime_windows(files, durations, c.manifest, c.current, 20000, now));
            // Runs with first equal to end are included; they must give an empty list.
            for (int first = 0; first <= rows; ++first) {
                for (int end = first; end <= rows; ++end) {
                    AirtimeLayout fresh(files, c.manifest, c.anchor);
                    for (AirtimeLayout* layout : {&fresh, &shared}) {
                        EXPECT_EQ(texts(layout->windows(files, durations, first, end, c.current, 20000, now)),
                                  whole.mid(first, end - first))
                            << c.name << " rows " << first << " to " << end;
                    }
                }
            }
            // Laying out in slices of two rows returns true once nothing is left. The limit on the
            // count stops the loop if that never happens, and the windows must then equal the
            // projection.
            AirtimeLayout sliced(files, c.manifest, c.anchor);
            int slices = 0;
            while (!sliced.lay_out_more(files, durations, 2)) ASSERT_LE(++slices, rows) << c.name;
            EXPECT_EQ(texts(sliced.windows(files, durations, 0, rows, c.current, 20000, now)), whole) << c.name;
            // An end past the last row is cut to it: of the six rows asked for, one exists.
            EXPECT_TRUE(shared.windows(files, durations, rows - 1, rows + 5, c.current, 20000, now).size() == 1u)
                << c.name;
        }
    }
}

// A planned start that cannot be read is found when its row is asked for or when its slice is
// laid out; from then on every row is laid out end to end, as a layout made whole would show it.
TEST(Airtime, AnUnreadablePlannedStartFoundLateLeavesThePlanForEveryRow) {
    const std::map<QString, std::int64_t> durations{{"/m/a.mp3", 60000}, {"/m/c.mp3", 90000}, {"/m/d.mp3", 45000}};
    RundownManifest manifest = ready_for(FILES);
    manifest.items[3].planned_start = "not a time";
    // The projection reads all starts at once, meets the bad one and estimates from a's 60 s.
    // Since b has no length, rows 1 to 3 are empty.
    const QStringList whole = texts(playlist_airtime_windows(FILES, durations, manifest, 0, 0, at(12, 0)));
    ASSERT_EQ(whole.first(), span("12:00:00", "12:01:00"));
    {
        AirtimeLayout layout(FILES, manifest, 0);
        // Row 0 alone gives no reason to read row 3, so the planned 10:00:00 still stands. The
        // same row shows 12:00:00 once row 3 has been asked for.
        EXPECT_EQ(texts(layout.windows(FILES, durations, 0, 1, 0, 0, at(12, 0))).first(), span("10:00:00", "10:01:30"));
        EXPECT_FALSE(layout.uses_lengths());
        EXPECT_EQ(texts(layout.windows(FILES, durations, 3, 4, 0, 0, at(12, 0))), whole.mid(3));
        EXPECT_TRUE(layout.uses_lengths()) << "laid end to end since";
        EXPECT_EQ(texts(layout.windows(FILES, durations, 0, 4, 0, 0, at(12, 0))), whole);
    }
    {
        AirtimeLayout layout(FILES, manifest, 0);
        // Ten rows would cover the list, yet the call reports unfinished work: meeting the bad
        // start drops the plan, and the rows have to be laid end to end afterwards.
        EXPECT_FALSE(layout.lay_out_more(FILES, durations, 10));
        EXPECT_TRUE(layout.uses_lengths());
        EXPECT_EQ(texts(layout.windows(FILES, durations, 0, 4, 0, 0, at(12, 0))), whole);
    }
}

// What the layout was laid out from is checked without a path compared: a length or a planned
// time changed in place tells it to be laid out again.
TEST(Airtime, ALayoutKnowsWhenALengthOrAPlannedTimeChangedInPlace) {
    std::map<QString, std::int64_t> durations{{"/m/a.mp3", 60000}, {"/m/c.mp3", 90000}, {"/m/d.mp3", 45000}};
    AirtimeLayout chain(FILES, RundownManifest(), 0);
    EXPECT_TRUE(chain.uses_lengths());
    EXPECT_TRUE(chain.stands_for(durations, RundownManifest())) << "nothing laid out yet";
    chain.windows(FILES, durations, 0, 4, 0, 0, at(12, 0));
    chain.lay_out_more(FILES, durations, 4);
    EXPECT_TRUE(chain.stands_for(durations, RundownManifest()));
    // c's own window is empty because b before it has no length, but a changed length still counts
    // as a change to what was laid out.
    durations["/m/c.mp3"] = 91000;
    EXPECT_FALSE(chain.stands_for(durations, RundownManifest()));

    RundownManifest manifest = ready_for(FILES);
    const AirtimeLayout planned(FILES, manifest, 0);
    EXPECT_FALSE(planned.uses_lengths()) << "the rundown's times answer";
    EXPECT_TRUE(planned.stands_for(durations, manifest));
    RundownManifest copied = manifest;
    // Building from the raw characters gives the string its own buffer, so equality has to come
    // from the content and not from shared data.
    copied.items[2].planned_start = QString(manifest.items[2].planned_start.constData());
    EXPECT_TRUE(planned.stands_for(durations, copied)) << "the same times in other strings";
    manifest.items[2].planned_start = "2026-03-14T12:00:01+03:00";
    EXPECT_FALSE(planned.stands_for(durations, manifest));
    manifest = ready_for(FILES);
    // The item's planned play was 0 and stood for its 120 s duration. With 1000 it would end after
    // one second, so the start alone is not enough to compare.
    manifest.items[1].planned_play_ms = 1000;
    EXPECT_FALSE(planned.stands_for(durations, manifest));
}
