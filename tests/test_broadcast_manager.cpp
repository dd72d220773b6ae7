/*
 * Checks how a day's rundown moves between the standby, active and previous slots of a
 * configuration that the tests and BroadcastManager share. stage() validates a plan and fills the
 * standby, activate() puts it on the air and keeps the plan it replaces, and rollback() brings
 * that one back while returning the current plan to the standby. The remaining calls answer timing
 * questions from the active plan for a given moment. Everything takes place on one day at a fixed
 * +03:00 offset, with real files in a temporary folder because staging looks for them on the disk.
 */
#include "raravu_rarive/programme/broadcast_manager.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using namespace raravu_rarive;

namespace {

const QTimeZone MANAGER_RIYADH(3 * 3600);

DateTime at(int h, int m, int s = 0, int us = 0) {
    return DateTime::from_wall(QDate(2026, 3, 14), QTime(h, m, s), MANAGER_RIYADH, us);
}

// Owns the temporary folder, so the files made here exist only as long as this object does.
class Files {
public:
    // Opening for writing creates the file; it stays empty, since the tests need its presence and
    // not its content.
    QString make(const QString& name) const {
        const QString path = dir_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }
    QString missing(const QString& name) const { return dir_.filePath(name); }
    QString folder() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

// The planned play equals the full duration, so a test that wants an item cut short has to change
// planned_play_ms afterwards. Kind and interruptible flag are set together to keep a separator
// consistent.
RundownItem item(const QString& path, const DateTime& start, std::int64_t ms, bool separator = false) {
    RundownItem entry;
    entry.path = path;
    entry.kind = separator ? "interstitial" : "content";
    entry.planned_start = start.iso();
    entry.duration_ms = ms;
    entry.planned_play_ms = ms;
    entry.interruptible = separator;
    return entry;
}

// The window is 15:00 to 15:05, after the items of Station::day(), so adding such an event does
// not overlap them. An empty main path stands for a programme without a clip.
ProtectedEvent scheduled(const QString& id, const QString& main, const QString& before = {}, const QString& after = {}) {
    ProtectedEvent event;
    event.id = id;
    event.kind = "scheduled";
    event.event_time = at(15, 0).iso();
    event.protected_start = at(15, 0).iso();
    event.protected_end = at(15, 5).iso();
    event.main_path = main;
    event.before_path = before;
    event.after_path = after;
    event.priority = 85;
    return event;
}

RundownManifest ready(const QString& day, std::vector<RundownItem> items, std::vector<ProtectedEvent> events = {}) {
    RundownManifest manifest;
    manifest.day = day;
    manifest.status = "ready";
    manifest.items = std::move(items);
    manifest.events = std::move(events);
    return manifest;
}

// Member order matters: the manager is built from the configuration and clock, and the two paths
// from the files, so those must come first. The clock starts at 14:03:20.5, within the first
// content item of day().
struct Station {
    Files files;
    DailyBroadcastConfig config;
    ManualClock clock{at(14, 3, 20, 500000), MANAGER_RIYADH};
    BroadcastManager manager{config, clock};
    QString song = files.make("song.mp3");
    QString jingle = files.make("jingle.mp3");

