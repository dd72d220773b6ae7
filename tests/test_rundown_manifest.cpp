/*
 * Checks how a rundown is built for a stretch of air time and how it is queried afterwards. A
 * request lists content, separators, events and clip lengths; the builder fills the time between
 * the events' windows and reports what it could not do as warnings. The later tests look up items
 * and events in a manifest, join a new one to the one on the air, and check that ManifestTimes,
 * which holds the times read from a manifest, notices when these no longer match. Times are given
 * as distances from one fixed noon, so expected plans are plain numbers.
 */
#include "raravu_rarive/time/broadcast_windows.h"
#include "raravu_rarive/programme/rundown.h"

#include "support/scheduling_fixtures.h"

#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace raravu_rarive;

namespace {

// A zone without clock changes keeps the distance from noon equal to the difference of the wall
// times in the expected texts.
const QTimeZone MANIFEST_RIYADH(3 * 3600);

// Milliseconds before noon are negative. The step to microseconds happens here, so tests that need
// finer instants add them to the result.
DateTime noon_plus_ms(std::int64_t ms) {
    return DateTime::from_wall(QDate(2026, 3, 14), QTime(12, 0), MANIFEST_RIYADH, 0).add_us(ms * 1000);
}

// The table is moved into the lambda, so the function owns it and can be stored in a request after
// the caller's table is gone. Paths without an entry last 0 ms, which the builder treats as
// unusable.
DurationFor durations(std::map<QString, std::int64_t> table) {
    return [table = std::move(table)](const QString& path) {
        const auto it = table.find(path);
        return it == table.end() ? std::int64_t(0) : it->second;
    };
}

// The event time equals the window start, so an event that loses a collision keeps its whole
// length behind the winner: one of 15 s moved behind an end at 30 s ends at 45 s.
ProtectedEvent event(const QString& id, int priority, std::int64_t start_ms, std::int64_t end_ms) {
    ProtectedEvent e;
    e.id = id;
    e.kind = "scheduled";
    e.event_time = noon_plus_ms(start_ms).iso();
    e.protected_start = noon_plus_ms(start_ms).iso();
    e.protected_end = noon_plus_ms(end_ms).iso();
    e.main_path = id + ".mp3";
    e.priority = priority;
    return e;
}

// One window from noon, `length_ms` long, with the given content and separators.
RundownRequest window_of(std::int64_t length_ms, const QStringList& content, const QStringList& folders,
                         const QStringList& separators, std::map<QString, std::int64_t> table) {
    RundownRequest request;
    request.day = "2026-03-14";
    request.starts_at = noon_plus_ms(0);
    request.target_ms = length_ms;
    request.content_files = content;
    request.content_folders = folders;
    request.interstitial_files = separators;
    // With no broadcast windows set, the whole target length counts as air time; tests that need
    // narrower windows add them to the returned request.
    request.duration_for = durations(std::move(table));
    // A fixed generation time, one hour before noon, keeps the built manifest the same from run to
    // run.
    request.generated_at = noon_plus_ms(-3600000);
    return request;
}

// An item as (path, start in ms from noon, planned play).
struct Span {
    QString path;
    std::int64_t start_ms;
    std::int64_t play_ms;
    bool operator==(const Span&) const = default;
};

// GoogleTest prints values through this operator, so a failed comparison shows entries such as
// "A@0+60000" instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Span& span) {
    return out << span.path.toStdString() << "@" << span.start_ms << "+" << span.play_ms;
}

std::vector<Span> spans(const RundownManifest& manifest) {
    std::vector<Span> out;
    for (const RundownItem& item : manifest.items) {
        // Reads the start back from its stored text, so the comparisons also cover how the builder
        // wrote it. The length is the planned play, which may be shorter than the file.
        out.push_back({item.path, _as_datetime(item.planned_start).us_since(noon_plus_ms(0)) / 1000, item.planned_play_ms});
    }
    return out;
}

QStringList paths(const RundownManifest& manifest) {
    QStringList out;
    for (const RundownItem& item : manifest.items) out << item.path;
    return out;
}

}  // namespace

// Equality and hash must agree: plans that compare equal have to share a hash, or a QSet would
// keep both. The set below is given two equal plans and must hold one.
TEST(PlaybackPlan, ComparesAndHashesByAllThreeFields) {
    const EventPlaybackPlan plan("main", "/a.mp3", 1500);
    EXPECT_EQ(plan, EventPlaybackPlan("main", "/a.mp3", 1500));
    EXPECT_EQ(qHash(plan), qHash(EventPlaybackPlan("main", "/a.mp3", 1500)));
    EXPECT_NE(plan, EventPlaybackPlan("main", "/a.mp3", 1501));
    EXPECT_NE(plan, EventPlaybackPlan("after", "/a.mp3", 1500));
    EXPECT_NE(plan, EventPlaybackPlan("main", "/b.mp3", 1500));
    QSet<EventPlaybackPlan> keys{plan, EventPlaybackPlan("main", "/a.mp3", 1500)};
    EXPECT_EQ(keys.size(), 1);
}

TEST(ManifestBuilder, GivenDurationsStandForTheirFiles) {
    // The table times no content: the given durations alone do, and a 0 leaves B out.
    RundownRequest request = window_of(140000, {"A", "B", "C"}, {"f1", "f2", "f3"}, {"S"}, {{"S", 10000}});
    // Matched to the content files by position. B's 0 drops it, so A and C fill 120 s and two
    // separators of 10 s complete the 140 s. S is not content, and its length still comes from the
    // table.
    request.content_durations = {60000, 0, 60000};
    const std::vector<Span> expected{{"A", 0, 60000}, {"S", 60000, 10000}, {"C", 70000, 60000}, {"S", 130000, 10000}};
    EXPECT_EQ(spans(build_rundown_manifest(request)), expected);
}

