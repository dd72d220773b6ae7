/*
 * Checks how a rundown slot whose content has vanished is filled with separators. The helpers
 * build a manifest of back-to-back items from noon and flatten it again into short strings, so a
 * whole timeline can be compared at once. The test runs cover_vanished_content on such manifests
 * and compares the resulting rows, the returned slot and what covered_slots reads back from the
 * manifest. It then goes through the inputs that must be refused and two covers made in a row.
 */
#include "raravu_rarive/programme/rundown.h"
#include "raravu_rarive/programme/vanished_content.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace raravu_rarive;

namespace {

// A fixed offset in seconds, so no daylight-saving change can shift the expected starts.
const QTimeZone VANISHED_ZONE(3 * 3600);

DateTime vanished_noon_plus_ms(std::int64_t ms) {
    return DateTime::from_wall(QDate(2026, 3, 14), QTime(12, 0), VANISHED_ZONE, 0).add_us(ms * 1000);
}

// Items of the given files and lengths, end to end from noon; "c…" is content, "s…" a separator.
RundownManifest rundown_of(const std::vector<std::pair<QString, std::int64_t>>& items) {
    RundownManifest manifest;
    manifest.status = "ready";
    std::int64_t at = 0;
    for (const auto& [path, ms] : items) {
        RundownItem item;
        item.path = path;
        // The kind hangs on the first letter alone, so "cgone1" and "c|odd" both count as content.
        item.kind = path.startsWith('c') ? "content" : "interstitial";
        item.planned_start = vanished_noon_plus_ms(at).iso();
        item.duration_ms = ms;
        // Planned and full length start out equal; in the results, a planned length below the full
        // one marks a cut separator.
        item.planned_play_ms = ms;
        manifest.items.push_back(item);
        at += ms;
    }
    return manifest;
}

// "path planned/length @start", start in ms from noon.
std::vector<std::string> shown(const RundownManifest& manifest) {
    std::vector<std::string> out;
    for (const RundownItem& item : manifest.items) {
        // The start is parsed back from the item's ISO text, and the microsecond difference is
        // divided by 1000 to give milliseconds from noon.
        const std::int64_t start = _as_datetime(item.planned_start).us_since(vanished_noon_plus_ms(0)) / 1000;
        out.push_back(
            QString("%1 %2/%3 @%4").arg(item.path).arg(item.planned_play_ms).arg(item.duration_ms).arg(start).toStdString());
    }
    return out;
}

}  // namespace

TEST(VanishedContent, TheSlotDueIsFilledWithSeparatorsEndToEndAndTheLaterSlotsKeepTheirContent) {
    struct Case {
        const char* name;
        std::vector<SeparatorClip> separators;
        std::size_t index;
        std::vector<std::string> items;
    };
    // In the first case the 12000 ms slot takes sb for 8000, then sa cut to the remaining 4000. In
    // the third, sa at 5950 would fit the 6000 ms slot but leave a 50 ms row, so sb is expected
    // instead, cut to 6000.
    const Case cases[]{
        {"the longest that fits, another file next, the last cut",
         {{"sa", 5000}, {"sb", 8000}},
         1,
         {"c1 4000/4000 @0", "sb 8000/8000 @4000", "sa 4000/5000 @12000", "cgone2 6000/6000 @16000", "c2 4000/4000 @22000"}},
        {"a single separator follows itself",
         {{"sa", 5000}},
         1,
         {"c1 4000/4000 @0", "sa 5000/5000 @4000", "sa 5000/5000 @9000", "sa 2000/5000 @14000",
          "cgone2 6000/6000 @16000", "c2 4000/4000 @22000"}},
        {"no blip of a row at the end of a slot",
         {{"sa", 5950}, {"sb", 11950}},
         2,
         {"c1 4000/4000 @0", "cgone1 12000/12000 @4000", "sb 6000/11950 @16000", "c2 4000/4000 @22000"}},
        {"separators all longer than the slot: the shortest, cut",
         {{"sa", 20000}, {"sb", 15000}},
         1,
         {"c1 4000/4000 @0", "sb 12000/15000 @4000", "cgone2 6000/6000 @16000", "c2 4000/4000 @22000"}},
    };
    for (const Case& c : cases) {
        RundownManifest manifest = rundown_of({{"c1", 4000}, {"cgone1", 12000}, {"cgone2", 6000}, {"c2", 4000}});
        // Copied before the call, because covering replaces this row in the manifest.
        const RundownItem slot = manifest.items[c.index];
        const std::optional<CoveredSlot> covered = cover_vanished_content(manifest, c.index, c.separators);
        // Must stop the test here on an empty result, as the next lines dereference it.
        ASSERT_TRUE(covered) << c.name;
        EXPECT_EQ(*covered, (CoveredSlot{slot.path, slot.planned_start, slot.planned_play_ms})) << c.name;
        EXPECT_EQ(shown(manifest), c.items) << c.name;
        // The rundown keeps what was covered, for as long as it is on the air.
        EXPECT_EQ(covered_slots(manifest), std::vector<CoveredSlot>{*covered}) << c.name;
    }
    // A separator row, a row past the end, or no separator of any length: nothing changes.
    for (const auto& [index, separators] : std::vector<std::pair<std::size_t, std::vector<SeparatorClip>>>{
             {1, {{"sa", 5000}}}, {3, {{"sa", 5000}}}, {0, {}}, {0, {{"sa", 0}}}}) {
        RundownManifest manifest = rundown_of({{"cgone1", 4000}, {"s1", 4000}, {"c2", 4000}});
        // A full copy, so that a refused call is shown to leave warnings and the other fields
        // alone as well as the items.
        const RundownManifest before = manifest;
        EXPECT_FALSE(cover_vanished_content(manifest, index, separators)) << index;
        EXPECT_EQ(manifest, before) << index;
    }
    // Two slots covered one after the other are both recorded; other warnings are not slots.
    RundownManifest manifest = rundown_of({{"c|odd", 4000}, {"c2", 6000}});
    // The second warning looks like a covered-slot record but holds no readable slot, so it must
    // be passed over and not counted.
    manifest.warnings = {"no-content-day:2026-03-14", "covered-content:unreadable"};
    ASSERT_TRUE(cover_vanished_content(manifest, 1, {{"sa", 6000}}));
    ASSERT_TRUE(cover_vanished_content(manifest, 0, {{"sa", 6000}}));
    const std::vector<CoveredSlot> recorded = covered_slots(manifest);
    ASSERT_EQ(recorded.size(), 2u);
    // Records come in the order of covering, not of airtime: c2 was covered first though it plays
    // second.
    EXPECT_EQ(recorded[0].path, "c2");
    // The path contains a "|" and must come back whole.
    EXPECT_EQ(recorded[1], (CoveredSlot{"c|odd", vanished_noon_plus_ms(0).iso(), 4000}));
}