    // Content 14:00-14:05, separator 14:05-14:06, content 14:06-14:10.
    RundownManifest day(const QString& name) const {
        return ready(name, {item(song, at(14, 0), 300000), item(jingle, at(14, 5), 60000, true), item(song, at(14, 6), 240000)});
    }
};

}  // namespace

TEST(BroadcastManager, StagingRefusesWithTheReasonAndSchedulesARetry) {
    Station s;
    const QString gone = s.files.missing("gone.mp3");
    RundownManifest invalid;
    invalid.status = "invalid";
    RundownManifest unreadable = s.day("unreadable");
    unreadable.items[1].planned_start = "14:05 today";
    std::vector<RundownItem> seven;
    // Seven missing files, to show that the error names no more than five of them, joined by "|".
    for (int i = 0; i < 7; ++i) seven.push_back(item(gone, at(14, i), 60000, true));
    RundownManifest not_ready = s.day("x");
    // Both faults are present here, and the missing file is the one reported, ahead of the status.
    not_ready.status = "empty";
    not_ready.items.push_back(item(gone, at(14, 10), 1000));
    // The system call would see only the existing file before the NUL.
    const QString with_nul = s.song + QChar(0) + QStringLiteral(".old");
    RundownManifest near_limit = s.day("near the limit");
    // Scaling this from milliseconds to microseconds would overflow, so the range has to be
    // checked before any arithmetic.
    near_limit.items[1].planned_play_ms = std::numeric_limits<std::int64_t>::max() - 5;
    RundownManifest far_negative = s.day("far negative");
    // Dividing by 999 gives about -9.233e15 ms; multiplied by 1000 that is -9.233e18, just past
    // the 64-bit minimum of about -9.223e18.
    far_negative.items[2].duration_ms = std::numeric_limits<std::int64_t>::min() / 999;

    struct Case {
        const char* name;
        RundownManifest manifest;
        QString error;
    };
    // Each refusal has a single reason. A missing path is quoted as stored, so an empty one leaves
    // nothing after the colon, and paths of event clips are looked up like those of items.
    const std::vector<Case> cases{
        {"invalid, no items", invalid, "invalid-rundown"},
        {"ready without items", ready("d", {}), "invalid-rundown"},
        {"a stored time that does not read", unreadable, "invalid-rundown"},
        {"a separator missing from seven items", ready("d", seven), "missing:" + QStringList(5, gone).join('|')},
        {"a missing file before an empty scheduled event",
         ready("d", {item(gone, at(14, 0), 1000)}, {scheduled("clip", "")}), "missing:" + gone},
        {"an empty item path", ready("d", {item("", at(14, 0), 1000), item(s.song, at(14, 1), 1000)}), "missing:"},
        {"a missing closing clip", ready("d", {item(s.song, at(14, 0), 1000)}, {scheduled("clip", s.song, "", gone)}),
         "missing:" + gone},
        {"not ready with a missing file", not_ready, "missing:" + gone},
        {"a folder in place of a file", ready("d", {item(s.files.folder(), at(14, 0), 1000)}), "missing:" + s.files.folder()},
        {"an item path holding a NUL", ready("d", {item(with_nul, at(14, 0), 1000)}), "missing:" + with_nul},
        {"an event clip holding a NUL", ready("d", {item(s.song, at(14, 0), 1000)}, {scheduled("clip", with_nul)}),
         "missing:" + with_nul},
        {"a planned play near the 64-bit limit", near_limit, "invalid-rundown"},
        {"a duration far below zero", far_negative, "invalid-rundown"},
    };
    for (const Case& c : cases) {
        // Standby and retry time are set afresh for each case, so a value left by the case before
        // cannot pass for a result.
        s.config.standby_manifest = s.day("waiting");
        s.config.next_retry_at.clear();
        EXPECT_FALSE(s.manager.stage(c.manifest)) << c.name;
        EXPECT_EQ(s.config.last_generation_error, c.error) << c.name;
        // The clock's 14:03:20.5 plus the default delay of ten minutes.
        EXPECT_EQ(s.config.next_retry_at, "2026-03-14T14:13:20.500000+03:00") << c.name;
        // A refused plan leaves the waiting one in its slot.
        EXPECT_EQ(s.config.standby_manifest.day, "waiting") << c.name;
    }
}

TEST(BroadcastManager, StagingAcceptsAndReplacesTheStandby) {
    Station s;
    s.config.standby_manifest = s.day("older");
    // Traces of an earlier failure, which a successful stage must clear so that no retry stays
    // scheduled.
    s.config.last_generation_error = "invalid-rundown";
    s.config.next_retry_at = "2026-03-14T14:13:20+03:00";
    RundownManifest manifest = s.day("newer");
    ProtectedEvent adhan = scheduled("dhuhr", "");
    adhan.kind = "adhan";
    manifest.events = {adhan, scheduled("talk", s.song, "", "")};
    EXPECT_TRUE(s.manager.stage(manifest));
    // Equality covers the warnings too: neither an adhan without a main path nor empty clips
    // before and after a programme add one.
    EXPECT_EQ(s.config.standby_manifest, manifest);
    EXPECT_TRUE(s.config.last_generation_error.isEmpty());
    EXPECT_TRUE(s.config.next_retry_at.isEmpty());
    // The replaced standby is dropped; it was never on the air, so it does not become the previous
    // plan.
    EXPECT_EQ(s.config.previous_manifest, RundownManifest());

    // A scheduled programme whose folder was empty goes on air without its main clip.
    RundownManifest with_empty = s.day("empty event");
    with_empty.warnings = {"content-reused"};
    // Two events share an id, yet the expected list names it once, after the warning that was
    // already there.
    with_empty.events = {scheduled("news", ""), scheduled("news", "")};
    EXPECT_TRUE(s.manager.stage(with_empty));
    EXPECT_EQ(s.config.standby_manifest.warnings, (QStringList{"content-reused", "empty-event:news"}));
}

TEST(BroadcastManager, ActivationNeedsAReadyStandbyAndASafeRow) {
    Station s;
    const RundownManifest on_air = s.day("on air");
    struct Case {
        const char* name;
        RundownManifest active;
        RundownManifest standby;
        int index;
        bool event_active;
        bool allowed;
    };
    RundownManifest broken = s.day("broken");
    broken.items[0].planned_start = "garbage";
    // In the plan on the air, rows 0 and 2 are content and row 1 is a separator; -1 and 3 lie
    // outside it. A change is allowed where it cuts no content: on the separator, outside the
    // rows, or when the active plan cannot be used. An event on the air or an unusable standby
    // forbids it even on the separator.
    const std::vector<Case> cases{
        {"an event on air", on_air, s.day("next"), 1, true, false},
        {"no ready standby", on_air, RundownManifest(), 1, false, false},
        {"a standby whose times do not read", on_air, broken, 1, false, false},
        {"nothing usable on air: any row", RundownManifest(), s.day("next"), 0, false, true},
        {"an unreadable active counts as nothing on air", broken, s.day("next"), 0, false, true},
        {"no row loaded", on_air, s.day("next"), -1, false, true},
        {"past the last item", on_air, s.day("next"), 3, false, true},
        {"on a separator", on_air, s.day("next"), 1, false, true},
        {"on content", on_air, s.day("next"), 0, false, false},
    };
    for (const Case& c : cases) {
        s.config.active_manifest = c.active;
        s.config.standby_manifest = c.standby;
        EXPECT_EQ(s.manager.can_activate(c.index, c.event_active), c.allowed) << c.name;
    }
}

TEST(BroadcastManager, ActivateAndRollbackMoveTheSlots) {
    Station s;
    s.config.previous_manifest = s.day("kept");
    s.config.standby_manifest = s.day("first");
    // The returned list holds the paths of the new plan in playing order; an empty list means that
    // nothing was activated.
    EXPECT_EQ(s.manager.activate(), (QStringList{s.song, s.jingle, s.song}));
    EXPECT_EQ(s.config.active_manifest.day, "first");
    EXPECT_EQ(s.config.previous_manifest.day, "kept") << "an empty active manifest is dropped, not kept";
    EXPECT_EQ(s.config.standby_manifest, RundownManifest());
    EXPECT_TRUE(s.manager.activate().isEmpty()) << "the standby is empty now";

    RundownManifest second = s.day("second");
    // With one item fewer, the returned list shows which of the two plans went on the air.
    second.items.pop_back();
    s.config.standby_manifest = second;
    EXPECT_EQ(s.manager.activate(), (QStringList{s.song, s.jingle}));
    EXPECT_EQ(s.config.previous_manifest.day, "first");

    // Back to the plan before, which has an item at this moment.
    EXPECT_EQ(s.manager.rollback(at(14, 3)), (QStringList{s.song, s.jingle, s.song}));
    EXPECT_EQ(s.config.active_manifest.day, "first");
    EXPECT_EQ(s.config.standby_manifest.day, "second");
    // Rolling back uses up the previous slot, so a second attempt has nothing to return to and
    // gives an empty list.
    EXPECT_EQ(s.config.previous_manifest, RundownManifest());
    EXPECT_TRUE(s.manager.rollback(at(14, 3)).isEmpty());
    // The rolled-back plan may go on air again at the next permitted activation.
    EXPECT_EQ(s.manager.activate(), (QStringList{s.song, s.jingle}));
    EXPECT_EQ(s.config.previous_manifest.day, "first");
}

TEST(BroadcastManager, AStandbyJoinsTheRundownOnTheAirWhereBothAreBetweenItems) {
    Station s;
    const QString a = s.files.make("a.mp3"), b = s.files.make("b.mp3"), c = s.files.make("c.mp3");
    // An event with a protected window and no clips; start and end are free, so both plans can
    // hold the same window under different ids.
    const auto window = [](const QString& id, const DateTime& start, const DateTime& end) {
        ProtectedEvent event;
        event.id = id;
        event.kind = "adhan";
        event.event_time = start.iso();
        event.protected_start = start.iso();
        event.protected_end = end.iso();
        return event;
    };
    // Content 14:00-14:05, separator 14:05-14:06, an Adhan 14:06-14:08, content 14:08-14:12.
    const RundownManifest on_air =
        ready("on air", {item(s.song, at(14, 0), 300000), item(s.jingle, at(14, 5), 60000, true), item(s.song, at(14, 8), 240000)},
              {window("dhuhr", at(14, 6), at(14, 8))});
    struct Case {
        const char* name;
        DateTime now;
        std::vector<RundownItem> standby;
        // The moment from which the standby's own items are used, or empty if the two plans cannot
        // be joined.
        std::optional<DateTime> joined_at;
        QStringList items;  // of the joined standby
        QStringList events;
    };
    const std::vector<RundownItem> from_separator_end{item(a, at(14, 8), 180000), item(b, at(14, 11), 120000)};
    // Joining puts the earlier part of the plan on the air in front of the standby's later part.
    // In the first case the standby begins at 14:08, so the song, the separator and the "dhuhr"
    // window before it come from the air. In the second both plans have a boundary at 14:06: item
    // a, from 14:02 to 14:06, is dropped, and the standby supplies the window from 14:06. In the
    // third the air ends at 14:12, in the middle of b, which runs from 14:11 to 14:13, so there is
    // no common moment.
    const Case cases[]{
        {"planned from the end of a separator on the air", at(14, 3, 20), from_separator_end, at(14, 8),
         {s.song, s.jingle, a, b}, {"dhuhr"}},
        // The Adhan's window is between items in both, so the standby's own window takes over.
        {"planned with other boundaries", at(14, 3, 20),
         {item(a, at(14, 2), 240000), item(b, at(14, 8), 180000), item(c, at(14, 11), 120000)}, at(14, 6),
         {s.song, s.jingle, b, c}, {"dhuhr-next"}},
        // Joined after the last item on the air, the air would fall silent until the standby's next one.
        {"the rundown on the air ends first", at(14, 9), from_separator_end, std::nullopt, {a, b}, {"dhuhr-next"}},
        {"the rundown on the air has ended", at(14, 13), from_separator_end, std::nullopt, {a, b}, {"dhuhr-next"}},
    };
    for (const Case& row : cases) {
        // Joining rewrites the standby, so each case needs both slots set again.
        s.config.active_manifest = on_air;
        s.config.standby_manifest = ready("next", row.standby, {window("dhuhr-next", at(14, 6), at(14, 8))});
        EXPECT_EQ(s.manager.join_standby(row.now), row.joined_at) << row.name;
        QStringList items, events;
        for (const RundownItem& entry : s.config.standby_manifest.items) items << entry.path;
        for (const ProtectedEvent& event : s.config.standby_manifest.events) events << event.id;
        EXPECT_EQ(items, row.items) << row.name;
        EXPECT_EQ(events, row.events) << row.name;
        EXPECT_EQ(s.config.standby_manifest.day, "next") << row.name;
        // The plan on the air is only read; the join changes the standby's items and events and
        // keeps its day.
        EXPECT_EQ(s.config.active_manifest, on_air) << row.name;
    }
}

TEST(BroadcastManager, ARundownOnTheAirHandsOverAtTheEndOfALaterSeparator) {
    Station s;
    s.config.active_manifest = s.day("on air");
    s.config.active_manifest.events = {scheduled("news", s.song)};  // 15:00-15:05
    // Microseconds, the unit of the lead time.
    const std::int64_t minute = 60 * 1000000LL;
    struct Case {
        const char* name;
        DateTime now;
        std::int64_t lead_us;
        std::optional<DateTime> handover;
    };
    // The handover must lie at least the lead time after now. From 14:03:20, one minute gives
    // 14:04:20 and the separator's end at 14:06 qualifies; three minutes give 14:06:20, too late
    // for it, which leaves the last item's end at 14:10. At 14:30 the items are over and the event
    // has not begun, so there is no handover time.
    const Case cases[]{
        {"during content", at(14, 3, 20), minute, at(14, 6)},
        {"on the separator itself", at(14, 5, 30), 0, at(14, 6)},
        {"no separator ends late enough: the end of the last item", at(14, 3, 20), 3 * minute, at(14, 10)},
        {"nothing of it under way", at(14, 30), minute, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(s.manager.handover_time(c.now, c.lead_us), c.handover) << c.name;
    // Inside one of its protected windows it holds the air as well.
    s.config.active_manifest.items.push_back(item(s.jingle, at(15, 5), 60000, true));
    // No item runs at 15:01, but the window does. The separator added after it starts at 15:05 and
    // lasts a minute, so its end at 15:06 is the handover.
    EXPECT_EQ(s.manager.handover_time(at(15, 1), minute), at(15, 6));
}

TEST(BroadcastManager, RollbackOnlyToAPlanWithAnItemNow) {
    Station s;
    s.config.active_manifest = s.day("now");
    const RundownManifest active = s.config.active_manifest;
    RundownManifest stale = s.day("yesterday");
    // Its items do cover 14:03, so the status alone is what makes the rollback refuse it.
    stale.status = "invalid";
    s.config.previous_manifest = stale;
    EXPECT_TRUE(s.manager.rollback(at(14, 3)).isEmpty());
    s.config.previous_manifest = s.day("ready");
    EXPECT_TRUE(s.manager.rollback(at(16, 0)).isEmpty()) << "the previous plan has nothing at 16:00";
    // A refused rollback leaves both slots as they were, and the same plan can still be used at a
    // moment it covers.
    EXPECT_EQ(s.config.active_manifest, active);
    EXPECT_EQ(s.config.previous_manifest.day, "ready");
    // 14:09 falls within the third item, 14:06 to 14:10; the whole list of paths is returned, not
    // just the part from that item on.
    EXPECT_EQ(s.manager.rollback(at(14, 9)).size(), 3);
}

TEST(BroadcastManager, ExpectedFollowsTheActiveManifestWhateverItsStatus) {
    Station s;
    s.config.active_manifest = s.day("on air");
    s.config.active_manifest.status = "invalid";
    const std::optional<ExpectedItem> now = s.manager.expected(at(14, 5, 30));
    ASSERT_TRUE(now);
    EXPECT_EQ(now->index, 1);
    // The separator starts at 14:05, so 14:05:30 is 30000 ms into it.
    EXPECT_EQ(now->position_ms, 30000);
    // The end of an item is exclusive: at 14:10 exactly the last one is over and nothing follows.
    EXPECT_FALSE(s.manager.expected(at(14, 10)));
    s.config.active_manifest = RundownManifest();
    EXPECT_FALSE(s.manager.expected(at(14, 5)));
}

TEST(BroadcastManager, AnItemPlannedAfterAGapWaitsForItsStart) {
    Station s;
    // Content 14:00-14:05, a protected window to 14:07:30, then content that touches a separator.
    s.config.active_manifest = ready("on air", {item(s.song, at(14, 0), 300000), item(s.song, at(14, 7, 30), 60000),
                                                item(s.jingle, at(14, 8, 30), 5000, true)});
    struct Case {
        std::size_t index;
        DateTime now;
        std::int64_t wait_ms;
    };
    // The wait counts only across a gap before the item. Item 0 ends at 14:05 and item 1 starts at
    // 14:07:30, hence 150000 ms. Item 2 starts the moment item 1 ends, so its wait is zero even
    // one second early; otherwise a player slightly ahead of plan would insert silence between
    // touching items.
    const std::vector<Case> cases{
        {1, at(14, 5), 150000},        // the window lies between them
        {1, at(14, 7, 29, 900000), 100},
        {1, at(14, 7, 31), 0},         // due already: at once
        {2, at(14, 8, 29), 0},         // the items touch
        {0, at(13, 59), 0},            // the first item follows nothing
        {3, at(14, 8, 29), 0},         // no such item
    };
    for (const Case& c : cases) EXPECT_EQ(s.manager.planned_wait_ms(c.index, c.now), c.wait_ms) << c.index << " " << c.now.iso().toStdString();
}

TEST(BroadcastManager, TheStartOfAnyPlannedItemIsTimedFromNow) {
    Station s;
    s.config.active_manifest = ready("on air", {item(s.song, at(14, 0), 300000), item(s.jingle, at(14, 5), 5000, true)});
    // Touching the item before makes no difference here, unlike planned_wait_ms(), which would
    // give zero for this row.
    EXPECT_EQ(s.manager.planned_start_in_ms(1, at(14, 4, 59)), 1000);
    EXPECT_EQ(s.manager.planned_start_in_ms(1, at(14, 5, 1)), -1000) << "past: negative";
    EXPECT_EQ(s.manager.planned_start_in_ms(0, at(13, 59, 59)), 1000);
    EXPECT_FALSE(s.manager.planned_start_in_ms(2, at(14, 0))) << "no such item";
    s.config.active_manifest.items[1].planned_start = QStringLiteral("not a time");
    EXPECT_FALSE(s.manager.planned_start_in_ms(1, at(14, 0))) << "a time that does not read";
}

// The answers must match the manifest as it stands at each call, including edits made straight in
// the configuration without going through the manager. Times remembered from an earlier plan would
// give a wrong row here.
TEST(BroadcastManager, ExpectedFollowsEveryChangeOfTheActiveTimes) {
    Station s;
    // Turns "nothing expected" into -1, so that one comparison covers both outcomes.
    const auto index_at = [&](const DateTime& now) {
        const std::optional<ExpectedItem> found = s.manager.expected(now);
        return found ? found->index : -1;
    };
    s.config.standby_manifest = s.day("first");
    s.manager.activate();
    EXPECT_EQ(index_at(at(14, 5, 30)), 1);
    // A second plan on air, one long item from 14:05; then back to the first.
    ASSERT_TRUE(s.manager.stage(ready("second", {item(s.song, at(14, 5), 600000)})));
    s.manager.activate();
    // The same moment is row 1 in the first plan and row 0 in the second, so an answer held over
    // from the other plan would show.
    EXPECT_EQ(index_at(at(14, 5, 30)), 0);
    ASSERT_FALSE(s.manager.rollback(at(14, 3)).isEmpty());
    EXPECT_EQ(index_at(at(14, 5, 30)), 1);
    EXPECT_EQ(s.manager.expected(at(14, 5, 30))->position_ms, 30000);

    // Edited in place: a start moved, a planned play cut, a time made unreadable and mended.
    s.config.active_manifest.items[1].planned_start = at(14, 5, 20).iso();
    // The start moved to 14:05:20, which makes 14:05:30 ten seconds into the item.
    EXPECT_EQ(s.manager.expected(at(14, 5, 30))->position_ms, 10000);
    s.config.active_manifest.items[1].planned_play_ms = 5000;
    // Planned play sets the end, not duration: 14:05:20 plus 5000 ms is 14:05:25, already past,
    // although duration_ms still says a minute.
    EXPECT_EQ(index_at(at(14, 5, 30)), -1);
    s.config.active_manifest.items[0].planned_start = "garbage";
    EXPECT_EQ(index_at(at(14, 2)), -1);
    s.config.active_manifest.items[0].planned_start = at(14, 0).iso();
    EXPECT_EQ(index_at(at(14, 2)), 0);
    // Replaced whole, as a reloaded settings document does.
    s.config.active_manifest = ready("reloaded", {item(s.jingle, at(14, 5, 29), 1000)});
    // Half a second into an item that lasts one second from 14:05:29.
    EXPECT_EQ(index_at(at(14, 5, 29, 500000)), 0);
    EXPECT_EQ(index_at(at(14, 2)), -1);
}

TEST(BroadcastManager, RetryTimes) {
    Station s;
    s.manager.schedule_retry(at(14, 3, 20, 500000));
    EXPECT_EQ(s.config.next_retry_at, "2026-03-14T14:13:20.500000+03:00");
    s.config.retry_minutes = 120;
    s.manager.schedule_retry(at(23, 30));
    // The delay is counted in minutes across midnight: 23:30 plus 120 minutes is 01:30 on the next
    // day.
    EXPECT_EQ(s.config.next_retry_at, "2026-03-15T01:30:00+03:00");

    struct Case {
        QString stored;
        DateTime now;
        bool due;
    };
    // An empty text means no retry is planned, whereas one that cannot be read is due at once, so
    // a damaged value does not block retries for good. Readable times are compared as instants:
    // 11:10 at +00:00 equals 14:10 at +03:00. The exact moment counts as due, one microsecond
    // before it does not.
    const std::vector<Case> cases{
        {"", at(14, 0), false},
        {"soon", at(14, 0), true},
        {"2026-03-14T14:10:00", at(14, 0), true},  // no offset: as unreadable
        {"2026-03-14T14:10:00+03:00", at(14, 10), true},
        {"2026-03-14T14:10:00.000001+03:00", at(14, 10), false},
        {"2026-03-14T11:10:00+00:00", at(14, 10), true},
    };
    for (const Case& c : cases) {
        s.config.next_retry_at = c.stored;
        EXPECT_EQ(s.manager.retry_due(c.now), c.due) << c.stored.toStdString();
        // Asking whether a retry is due does not use it up; the stored time stays, even an
        // unreadable one.
        EXPECT_EQ(s.config.next_retry_at, c.stored);
    }
}

TEST(BroadcastManager, AManifestFromAHandEditedDocumentIsTakenWholeOrRefusedWhole) {
    Station s;
    Json stored = s.day("stored").to_dict();
    EXPECT_EQ(RundownManifest::from_dict(stored), s.day("stored"));
    // One item without its start makes the whole document fail to load, instead of yielding a plan
    // with a row missing.
    stored["items"][1].erase("planned_start");
    EXPECT_ANY_THROW(RundownManifest::from_dict(stored));

    // One readable in form but not in content: never goes on air, and the slots stay.
    s.config.active_manifest = s.day("on air");
    s.config.standby_manifest = s.day("edited");
    // It has no offset and so does not count as a readable time.
    s.config.standby_manifest.items[2].planned_start = "2026-03-14 14:06";
    const DailyBroadcastConfig before = s.config;
    // Row 1 is a separator, where a change would be allowed, so the refusal comes from the
    // standby's unreadable time.
    EXPECT_FALSE(s.manager.can_activate(1));
    EXPECT_TRUE(s.manager.activate().isEmpty());
    s.config.previous_manifest = s.config.standby_manifest;
    EXPECT_TRUE(s.manager.rollback(at(14, 3)).isEmpty());
    // Undoes the test's own edit, so the comparison below shows only what the refused calls did to
    // the configuration.
    s.config.previous_manifest = before.previous_manifest;
    EXPECT_EQ(s.config, before);

    // On air, such a manifest expects nothing at all, not even at its readable items.
    s.config.active_manifest = s.config.standby_manifest;
    // 14:02 lies in the first item, whose own time reads well; the broken third one still silences
    // the whole plan.
    EXPECT_FALSE(s.manager.expected(at(14, 2)));
    s.config.active_manifest.events = {scheduled("talk", s.song)};
    s.config.active_manifest.items[2].planned_start = at(14, 6).iso();
    // With the start mended the plan answers again, which ties the next failure to the event's end
    // alone.
    ASSERT_TRUE(s.manager.expected(at(14, 2)));
    s.config.active_manifest.events[0].protected_end = "later";
    EXPECT_FALSE(s.manager.expected(at(14, 2)));
}
