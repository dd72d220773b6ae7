/*
 * Runs the playlist builder and the daily special chooser over scratch trees of small audio files.
 * A playlist test fills a BroadcastLibrary, takes a request from it, changes the fields that
 * matter and builds a plan, whose general shape expect_well_formed often checks before the test
 * turns to its own point. Since order is open unless a seed is set, the tests compare sets, single
 * positions or many runs, and one test pins a full order under a fixed seed. The special tests
 * call the chooser directly, passing the earlier choice in by hand where a chain of days is
 * needed.
 */
#include "raravu_rarive/programme/audio_sources.h"
#include "raravu_rarive/programme/broadcast_sequence.h"
#include "raravu_rarive/programme/daily_broadcast.h"
#include "support/audio_fixtures.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>


#include <unistd.h>

using namespace raravu_rarive;

namespace {

// Real weekdays: the tests pass only the date, so the builder must find out from it that the
// Friday list applies.
const QDate FRIDAY(2026, 3, 13);
const QDate SATURDAY(2026, 3, 14);

// A scratch tree of small audio files; every file lasts 1000 ms unless it is added with
// another duration.
class BroadcastLibrary : public test_support::AudioTree {
public:
    // The target is the largest value the type holds, so no plan is cut short unless a test lowers
    // it. The default day is a Saturday, which makes content_folders the source as long as no
    // occasion is set.
    DailyPlaylistRequest request(const QDate& day = SATURDAY) const {
        DailyPlaylistRequest r;
        r.day = day;
        r.duration_for = duration_for();
        r.target_ms = std::numeric_limits<std::int64_t>::max();
        return r;
    }
};

// Drops order and duplicates, so comparing the size of the set with that of the list reveals a
// repeated file.
QSet<QString> as_set(const QStringList& list) { return QSet<QString>(list.cbegin(), list.cend()); }

// The invariants every plan keeps.
void expect_well_formed(const DailyPlaylistPlan& plan, bool with_separators) {
    // The loop below indexes both lists with one counter, so their sizes must match first. A
    // failed ASSERT leaves this helper only; the calling test carries on with the same plan.
    ASSERT_EQ(plan.content_files.size(), plan.folder_slots.size());
    EXPECT_EQ(as_set(plan.content_files).size(), plan.content_files.size()) << "a content file twice";
    for (const QString& skipped : plan.skipped_files) EXPECT_FALSE(plan.content_files.contains(skipped));
    // Without content there must be no lone separator either. The size formula below would also
    // give -1 for an empty plan.
    if (plan.content_files.isEmpty()) {
        EXPECT_TRUE(plan.files.isEmpty());
        return;
    }
    // Separators stand only between content files, not before the first or after the last. Three
    // content files give 2 * 3 - 1 = 5 entries, with content at 0, 2 and 4 and separators at 1 and
    // 3.
    const qsizetype expected = with_separators ? 2 * plan.content_files.size() - 1 : plan.content_files.size();
    ASSERT_EQ(plan.files.size(), expected);
    for (qsizetype i = 0; i < plan.content_files.size(); ++i) {
        const QString& content = plan.content_files.at(i);
        EXPECT_EQ(plan.files.at(with_separators ? 2 * i : i), content);
        // A slot is the folder directly holding the file, not the source that was requested:
        // A/sub/c.mp3 found through source A has the slot A/sub.
        EXPECT_EQ(path_parent(content), plan.folder_slots.at(i));
    }
}

}  // namespace