// Once both content files have been used they return to the pool, which is reported once as
// "content-reused". At 280 s neither 60 s file fits the remaining 20 s, so separators run on to
// the end.
TEST(ManifestBuilder, AlternatesContentAndSeparatorsAndRefillsThePoolOnce) {
    // 300 s: A S B S, refill, A S B S; then no content fits, and separators fill the last 30 s.
    RundownRequest request = window_of(300000, {"A", "B"}, {"f1", "f2"}, {"S"}, {{"A", 60000}, {"B", 60000}, {"S", 10000}});
    request.source_name = "general";
    const RundownManifest manifest = build_rundown_manifest(request);
    const std::vector<Span> expected{{"A", 0, 60000},      {"S", 60000, 10000},  {"B", 70000, 60000},
                                     {"S", 130000, 10000}, {"A", 140000, 60000}, {"S", 200000, 10000},
                                     {"B", 210000, 60000}, {"S", 270000, 10000}, {"S", 280000, 10000},
                                     {"S", 290000, 10000}};
    EXPECT_EQ(spans(manifest), expected);
    EXPECT_EQ(manifest.status, "ready");
    // Warnings come in the order the filling met them, and one of a kind is enough: three
    // separators in a row do not repeat the second one.
    EXPECT_EQ(manifest.warnings, (QStringList{"content-reused", "insufficient-fitting-content"}));
    EXPECT_EQ(manifest.day, "2026-03-14");
    EXPECT_EQ(manifest.source_name, "general");
    EXPECT_EQ(manifest.generated_at, "2026-03-14T11:00:00+03:00");
    EXPECT_EQ(manifest.starts_at, "2026-03-14T12:00:00+03:00");
    EXPECT_EQ(manifest.ends_at, "2026-03-14T12:05:00+03:00");
    for (const RundownItem& item : manifest.items) {
        // A separator may be broken off while content may not; the query about activation further
        // down relies on this flag. Separators also carry no source folder.
        EXPECT_EQ(item.interruptible, item.kind == "interstitial");
        EXPECT_EQ(item.kind, item.path == "S" ? "interstitial" : "content");
        EXPECT_EQ(item.source_folder, item.path == "A" ? "f1" : (item.path == "B" ? "f2" : ""));
        EXPECT_EQ(item.duration_ms, item.planned_play_ms);
    }
}

TEST(ManifestBuilder, DegenerateInputs) {
    std::map<QString, std::int64_t> table{{"A", 60000}, {"zero", 0}};
    {  // Nothing usable: no items, the events still listed, "no-content" last.
        // Three ways for content to drop out: an empty path, a known length of 0 and a path
        // without an entry. With nothing left the manifest is invalid, yet its events are still
        // resolved, so y's conflict with x is reported.
        RundownRequest request = window_of(600000, {"", "zero", "missing"}, {}, {}, table);
        request.events = {event("x", 85, 10000, 20000), event("y", 75, 15000, 30000)};
        const RundownManifest manifest = build_rundown_manifest(request);
        EXPECT_EQ(manifest.status, "invalid");
        EXPECT_TRUE(manifest.items.empty());
        EXPECT_EQ(manifest.events.size(), 2u);
        EXPECT_EQ(manifest.warnings, (QStringList{"conflict:y:x", "no-content"}));
    }
    {  // Without a generation instant the manifest carries the time it was built.
        RundownRequest request = window_of(60000, {"A"}, {}, {}, table);
        request.generated_at.reset();
        // The clock is read before and after the build, so the generated time can be bounded from
        // both sides without knowing it exactly.
        const std::int64_t before = local_now().instant_us();
        const DateTime generated = _as_datetime(build_rundown_manifest(request).generated_at);
        EXPECT_FALSE(generated.is_naive());
        EXPECT_GE(generated.instant_us(), before);
        EXPECT_LE(generated.instant_us(), local_now().instant_us());
    }
    {  // A target of 0 or less still spans one millisecond.
        // The length of -5 is raised to 1 ms. The 60 s file cannot fit there, so that one
        // millisecond is reported as unfilled and the manifest is invalid.
        const RundownManifest manifest = build_rundown_manifest(window_of(-5, {"A"}, {}, {}, table));
        EXPECT_EQ(manifest.ends_at, "2026-03-14T12:00:00.001000+03:00");
        EXPECT_EQ(manifest.status, "invalid");
        EXPECT_EQ(manifest.warnings,
                  (QStringList{"insufficient-fitting-content", "unfilled:2026-03-14T12:00:00+03:00/1"}));
    }
    {  // An empty list of windows means no on-air time at all.
        RundownRequest request = window_of(600000, {"A"}, {}, {}, table);
        // An empty list is not the same as no list: leaving the windows unset uses the whole
        // target, while setting none allows nothing. The result is invalid, but with no air time
        // there is no gap to warn about.
        request.broadcast_windows = RundownWindows{};
        const RundownManifest manifest = build_rundown_manifest(request);
        EXPECT_EQ(manifest.status, "invalid");
        EXPECT_TRUE(manifest.warnings.isEmpty());
    }
    {  // A window shorter than a millisecond gets nothing and says nothing.
        RundownRequest request = window_of(600000, {"A"}, {}, {}, table);
        // The window lasts 500 microseconds, which is no whole millisecond and so leaves nothing
        // to fill.
        request.broadcast_windows = RundownWindows{{noon_plus_ms(0), noon_plus_ms(0).add_us(500)}};
        const RundownManifest manifest = build_rundown_manifest(request);
        EXPECT_TRUE(manifest.items.empty());
        EXPECT_TRUE(manifest.warnings.isEmpty());
    }
}