TEST(DailyPlaylist, DayKindChoosesOneSourceList) {
    BroadcastLibrary lib;
    const QString content = lib.add("content/c.mp3");
    const QString friday = lib.add("friday/f.mp3");
    const QString occasion = lib.add("occasion/o.mp3");
    struct Case {
        const char* name;
        QDate day;
        QStringList friday_folders;
        // No value means there is no occasion; an empty list means an occasion with nothing to
        // play. The second still counts as used and gives an empty plan, whereas an empty Friday
        // list leaves its flag false.
        std::optional<QStringList> occasion_folders;
        QStringList expected;
        bool used_friday;
        bool used_occasion;
    };
    const std::vector<Case> cases{
        {"friday wins over an occasion", FRIDAY, {lib.path("friday")}, QStringList{lib.path("occasion")}, {friday}, true, false},
        {"empty friday list", FRIDAY, {}, std::nullopt, {}, false, false},
        {"missing friday folders", FRIDAY, {lib.path("gone")}, std::nullopt, {}, true, false},
        {"empty occasion list", SATURDAY, {lib.path("friday")}, QStringList{}, {}, false, true},
        {"occasion", SATURDAY, {lib.path("friday")}, QStringList{lib.path("occasion")}, {occasion}, false, true},
        {"ordinary day", SATURDAY, {lib.path("friday")}, std::nullopt, {content}, false, false},
    };
    for (const Case& c : cases) {
        DailyPlaylistRequest r = lib.request(c.day);
        // Content is there in each row, so a builder that fell back to it when the Friday or
        // occasion list yields nothing would fail the rows that expect an empty plan.
        r.content_folders = {lib.path("content")};
        r.friday_folders = c.friday_folders;
        r.occasion_folders = c.occasion_folders;
        const DailyPlaylistPlan plan = build_daily_playlist(r);
        EXPECT_EQ(plan.content_files, c.expected) << c.name;
        EXPECT_EQ(plan.used_friday_sources, c.used_friday) << c.name;
        EXPECT_EQ(plan.used_occasion_sources, c.used_occasion) << c.name;
    }
}

// The days of one build share what was listed and timed; a day with other exclusions or other
// played files still gets the plan it would get alone.
TEST(DailyPlaylist, SharedContentFollowsEachDaysExclusionsAndHistory) {
    BroadcastLibrary lib;
    const QString a = lib.add("A/a.mp3", 1000);
    const QString b = lib.add("A/b.mp3", 2000);
    lib.add("A/sub/c.mp3", 3000);
    // A duration of 0 makes a file unusable: it belongs in skipped_files, not in the plan.
    lib.add("A/broken.mp3", 0);
    struct Case {
        const char* name;
        QStringList excluded_folders;
        QStringList excluded_files;
        QStringList previous;
    };
    // The order of the rows matters, because they all use the same shared content. The last row
    // repeats the first to show that the exclusions and history in between left no mark on it.
    const std::vector<Case> cases{
        {"everything", {}, {}, {}},
        {"a file left out", {}, {b}, {}},
        {"a folder left out", {lib.path("A/sub")}, {}, {}},
        {"played before", {}, {}, {a}},
        {"everything again", {}, {}, {}},
    };
    // The request keeps a pointer to this object, so it has to outlive each build that uses it.
    DailyContent shared;
    for (const Case& c : cases) {
        DailyPlaylistRequest r = lib.request();
        r.content_folders = {lib.path("A")};
        r.excluded_folders = c.excluded_folders;
        r.excluded_files = c.excluded_files;
        r.previous_content_files = c.previous;
        // Built before r.content is set, so this plan owes nothing to earlier rows and can serve
        // as the reference.
        const DailyPlaylistPlan alone = build_daily_playlist(r);
        r.content = &shared;
        const DailyPlaylistPlan plan = build_daily_playlist(r);
        expect_well_formed(plan, false);
        EXPECT_EQ(as_set(plan.content_files), as_set(alone.content_files)) << c.name;
        EXPECT_EQ(plan.skipped_files, alone.skipped_files) << c.name;
        // With one played file and the others fresh, the played one must come last, whatever the
        // shuffle did.
        if (!c.previous.isEmpty()) {
            EXPECT_EQ(plan.content_files.last(), c.previous.front()) << c.name;
        }
        // Durations run parallel to content_files, and the loop indexes them unchecked, so a wrong
        // size has to stop the test here.
        ASSERT_EQ(plan.content_durations.size(), std::size_t(plan.content_files.size())) << c.name;
        for (qsizetype i = 0; i < plan.content_files.size(); ++i) {
            EXPECT_EQ(plan.content_durations[std::size_t(i)], r.duration_for(plan.content_files.at(i))) << c.name;
        }
    }
}

TEST(DailyPlaylist, FreshBeforePlayedSeparatorsBetweenAndUnusableReported) {
    BroadcastLibrary lib;
    const QStringList fresh{lib.add("A/a1.mp3", 1000), lib.add("A/a2.mp3", 2000), lib.add("A/deep/a3.mp3", 3000),
                            lib.add("B/b1.mp3", 4000)};
    const QString played = lib.add("B/b2.mp3", 5000);
    const QString broken = lib.add("B/broken.mp3", 0);
    const QStringList separators{lib.add("sep/s1.mp3", 100), lib.add("sep/s2.mp3", 200)};
    lib.add("sep/silent.mp3", 0);
    // No seed is set, so one run could meet the rules by luck; twenty make that unlikely.
    for (int run = 0; run < 20; ++run) {
        DailyPlaylistRequest r = lib.request();
        // The fresh files lie in three folders: two in A, one in A/deep and one in B. If A/deep
        // and B are taken first, the last two both come from A, which is why the repeat check at
        // the end stops after the third slot.
        r.content_folders = {lib.path("A"), lib.path("B")};
        r.separator_folder = lib.path("sep");
        // The second is not written as listed; the third, played before, has no duration now.
        r.previous_content_files = {played, lib.path("B/../B/b1.mp3"), broken};
        const DailyPlaylistPlan plan = build_daily_playlist(r);
        expect_well_formed(plan, true);
        ASSERT_EQ(plan.content_files.size(), 5);
        // b1 is among the first four although the history names it as B/../B/b1.mp3: history
        // entries count only when written as the file is listed.
        EXPECT_EQ(as_set(plan.content_files.mid(0, 4)), as_set(fresh));
        EXPECT_EQ(plan.content_files.last(), played);
        // Being in the history does not hide an unusable file from the report. The silent
        // separator is missing here because the list covers content only.
        EXPECT_EQ(plan.skipped_files, QStringList{broken});
        // Separators in one shuffled order, starting again after the last.
        EXPECT_NE(plan.files.at(1), plan.files.at(3));
        EXPECT_EQ(plan.files.at(5), plan.files.at(1));
        EXPECT_EQ(plan.files.at(7), plan.files.at(3));
        EXPECT_EQ(as_set({plan.files.at(1), plan.files.at(3)}), as_set(separators));
        // Content gives 1000 + 2000 + 3000 + 4000 + 5000 = 15000 ms. Five content files leave four
        // gaps, so each of the two usable separators plays twice and adds 600 ms.
        EXPECT_EQ(plan.duration_ms, 15000 + 2 * 100 + 2 * 200);
        // Three folders of fresh files: no folder twice in a row while another has files.
        for (qsizetype i = 1; i < 3; ++i) EXPECT_NE(plan.folder_slots.at(i), plan.folder_slots.at(i - 1));
    }
}