// Shows what happens when content leaves time over. S1 and S2 together last 45 s, so a third
// separator is cut to the remaining 15 s; L alone lasts 70 s and is cut to 60 s. Just the last
// item of a stretch is cut.
TEST(ManifestBuilder, FillingWhenLittleFits) {
    struct Case {
        const char* name;
        QString content;
        QStringList separators;
        // Marked as any where two separators may come in either order, so the test fixes the
        // lengths that do not depend on that choice.
        std::vector<std::int64_t> plays;  // -1: any
        QStringList warnings;
    };
    const std::map<QString, std::int64_t> table{{"A", 90000}, {"S1", 20000}, {"S2", 25000}, {"L", 70000}, {"E", 60000}};
    const std::vector<Case> cases{
        {"content exactly as long as the stretch", "E", {}, {60000}, {}},
        {"short separators fill the stretch, the last cut", "A", {"S1", "S2"}, {-1, -1, 15000}, {"insufficient-fitting-content"}},
        {"nothing fits: one separator cut to the stretch", "A", {"L"}, {60000}, {}},
        {"a single separator follows itself", "A", {"S1"}, {20000, 20000, 20000}, {"insufficient-fitting-content"}},
        {"no separators and nothing fits", "A", {}, {},
         {"insufficient-fitting-content", "unfilled:2026-03-14T12:00:00+03:00/60000"}},
    };
    for (const Case& c : cases) {
        const RundownManifest manifest = build_rundown_manifest(window_of(60000, {c.content}, {}, c.separators, table));
        // Stops the test on a wrong count, since the loop below indexes the items by the expected
        // plays.
        ASSERT_EQ(manifest.items.size(), c.plays.size()) << c.name;
        for (std::size_t i = 0; i < c.plays.size(); ++i) {
            if (c.plays[i] >= 0) {
                EXPECT_EQ(manifest.items[i].planned_play_ms, c.plays[i]) << c.name;
            }
        }
        EXPECT_EQ(manifest.warnings, c.warnings) << c.name;
        EXPECT_EQ(manifest.status, c.plays.empty() ? "invalid" : "ready") << c.name;
    }
    const RundownManifest two = build_rundown_manifest(window_of(60000, {"A"}, {}, {"S1", "S2"}, table));
    EXPECT_NE(two.items[0].path, two.items[1].path);
    EXPECT_EQ(two.items[0].kind, "interstitial");
    const RundownManifest cut = build_rundown_manifest(window_of(60000, {"A"}, {}, {"L"}, table));
    // A cut shortens the planned play and leaves the file's own length alone, so the two fields
    // differ exactly where an item is broken off: 60000 planned of 70000.
    EXPECT_EQ(cut.items[0].duration_ms, 70000);
}

// The 600 s content cannot fit into 2 s, so two separators of 1 s follow each other. The choice
// among the three varies, so several builds are needed to catch a repeat.
TEST(ManifestBuilder, SeparatorsThatFollowEachOtherDifferWhenTheyCan) {
    const std::map<QString, std::int64_t> table{{"A", 600000}, {"S1", 1000}, {"S2", 1000}, {"S3", 1000}};
    for (int run = 0; run < 20; ++run) {
        const RundownManifest manifest = build_rundown_manifest(window_of(2000, {"A"}, {}, {"S1", "S2", "S3"}, table));
        ASSERT_EQ(manifest.items.size(), 2u);
        EXPECT_NE(manifest.items[0].path, manifest.items[1].path);
    }
}

// Rather than one fixed plan, this checks rules that hold for whatever separators are chosen, and
// builds each case ten times because the choice varies.
TEST(ManifestBuilder, SeparatorsFillEveryStretchThatNoContentFits) {
    // Content of minutes, separators of 5, 8 and 11 s, and events that leave stretches no
    // content fits: each stretch is heard to its end, no separator follows itself, only the
    // last item of a stretch is cut, and nothing reaches into an event's window.
    struct Case {
        const char* name;
        std::int64_t length_ms;
        // In the 164 s case C2 leaves 14 s. If S5 comes first, 9 s remain: S5 would fit but was
        // just heard, and S11 is too long, so S11 is cut to 9 s. If S11 comes first, S5 is cut to
        // 3 s.
        QStringList separators;
        // Events must be listed in order of time and without overlaps, because the loop that works
        // out the stretches walks them once from front to back.
        std::vector<std::pair<std::int64_t, std::int64_t>> events;  // protected windows, ms from noon
    };
    const std::map<QString, std::int64_t> table{{"C1", 200000}, {"C2", 150000}, {"S5", 5000}, {"S8", 8000}, {"S11", 11000}};
    const std::vector<Case> cases{
        {"39.7 s before an event", 389700, {"S5", "S8", "S11"}, {{389700, 400000}}},
        {"a stretch of 2 s before an event", 152000, {"S5", "S8", "S11"}, {{152000, 160000}}},
        {"only the separator just heard fits: another one, cut", 164000, {"S5", "S11"}, {}},
        {"separators all longer than the stretch", 153000, {"S5", "S8"}, {}},
        {"gaps between events and at the window's end", 700000, {"S8", "S11"}, {{240000, 300000}, {500000, 560000}}},
    };
    for (const Case& c : cases) {
        for (int run = 0; run < 10; ++run) {
            RundownRequest request = window_of(c.length_ms, {"C2", "C1"}, {}, c.separators, table);
            for (std::size_t e = 0; e < c.events.size(); ++e)
                request.events.push_back(event(QStringLiteral("e%1").arg(e), 85, c.events[e].first, c.events[e].second));
            const RundownManifest manifest = build_rundown_manifest(request);
            // The stretches [from, to) between the events, each to be covered without a gap.
            std::vector<std::pair<std::int64_t, std::int64_t>> stretches;
            std::int64_t from = 0;
            for (const auto& [start, end] : c.events) {
                // An event at the very start leaves no stretch before it. The limit keeps a
                // stretch inside the window when an event begins past its end.
                if (start > from) stretches.emplace_back(from, std::min(start, c.length_ms));
                from = end;
            }
            // Adds the time after the last event. When that event ends at or past the window's
            // end, as in the first two cases, there is nothing to add.
            if (from < c.length_ms) stretches.emplace_back(from, c.length_ms);
            // Runs on across the stretches and is not reset, so it walks the whole plan once and
            // can be compared with the number of items at the end.
            std::size_t item = 0;
            for (const auto& [begin, end] : stretches) {
                std::int64_t cursor = begin;
                while (cursor < end) {
                    ASSERT_LT(item, manifest.items.size()) << c.name;
                    const RundownItem& placed = manifest.items[item];
                    const Span span = spans(manifest)[item];
                    // The start must be exactly where the item before it ended, which rules out a
                    // gap as well as an overlap. It stops the test, as the cursor would mean
                    // nothing after a mismatch.
                    ASSERT_EQ(span.start_ms, cursor) << c.name << " item " << item;
                    cursor += placed.planned_play_ms;
                    EXPECT_LE(cursor, end) << c.name;
                    // Content plays whole; a separator is cut only where its stretch ends.
                    if (placed.kind == "content" || cursor < end) {
                        EXPECT_EQ(placed.planned_play_ms, placed.duration_ms) << c.name;
                    }
                    if (item > 0 && placed.kind == "interstitial") {
                        // Compares with the item before it in the plan even across an event, so a
                        // separator may not return right after the event either.
                        EXPECT_NE(placed.path, manifest.items[item - 1].path) << c.name;
                    }
                    ++item;
                }
            }
            // The stretches are covered by exactly these items, so one left over would have been
            // placed inside an event's window or past the end.
            EXPECT_EQ(item, manifest.items.size()) << c.name;
            for (const QString& warning : manifest.warnings) EXPECT_FALSE(warning.startsWith("unfilled:")) << c.name;
        }
    }
}