TEST(DailyPlaylist, NestedAndRepeatedSourcesListEachFileOnce) {
    BroadcastLibrary lib;
    const QString top = lib.add("A/top.mp3");
    const QStringList inner{lib.add("A/B/x.mp3"), lib.add("A/B/y.mp3")};
    struct Case {
        const char* name;
        QStringList sources;
        QStringList excluded;
        QSet<QString> expected;
    };
    // An exclusion prunes what is found while walking down from a source, but does not override a
    // folder that is itself a source. So A/B stays when requested by name, even if A/B or its
    // parent A is excluded. Sources may also be single files, and missing or empty entries add
    // nothing.
    const std::vector<Case> cases{
        {"one folder written twice", {lib.path("A"), lib.path("A/"), lib.path("A/B/..")}, {}, {top, inner[0], inner[1]}},
        {"inner folder requested too", {lib.path("A"), lib.path("A/B")}, {}, {top, inner[0], inner[1]}},
        {"excluded inner folder requested explicitly", {lib.path("A"), lib.path("A/B")}, {lib.path("A/B")},
         {top, inner[0], inner[1]}},
        {"excluded inner folder", {lib.path("A")}, {lib.path("A/B")}, {top}},
        {"excluded outer folder", {lib.path("A/B")}, {lib.path("A")}, {inner[0], inner[1]}},
        {"a single file", {top, lib.path("missing.mp3"), ""}, {}, {top}},
    };
    for (const Case& c : cases) {
        DailyPlaylistRequest r = lib.request();
        r.content_folders = c.sources;
        r.excluded_folders = c.excluded;
        const DailyPlaylistPlan plan = build_daily_playlist(r);
        // Needed beside the set comparison below, which would hide a file listed twice.
        expect_well_formed(plan, false);
        EXPECT_EQ(as_set(plan.content_files), c.expected) << c.name;
    }
}

TEST(DailyPlaylist, ExcludedFilesAreNeitherContentNorSeparator) {
    BroadcastLibrary lib;
    const QString kept = lib.add("A/kept.mp3");
    const QString excluded = lib.add("A/excluded.mp3");
    const QString shared = lib.add("A/shared.mp3");
    const QString separator = lib.add("sep/s.mp3");
    DailyPlaylistRequest r = lib.request();
    r.content_folders = {lib.path("A")};
    r.separator_folder = lib.path();  // the whole library: content files may be separators too
    // Entries that name no existing file, or nothing at all, must have no effect on the others.
    r.excluded_files = {excluded, lib.path("A/none.mp3"), ""};
    const DailyPlaylistPlan plan = build_daily_playlist(r);
    expect_well_formed(plan, true);
    EXPECT_EQ(as_set(plan.content_files), as_set({kept, shared}));
    // The separator folder covers the whole library, so the excluded file could come in by that
    // way as well as through A.
    EXPECT_FALSE(plan.files.contains(excluded));
    EXPECT_TRUE(as_set({kept, shared, separator}).contains(plan.files.at(1)));
}

TEST(DailyPlaylist, TargetStopsBeforeTheNextContentFile) {
    BroadcastLibrary lib;
    for (int i = 0; i < 5; ++i) lib.add(QStringLiteral("A/%1.mp3").arg(i), 1000);
    lib.add("A/zero.mp3", 0);
    lib.add("sep/s.mp3", 300);
    DailyPlaylistRequest r = lib.request();
    r.content_folders = {lib.path("A")};
    r.separator_folder = lib.path("sep");
    // After the first file the total is 1000, still under 1001, so a second one follows whole:
    // 1000 + 300 + 1000 = 2300 ms. The separator does not count towards the decision, or 1300
    // would have ended the plan after one file.
    r.target_ms = 1001;
    DailyPlaylistPlan plan = build_daily_playlist(r);
    EXPECT_EQ(plan.content_files.size(), 2);
    EXPECT_EQ(plan.files.size(), 3);
    EXPECT_EQ(plan.duration_ms, 2300);
    // A target of 0 is met before the first file. The unusable file is still reported, so the
    // report does not depend on how far the plan got.
    r.target_ms = 0;
    plan = build_daily_playlist(r);
    EXPECT_TRUE(plan.files.isEmpty());
    EXPECT_EQ(plan.duration_ms, 0);
    EXPECT_EQ(plan.skipped_files, QStringList{lib.path("A/zero.mp3")});
}

TEST(DailyPlaylist, AvoidsThePreviousPlansFolderAtEachPosition) {
    BroadcastLibrary lib;
    for (int i = 0; i < 3; ++i) {
        lib.add(QStringLiteral("A/%1.mp3").arg(i));
        lib.add(QStringLiteral("B/%1.mp3").arg(i));
    }
    for (int run = 0; run < 20; ++run) {
        DailyPlaylistRequest r = lib.request();
        r.content_folders = {lib.path("A"), lib.path("B")};
        // The previous plan had A in its first two positions, so both must now be B, even though
        // that repeats B. Later positions have no earlier slot to avoid.
        r.previous_folder_slots = {lib.path("A"), lib.path("A")};
        const DailyPlaylistPlan plan = build_daily_playlist(r);
        ASSERT_EQ(plan.folder_slots.size(), 6);
        EXPECT_EQ(plan.folder_slots.at(0), lib.path("B"));
        // Avoiding the previous plan's folder wins over avoiding a repeat.
        EXPECT_EQ(plan.folder_slots.at(1), lib.path("B"));
    }
    std::mt19937_64 rng(7);
    for (int draw = 0; draw < 20; ++draw) {
        // Where the two folders to avoid cover all candidates, the first of them weighs more: A is
        // avoided and B returned. A third candidate satisfies both, and a lone candidate is
        // returned though both arguments name it.
        EXPECT_EQ(_choose_folder({"A", "B"}, "A", "B", rng), "B");
        EXPECT_EQ(_choose_folder({"A", "B", "C"}, "A", "B", rng), "C");
        EXPECT_EQ(_choose_folder({"A"}, "A", "A", rng), "A");
    }
}

TEST(DailySpecial, SameFileAllDayAndNotYesterdays) {
    BroadcastLibrary lib;
    QStringList files;
    for (int i = 0; i < 6; ++i) files << lib.add(QStringLiteral("adhkar/%1.mp3").arg(i));
    const QString folder = lib.path("adhkar");
    const auto first = choose_daily_special(folder, SATURDAY, {}, lib.duration_for());
    ASSERT_TRUE(first);
    EXPECT_TRUE(files.contains(*first));
    EXPECT_EQ(choose_daily_special(folder, SATURDAY, {}, lib.duration_for()), first);
    // The seed is the resolved folder: another way of writing it changes nothing.
    EXPECT_EQ(choose_daily_special(lib.path("adhkar/./") , SATURDAY, {}, lib.duration_for()), first);
    // The current directory belongs to the whole process, so it is put back for later tests. The
    // check in between is an EXPECT, which lets the restore run even when it fails.
    const QString saved = QDir::currentPath();
    QDir::setCurrent(lib.path());
    EXPECT_EQ(choose_daily_special("adhkar", SATURDAY, {}, lib.duration_for()), first);
    QDir::setCurrent(saved);

    QDate day = SATURDAY;
    QString previous = *first;
    for (int i = 0; i < 30; ++i) {
        day = day.addDays(1);
        // Each day's choice becomes the next day's file to avoid. Of six files, one is excluded
        // and at most one more is yesterday's, so at least four remain.
        const auto chosen = choose_daily_special(folder, day, previous, lib.duration_for(), {files.at(0)});
        ASSERT_TRUE(chosen);
        EXPECT_NE(*chosen, previous);
        EXPECT_NE(*chosen, files.at(0));
        previous = *chosen;
    }
}

TEST(DailySpecial, UsableFilesOnly) {
    BroadcastLibrary lib;
    const QString only = lib.add("one/only.mp3");
    lib.add("silent/a.mp3", 0);
    lib.add("silent/b.mp3", 0);
    // Avoiding yesterday's file gives way when it is the only one: a repeat is better than no
    // special.
    EXPECT_EQ(choose_daily_special(lib.path("one"), SATURDAY, only, lib.duration_for()), only);
    EXPECT_EQ(choose_daily_special(only, FRIDAY, {}, lib.duration_for()), only);
    EXPECT_EQ(choose_daily_special(only, FRIDAY, {}, lib.duration_for(), {only}), std::nullopt);
    EXPECT_EQ(choose_daily_special(lib.path("silent"), SATURDAY, {}, lib.duration_for()), std::nullopt);
    // Without a duration lookup nothing is known to be silent, so the same folder that gave no
    // result above now gives a file.
    EXPECT_TRUE(choose_daily_special(lib.path("silent"), SATURDAY));
    EXPECT_EQ(choose_daily_special(lib.path("missing"), SATURDAY), std::nullopt);
    EXPECT_EQ(choose_daily_special("", SATURDAY), std::nullopt);
}