// C1 fills 200 s of the 350 s before the event, and it does not fit again in the 150 s left or the
// 40 s after the event. Both gaps are reported separately, while the general warning appears once.
TEST(ManifestBuilder, WithoutSeparatorsAnUnfilledStretchIsReportedWithItsTimeAndLength) {
    RundownRequest request = window_of(400000, {"C1"}, {}, {}, {{"C1", 200000}});
    request.events = {event("x", 85, 350000, 360000)};
    const RundownManifest manifest = build_rundown_manifest(request);
    EXPECT_EQ(spans(manifest), (std::vector<Span>{{"C1", 0, 200000}}));
    EXPECT_EQ(manifest.warnings, (QStringList{"content-reused", "insufficient-fitting-content",
                                              "unfilled:2026-03-14T12:03:20+03:00/150000",
                                              "unfilled:2026-03-14T12:06:00+03:00/40000"}));
    // Reads the warning back into a start and a length. Callers can depend on the text form: a
    // time with an offset, a slash, then milliseconds.
    const std::optional<UnfilledStretch> first = unfilled_stretch(manifest.warnings[2]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->start, noon_plus_ms(200000));
    EXPECT_EQ(first->length_ms, 150000);
    // Near misses must give no value: the bare prefix, a time without an offset, a length that is
    // no number, and warnings of another kind.
    for (const char* other : {"insufficient-fitting-content", "unfilled:", "unfilled:2026-03-14T12:03:20/5",
                                 "unfilled:2026-03-14T12:03:20+03:00/x", "empty-event:x"})
        EXPECT_FALSE(unfilled_stretch(QString::fromLatin1(other))) << other;
}

// The next file is sought away from the last two folders, then away from the last one, then in
// list order. After a1 and b1, excluding both folders leaves nothing; excluding just B leaves a2,
// so it comes before b2.
TEST(ManifestBuilder, FolderLookBackPrefersAFolderNotJustPlayed) {
    const std::map<QString, std::int64_t> table{{"a1", 1000}, {"a2", 1000}, {"a3", 1000}, {"b1", 1000}, {"b2", 1000}};
    // After A, B the candidates are from A and B only: depth 2 excludes both, depth 1 leaves A.
    EXPECT_EQ(paths(build_rundown_manifest(window_of(4000, {"a1", "b1", "b2", "a2"}, {"A", "B", "B", "A"}, {}, table))),
              (QStringList{"a1", "b1", "a2", "b2"}));
    // Everything from the folder just played: list order.
    EXPECT_EQ(paths(build_rundown_manifest(window_of(3000, {"a1", "a2", "a3"}, {"A", "A", "A"}, {}, table))),
              (QStringList{"a1", "a2", "a3"}));
    // A dropped file does not shift the folder slots after it; missing slots are empty.
    const RundownManifest slotted = build_rundown_manifest(window_of(3000, {"a1", "zero", "b1", "a2"}, {"A", "Z", "B"}, {}, table));
    ASSERT_EQ(slotted.items.size(), 3u);
    // The folder list is matched by position in the original content list. If dropping "zero"
    // closed up the files alone, b1 would wrongly get the slot "Z".
    EXPECT_EQ(slotted.items[1].path, "b1");
    EXPECT_EQ(slotted.items[1].source_folder, "B");
    EXPECT_EQ(slotted.items[2].source_folder, "");
}

// The overlap asked for is 2000 ms but 1333 ms is used, a third of Q's 4000 ms rounded down. P
// then plays 9000 - 1333 = 7667 ms and Q starts there, so the plan ends before 13 s.
TEST(ManifestBuilder, CrossfadeOverlapShortensTheEarlierItem) {
    // Q is fitted into the 4 s left after P, then pulled 1333 ms into P's tail.
    RundownRequest request = window_of(13000, {"P", "Q"}, {"a", "b"}, {}, {{"P", 9000}, {"Q", 4000}});
    request.overlap_ms = 2000;
    const std::vector<Span> expected{{"P", 0, 7667}, {"Q", 7667, 4000}};
    const RundownManifest manifest = build_rundown_manifest(request);
    EXPECT_EQ(spans(manifest), expected);
    // The overlap shortens the planned play of P and not its file length, just as a cut does.
    EXPECT_EQ(manifest.items[0].duration_ms, 9000);

    // A negative overlap counts as none; taken literally it would open a silent gap between the
    // items.
    request.overlap_ms = -2000;
    EXPECT_EQ(spans(build_rundown_manifest(request)), (std::vector<Span>{{"P", 0, 9000}, {"Q", 9000, 4000}}));

    // No overlap into the first item of a window, even when the item before it ends right there.
    request = window_of(13000, {"P", "Q"}, {"a", "b"}, {}, {{"P", 9000}, {"Q", 4000}});
    request.overlap_ms = 2000;
    // The windows touch at 9 s, so P ends exactly where Q begins. Q is still the first item of its
    // window and must not be pulled back into the previous one.
    request.broadcast_windows = RundownWindows{{noon_plus_ms(0), noon_plus_ms(9000)}, {noon_plus_ms(9000), noon_plus_ms(13000)}};
    EXPECT_EQ(spans(build_rundown_manifest(request)), (std::vector<Span>{{"P", 0, 9000}, {"Q", 9000, 4000}}));
}

TEST(ManifestBuilder, PlacesContentAroundProtectedEvents) {
    const std::map<QString, std::int64_t> table{{"A", 10000}, {"B", 10000}, {"S60", 60000}, {"L300", 300000}};
    {  // An event that starts before the window resumes the filling at its end; overlapping
       // events resume it at the later end (y lost to x: its end moved to 30 + 15 s); an event
       // outside every window changes nothing but is listed.
        RundownRequest request = window_of(70000, {"A", "B"}, {"a", "b"}, {}, table);
        // The window is 10 s shorter than the target, so "late" at 62 s lies outside the air time
        // but within the day's plan, and is listed without shaping the filling.
        request.broadcast_windows = RundownWindows{{noon_plus_ms(0), noon_plus_ms(60000)}};
        request.events = {event("late", 85, 62000, 68000), event("y", 75, 25000, 40000), event("x", 85, 20000, 30000),
                          event("early", 85, -5000, 5000)};
        const RundownManifest manifest = build_rundown_manifest(request);
        // The filling starts at 5 s, where "early" ends, and stops at 20 s for x. It resumes at 45
        // s, the moved end of y, not at 30 s. Both stretches last 15 s and hold one 10 s file.
        EXPECT_EQ(spans(manifest), (std::vector<Span>{{"A", 5000, 10000}, {"B", 45000, 10000}}));
        QStringList ids;
        for (const ProtectedEvent& e : manifest.events) ids << e.id;
        EXPECT_EQ(ids, (QStringList{"early", "x", "y", "late"}));
        EXPECT_EQ(manifest.events[2].protected_end, noon_plus_ms(45000).iso());
        EXPECT_EQ(request.events[1].protected_end, noon_plus_ms(40000).iso());  // the caller's copy is untouched
        // The conflict comes first because events are settled before any filling. The rest follows
        // the stretches: B is still unplaced after the first one, so content is reused just in the
        // second.
        EXPECT_EQ(manifest.warnings,
                  (QStringList{"conflict:y:x", "insufficient-fitting-content", "unfilled:2026-03-14T12:00:15+03:00/5000",
                               "content-reused", "unfilled:2026-03-14T12:00:55+03:00/5000"}));
    }
    {  // A window that an event covers whole gets nothing and no warning.
        RundownRequest request = window_of(60000, {"A"}, {}, {}, table);
        // The event reaches past both ends of the window, so there is no stretch to fill. The
        // manifest has no items but is not blamed for it.
        request.events = {event("x", 85, -1000, 61000)};
        const RundownManifest manifest = build_rundown_manifest(request);
        EXPECT_TRUE(manifest.items.empty());
        EXPECT_TRUE(manifest.warnings.isEmpty());
        EXPECT_EQ(manifest.events.size(), 1u);
    }
    {  // Content placed before returns when nothing unplaced fits a later stretch.
        RundownRequest request = window_of(180000, {"S60", "L300"}, {}, {}, table);
        request.events = {event("x", 85, 60000, 120000)};
        const RundownManifest manifest = build_rundown_manifest(request);
        // L300 is still unplaced but too long for the 60 s after the event. S60 is taken again
        // rather than leaving the stretch empty, and the reuse is reported.
        EXPECT_EQ(spans(manifest), (std::vector<Span>{{"S60", 0, 60000}, {"S60", 120000, 60000}}));
        EXPECT_EQ(manifest.warnings, (QStringList{"content-reused"}));
    }
}

namespace {

// Takes the start as text so that a test can plant one that cannot be read. The kind follows from
// the flag, which keeps the two consistent.
RundownItem planned(const QString& path, const QString& start, std::int64_t duration_ms, std::int64_t play_ms,
                    bool interruptible = false) {
    RundownItem item;
    item.path = path;
    item.kind = interruptible ? "interstitial" : "content";
    item.planned_start = start;
    item.duration_ms = duration_ms;
    item.planned_play_ms = play_ms;
    item.interruptible = interruptible;
    return item;
}

}  // namespace