TEST(DailySpecial, SeedMaterial) {
    // "<day>|<purpose>|<folders in code point order>"
    EXPECT_EQ(_seed(SATURDAY, {"/b", "/a"}, "special"), sha256_seed("2026-03-14|special|/a|/b"));
    // The day is part of the seed, so the same folder gets another seed on another date.
    EXPECT_NE(_seed(SATURDAY, {"/a"}, "special"), _seed(FRIDAY, {"/a"}, "special"));
}

// The order a seed gives over a small library, pinned: the builder's bookkeeping (folder pools,
// the choice among folders, fresh before played) may change how it works, never what it gives.
TEST(DailyPlaylist, SeedGivesThePinnedOrder) {
    BroadcastLibrary lib;
    // Folders of different sizes empty at different picks, from two sources, one nested.
    for (int i = 0; i < 5; ++i) lib.add(QStringLiteral("one/A/a%1.mp3").arg(i), 1000 + i);
    for (int i = 0; i < 3; ++i) lib.add(QStringLiteral("one/B/b%1.mp3").arg(i), 2000 + i);
    lib.add("one/B/deep/d0.mp3", 3000);
    for (int i = 0; i < 4; ++i) lib.add(QStringLiteral("two/C/c%1.mp3").arg(i), 4000 + i);
    lib.add("two/E/e0.mp3", 5000);
    lib.add("sep/s0.mp3", 100);
    lib.add("sep/s1.mp3", 200);
    DailyPlaylistRequest r = lib.request();
    r.content_folders = {lib.path("one"), lib.path("two")};
    r.separator_folder = lib.path("sep");
    // These three must close the plan in some order; the pinned list ends with a1, b0 and c2.
    r.previous_content_files = {lib.path("one/A/a1.mp3"), lib.path("two/C/c2.mp3"), lib.path("one/B/b0.mp3")};
    // Rules out one folder for each of the first four positions: not one/A, then twice not two/C,
    // then not one/B/deep. The pinned order starts with two/E, one/A, one/B and one/A.
    r.previous_folder_slots = {lib.path("one/A"), lib.path("two/C"), lib.path("two/C"), lib.path("one/B/deep")};
    // The pinned list holds for this seed and this tree together. Adding a file, or drawing random
    // numbers in another order, can change it.
    r.seed = 20260314;
    const DailyPlaylistPlan plan = build_daily_playlist(r);
    expect_well_formed(plan, true);
    const QStringList expected{"two/E/e0.mp3",     "sep/s1.mp3", "one/A/a3.mp3", "sep/s0.mp3", "one/B/b2.mp3",
                               "sep/s1.mp3",       "one/A/a2.mp3", "sep/s0.mp3", "one/B/b1.mp3", "sep/s1.mp3",
                               "one/B/deep/d0.mp3", "sep/s0.mp3", "one/A/a0.mp3", "sep/s1.mp3", "two/C/c1.mp3",
                               "sep/s0.mp3",       "one/A/a4.mp3", "sep/s1.mp3", "two/C/c0.mp3", "sep/s0.mp3",
                               "two/C/c3.mp3",     "sep/s1.mp3", "one/A/a1.mp3", "sep/s0.mp3", "one/B/b0.mp3",
                               "sep/s1.mp3",       "two/C/c2.mp3"};
    // Compared relative to the library's root, so the list does not depend on where the scratch
    // tree lies.
    EXPECT_EQ(lib.relative(plan.files), expected);
    // Building the same request again must give an equal plan, so no state may carry over from the
    // first build.
    EXPECT_EQ(build_daily_playlist(r), plan);
}