TEST(ManifestQueries, ExpectedItemAtAnInstant) {
    RundownManifest manifest;
    manifest.status = "invalid";  // not consulted
    // An item lasts for its planned play, or its file length when that is 0: i1 covers 30 s and i3
    // covers nothing. Items whose start is unreadable or has no offset are passed over but still
    // count in the index, so i0 has index 2.
    manifest.items = {
        planned("bad", "12:00 yesterday", 60000, 60000),
        planned("naive", "2026-03-14T12:00:00", 60000, 60000),
        planned("i0", "2026-03-14T12:00:00+03:00", 60000, 60000),
        planned("i1", "2026-03-14T12:01:00+03:00", 30000, 0),
        planned("i2", "2026-03-14T12:01:30+03:00", 45000, 90000),
        planned("i3", "2026-03-14T12:03:00+03:00", 0, 0),
        planned("overlapping", "2026-03-14T12:02:00+03:00", 120000, 120000),
    };
    struct Case {
        DateTime now;
        int index;  // -1: none
        // Counted in whole milliseconds, rounded down, and held to the file's length. At 160 s, i2
        // has been running for 70 s but its file lasts 45 s, so the position is 45000. The item
        // listed first wins over the overlapping one.
        std::int64_t position_ms;
    };
    const std::vector<Case> cases{
        {noon_plus_ms(0), 2, 0},
        {noon_plus_ms(59999).add_us(900), 2, 59999},
        {noon_plus_ms(60000), 3, 0},
        {noon_plus_ms(89999), 3, 29999},
        {noon_plus_ms(90000), 4, 0},
        {noon_plus_ms(160000), 4, 45000},  // past the file, inside its window; also inside the next one
        {noon_plus_ms(180000), 6, 60000},
        {noon_plus_ms(-1), -1, 0},
        {noon_plus_ms(240000), -1, 0},
        {noon_plus_ms(30000).to_zone(QTimeZone::utc()), 2, 30000},
    };
    for (const Case& c : cases) {
        const std::optional<ExpectedItem> found = expected_item_at(manifest, c.now);
        if (c.index < 0) {
            EXPECT_FALSE(found) << c.now.iso().toStdString();
            continue;
        }
        ASSERT_TRUE(found) << c.now.iso().toStdString();
        EXPECT_EQ(found->index, c.index) << c.now.iso().toStdString();
        EXPECT_EQ(found->item, manifest.items[std::size_t(c.index)]);
        EXPECT_EQ(found->position_ms, c.position_ms) << c.now.iso().toStdString();
    }
    EXPECT_FALSE(expected_item_at(RundownManifest(), noon_plus_ms(0)));
}

// The items here are in order, with pauses after "b" and at the end. An instant in a pause must
// give no item, even though an earlier item is the last to have started.
TEST(ManifestQueries, ExpectedItemAtInAPlanOfItemsOneAfterAnother) {
    // Items that neither overlap nor go back in time: the search may stop at the item that starts last.
    RundownManifest manifest;
    manifest.items = {
        planned("a", "2026-03-14T12:00:00+03:00", 60000, 60000),
        planned("b", "2026-03-14T12:01:00+03:00", 30000, 0),
        planned("empty", "2026-03-14T12:01:30+03:00", 0, 0),
        planned("c", "2026-03-14T12:02:00+03:00", 45000, 30000),
        planned("d", "2026-03-14T12:02:30+03:00", 10000, 10000),
    };
    const std::vector<std::pair<std::int64_t, int>> cases{
        {-1, -1},    {0, 0},       {59999, 0},  {60000, 1},  {89999, 1},  {90000, -1},
        {119999, -1}, {120000, 3}, {149999, 3}, {150000, 4}, {159999, 4}, {160000, -1},
    };
    for (const auto& [at_ms, index] : cases) {
        // Asks the reading itself, which can be kept for many instants, instead of the function
        // that takes just the manifest.
        const std::optional<ExpectedItem> found = ManifestTimes(manifest).item_at(manifest, noon_plus_ms(at_ms));
        EXPECT_EQ(found ? found->index : -1, index) << at_ms;
    }
    EXPECT_EQ(expected_item_at(manifest, noon_plus_ms(149999))->position_ms, 29999);
}

// An event matches when kind and id are equal and its time lies less than 90 s away on either
// side, so 89.9 s is found and 90 s is not. Ids are compared with their case.
TEST(ManifestQueries, EventForMatchesKindIdAndNinetySeconds) {
    RundownManifest manifest;
    manifest.events = {event("broken", 85, 0, 1000), event("dhuhr", 100, 0, 60000), event("clip", 85, 0, 1000),
                       event("dhuhr", 100, 0, 60000)};
    // A time that cannot be read in one event must not end the search for the others.
    manifest.events[0].event_time = "not a time";
    manifest.events[1].kind = "adhan";
    manifest.events[3].kind = "adhan";
    const auto find = [&](const QString& kind, const QString& id, std::int64_t offset_ms) {
        return event_for(manifest, kind, id, noon_plus_ms(offset_ms));
    };
    // Compares addresses: the two dhuhr events are equal in content, so comparing values would not
    // show which one was found.
    EXPECT_EQ(find("adhan", "dhuhr", -89900), &manifest.events[1]);  // the first of two matches, not a copy
    EXPECT_EQ(find("adhan", "dhuhr", 89900), &manifest.events[1]);
    EXPECT_EQ(find("adhan", "dhuhr", 90000), nullptr);
    EXPECT_EQ(find("adhan", "dhuhr", -90000), nullptr);
    EXPECT_EQ(find("scheduled", "dhuhr", 0), nullptr);
    EXPECT_EQ(find("scheduled", "clip", 0), &manifest.events[2]);
    EXPECT_EQ(find("adhan", "Dhuhr", 0), nullptr);
}

// A change of rundown may happen while a separator is planned but not during content. An index
// outside the items, including -1 for none, means nothing is being interrupted, so it is allowed
// too.
TEST(ManifestQueries, SafeActivationBoundary) {
    RundownManifest manifest;
    EXPECT_TRUE(safe_activation_boundary(manifest, 0));
    manifest.items = {planned("c", "2026-03-14T12:00:00+03:00", 1, 1), planned("s", "2026-03-14T12:00:00+03:00", 1, 1, true)};
    EXPECT_TRUE(safe_activation_boundary(manifest, -1));
    EXPECT_TRUE(safe_activation_boundary(manifest, 2));
    EXPECT_FALSE(safe_activation_boundary(manifest, 0));
    EXPECT_TRUE(safe_activation_boundary(manifest, 1));
}

// Joining keeps the rundown on the air up to the end of the item under way and takes the new one
// from there. The reading that belongs to the new rundown is updated with it and must match one
// made afresh.
TEST(ManifestQueries, AJoinedRundownIsReadAsANewReadingOfItWouldBe) {
    const auto at = [](std::int64_t s) { return noon_plus_ms(s * 1000).iso(); };
    const auto item = [&](const QString& path, std::int64_t start_s, std::int64_t length_s, bool separator = false) {
        return planned(path, at(start_s), length_s * 1000, length_s * 1000, separator);
    };
    // A window from `start_s` to `end_s`, its event time at its start.
    const auto window = [&](const QString& id, std::int64_t start_s, std::int64_t end_s) {
        return event(id, 85, start_s * 1000, end_s * 1000);
    };
    // Content 0-60 s, a separator 60-70 s, content 70-130 s; an event under way 20-40 s, one at 100-110 s.
    RundownManifest on_air;
    on_air.status = "ready";
    on_air.items = {item("a", 0, 60), item("s", 60, 10, true), item("b", 70, 60)};
    on_air.events = {window("early", 20, 40), window("late", 100, 110)};
    // The unreadable start belongs to an item that lies past the join at 60 s, so it is left
    // behind with the rest of the old plan.
    RundownManifest damaged_on_air = on_air;
    damaged_on_air.items.push_back(item("after", 130, 10));
    damaged_on_air.items.back().planned_start = "garbage";
    // Here the unreadable item is the separator right after "a". The join must still be found at
    // the end of "a".
    RundownManifest garbled = on_air;
    garbled.items[1].planned_start = "garbage";
    RundownItem unreadable = item("bad", 90, 10);
    unreadable.planned_start = "garbage";
    struct Case {
        const char* name;
        // A reference, so the manifests named in the table have to outlive it; they are declared
        // above it in the same scope.
        const RundownManifest& on_air;
        std::vector<RundownItem> next;
        std::vector<ProtectedEvent> events;
        std::int64_t now_s;
        // Unset where no join is possible. At 30 s "a" is under way and ends at 60 s, so the join
        // falls on 60 s; at 65 s the separator is under way, so it falls on 70 s.
        std::optional<std::int64_t> joined_s;
        QStringList items;
        // "early" runs from 20 to 40 s, so at 30 s it is carried over, unless the new rundown
        // plans it again. At 65 s it has ended and is dropped. "late" begins after the join and
        // comes from the new rundown or not at all.
        QStringList event_ids;
    };
    const Case cases[]{
        {"after the item under way on the air", on_air, {item("x", 60, 60), item("y", 120, 60)}, {window("next", 150, 160)},
         30, 60, {"a", "x", "y"}, {"early", "next"}},
        {"the new rundown's items before the join are left out", on_air, {item("w", 0, 60), item("x", 60, 60)}, {}, 30, 60,
         {"a", "x"}, {"early"}},
        {"an event planned again keeps its new window", on_air, {item("x", 60, 60)},
         {window("early", 20, 45), window("late", 100, 110)}, 30, 60, {"a", "x"}, {"early", "late"}},
        {"at a moment between items", on_air, {item("x", 70, 60)}, {}, 65, 70, {"s", "x"}, {}},
        {"an unreadable start in the new rundown", on_air,
         {item("x", 60, 60), unreadable, item("y", 120, 60)}, {}, 30, 60, {"a", "x", "y"}, {"early"}},
        {"an unreadable start on the air past the join", damaged_on_air, {item("x", 60, 60)}, {}, 30, 60, {"a", "x"},
         {"early"}},
        {"an unreadable separator on the air at the join", garbled, {item("x", 60, 60)}, {}, 30, 60, {"a", "x"}, {"early"}},
        // Items that overlap are searched one by one in the joined reading too.
        {"overlapping items in the new rundown", on_air, {item("x", 60, 60), item("y", 90, 60)}, {}, 30, 60,
         {"a", "x", "y"}, {"early"}},
        {"none: the rundown on the air ends first", on_air, {item("x", 0, 200)}, {}, 30, std::nullopt, {"x"}, {}},
        {"none: the rundown on the air has ended", on_air, {item("x", 140, 60)}, {}, 135, std::nullopt, {"x"}, {}},
    };
    for (const Case& c : cases) {
        RundownManifest next;
        next.status = "ready";
        next.day = "next";
        next.items = c.next;
        next.events = c.events;
        // Read before the join, from the rundown as it was planned. The join has to bring this
        // reading along, which is what the comparisons at the end check.
        ManifestTimes read(next);
        // A join that is refused must leave the new rundown whole, so its state is kept for the
        // comparison below.
        const RundownManifest before = next;
        const std::optional<DateTime> joined =
            join_rundown(c.on_air, ManifestTimes(c.on_air), next, read, noon_plus_ms(c.now_s * 1000));
        EXPECT_EQ(joined, c.joined_s ? std::optional(noon_plus_ms(*c.joined_s * 1000)) : std::nullopt) << c.name;
        QStringList items, events;
        for (const RundownItem& entry : next.items) items << entry.path;
        for (const ProtectedEvent& entry : next.events) events << entry.id;
        EXPECT_EQ(items, c.items) << c.name;
        if (!joined) {
            EXPECT_EQ(next, before) << c.name;
            continue;
        }
        EXPECT_EQ(events, c.event_ids) << c.name;
        EXPECT_EQ(next.day, "next") << c.name;
        // Reads the joined rundown from scratch as the measure for the updated reading: the same
        // readability, the same event windows and the same item at any instant tried.
        const ManifestTimes fresh(next);
        EXPECT_TRUE(read.describes(next)) << c.name;
        EXPECT_EQ(read.readable(), fresh.readable()) << c.name;
        EXPECT_EQ(read.windows(), fresh.windows()) << c.name;
        // Steps of 5 s up to 200 s cross the item bounds and go on past the end of the plans, so
        // the answer "no item" is compared as well.
        for (std::int64_t s = 0; s <= 200; s += 5) {
            const std::optional<ExpectedItem> joined_item = read.item_at(next, noon_plus_ms(s * 1000));
            const std::optional<ExpectedItem> fresh_item = fresh.item_at(next, noon_plus_ms(s * 1000));
            EXPECT_EQ(joined_item ? joined_item->index : -1, fresh_item ? fresh_item->index : -1) << c.name << " at " << s;
        }
    }
}

// A reading is worthless once the times it was made from have changed. It must notice that however
// the items were reached: by index, first or last element, iteration, removal or insertion.
TEST(ManifestQueries, AReadingSeesEveryChangeMadeInPlaceToItsItems) {
    const auto at = [](std::int64_t s) { return noon_plus_ms(s * 1000).iso(); };
    RundownManifest read_from;
    read_from.status = "ready";
    read_from.items = {planned("a", at(0), 60000, 60000), planned("s", at(60), 10000, 10000, true),
                       planned("b", at(70), 60000, 60000)};
    read_from.events = {event("late", 85, 100000, 110000)};
    const RundownItem extra = planned("c", at(130), 10000, 10000);
    struct Case {
        const char* name;
        // Works on a copy of the starting manifest, made anew for each case, so one change does
        // not carry over into the next.
        std::function<void(RundownManifest&)> change;
        // What counts is whether the times differ, not whether the items were touched. Assigning a
        // copy with equal times or changing a path leaves the reading valid.
        bool still_described;
    };
    const Case cases[]{
        {"a start through the index", [&](RundownManifest& m) { m.items[1].planned_start = at(61); }, false},
        {"a length through the index", [](RundownManifest& m) { m.items[0].duration_ms = 59000; }, false},
        {"a planned play through the last", [](RundownManifest& m) { m.items.back().planned_play_ms = 30000; }, false},
        {"a start through the first", [&](RundownManifest& m) { m.items.front().planned_start = at(1); }, false},
        {"a start through iteration",
         [&](RundownManifest& m) {
             for (RundownItem& item : m.items) item.planned_start = at(5);
         },
         false},
        {"a start through the elements to change", [&](RundownManifest& m) { m.items.edit()[2].planned_start = at(71); },
         false},
        {"an item taken out", [](RundownManifest& m) { m.items.erase(m.items.begin() + 1); }, false},
        {"an item put in place of another",
         [&](RundownManifest& m) {
             m.items.erase(m.items.begin() + 2);
             m.items.insert(m.items.begin() + 2, extra);
         },
         false},
        {"an item added", [&](RundownManifest& m) { m.items.push_back(extra); }, false},
        {"an item added and one dropped",
         [&](RundownManifest& m) {
             m.items.pop_back();
             m.items.push_back(extra);
         },
         false},
        {"items of the same times assigned", [](RundownManifest& m) { m.items = std::vector(m.items.vector()); }, true},
        {"an event time", [&](RundownManifest& m) { m.events[0].protected_end = at(111); }, false},
        // Changes to anything but the times leave the reading as it is.
        {"a path through the index", [](RundownManifest& m) { m.items[0].path = "moved"; }, true},
        {"nothing changed, the items only reached", [](RundownManifest& m) { (void)m.items.edit(); }, true},
    };
    for (const Case& c : cases) {
        RundownManifest manifest = read_from;
        // Made before the change, while the manifest is still as it was. The check after it makes
        // sure a later "false" really comes from the change.
        const ManifestTimes read(manifest);
        ASSERT_TRUE(read.describes(manifest)) << c.name;
        c.change(manifest);
        EXPECT_EQ(read.describes(manifest), c.still_described) << c.name;
        // A reading that found the same times answers again from the items it then shares.
        if (c.still_described) {
            EXPECT_TRUE(read.describes(manifest)) << c.name;
            // Moves the third item from 70 to 75 s after the reading has accepted the manifest
            // twice. Having once found the times equal must not make it miss a later change.
            manifest.items[2].planned_start = at(75);
            EXPECT_FALSE(read.describes(manifest)) << c.name << ", then a start changed";
        }
    }
}

TEST(ManifestQueries, AnUnreadableStoredTimeIsReportedOnce) {
    // The report is kept for the whole process: a text of its own for every run of this test.
    static int run = 0;
    // Month 13 and hour 99 make the text unreadable, and the counter makes it new on each repeat
    // within one process. With a fixed text a second run would see no warning.
    const QString unreadable = QStringLiteral("2026-13-%1T99:00:00+03:00").arg(++run);
    RundownManifest manifest;
    manifest.items = {planned("bad", unreadable, 1000, 1000)};
    // Must exist before the first query, as the one report is made there. Three queries for the
    // same text may add just one warning, and it has to name the text.
    const test_support::WarningCapture capture;
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(expected_item_at(manifest, noon_plus_ms(0)));
    ASSERT_EQ(capture.warnings().size(), 1);
    EXPECT_TRUE(capture.warnings().front().contains(unreadable));
}
