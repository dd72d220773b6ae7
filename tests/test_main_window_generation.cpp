/*
 * Tests how a day's rundown is built in the background and applied by the main window. The first
 * test drives the worker by itself with a scripted builder and a scripted duration probe. The
 * others open a real window on a hand-set clock, request or trigger a build, let it settle, then
 * compare the settings in memory, the settings on disk, the journal and the status bar. One group
 * feeds finished results straight into the window's handler, another checks the protected events
 * that the rundown is planned around, and the last covers the remembrance reminders. A build runs
 * on a pool thread and its result arrives through the event loop, so a test has to settle the
 * window before it reads the outcome.
 */
#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/programme/broadcast_log.h"
#include "raravu_rarive/programme/broadcast_manager.h"
#include "raravu_rarive/programme/rundown.h"
#include "raravu_rarive/settings/resources.h"
#include "raravu_rarive/settings/translations.h"
#include "raravu_rarive/time/broadcast_windows.h"
#include "raravu_rarive/time/schedule_rules.h"
#include "raravu_rarive/time/scheduler.h"
#include "support/audio_fixtures.h"
#include "support/scheduling_fixtures.h"
#include "support/wav_writer.h"
#include "support/window_fixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStatusBar>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>

using namespace raravu_rarive;
using test_support::wall;

namespace {

// Stands for the computer's own time zone in these tests. With UTC here, the expected ISO strings
// end in +00:00 and can be compared as plain text.
const QTimeZone GENERATION_UTC = QTimeZone::utc();

// ---- The worker alone ----------------------------------------------------------------------

RundownManifest manifest_of(int items) {
    RundownManifest manifest;
    // Stays "ready" even for zero items, so a refusal of an empty rundown has to come from the
    // worker counting the items and not from this status.
    manifest.status = "ready";
    for (int i = 0; i < items; ++i) {
        RundownItem item;
        item.path = QString("item-%1").arg(i);
        manifest.items.push_back(item);
    }
    return manifest;
}

// Runs one worker over a seeded cache and returns what it reported. The probe stands in for
// reading audio files: it logs each path into measured, answers 5000 ms for fresh.mp3 and 0 for
// any other path, so the test sees both the lengths and the number of reads.
RundownResult run_worker(const DurationCache& seed, const RundownWorker::Builder& builder, QStringList& measured) {
    RundownWorkerPayload payload;
    payload.day = QDate(2026, 3, 19);
    payload.durations.assign(seed.begin(), seed.end());
    RundownWorker worker(std::move(payload), builder, [&measured](const QString& path) {
        measured << path;
        return path == "fresh.mp3" ? std::int64_t(5000) : std::int64_t(0);
    });
    RundownResult result;
    // The lambda is connected without a receiver object, so it runs directly inside the emit. The
    // report is copied because the shared result belongs to the worker's signal.
    QObject::connect(&worker.worker_signals, &RundownWorkerSignals::finished,
                     [&result](const std::shared_ptr<RundownResult>& given) { result = *given; });
    // Called on the test's own thread instead of through a pool, so result is already filled when
    // this returns and no event loop is needed.
    worker.run();
    return result;
}

TEST(RundownWorker, MeasuresOnlyWhatTheCacheLacksAndReportsEveryOutcome) {
    // Three kinds of seed: a usable length that must not be read again, and two zeros that count
    // as not yet measured. The path fresh.mp3 is left out altogether.
    const DurationCache seed{{"known.mp3", 7000}, {"unmeasured.mp3", 0}, {"silent.mp3", 0}};
    // Asks for every file twice: a positive length is measured at most once in a run.
    const auto asks_all = [](int items, bool fail) {
        // Both values are captured by copy, since the builder outlives the call to asks_all and is
        // run later by the worker.
        return [items, fail](const RundownPayload&, const DurationFor& duration_for) {
            for (int round = 0; round < 2; ++round) {
                for (const char* path : {"known.mp3", "unmeasured.mp3", "fresh.mp3", "silent.mp3"}) duration_for(path);
            }
            // Thrown after all the lookups, so even the failing case has lengths to hand back, and
            // the exception's text becomes the reason.
            if (fail) throw ValueError("The folder vanished");
            return std::pair{DailyPlaylistPlan(), manifest_of(items)};
        };
    };
    // One builder outcome and the report expected for it. The reason is empty on success, a fixed
    // code for a rundown without items, and the exception's message when the builder throws.
    struct Case {
        const char* name;
        RundownWorker::Builder builder;
        bool ok;
        const char* reason;
    };
    const Case cases[]{
        {"built", asks_all(3, false), true, ""},
        {"no items", asks_all(0, false), false, "no-content-in-broadcast-windows"},
        {"builder fails", asks_all(3, true), false, "The folder vanished"},
    };
    for (const Case& c : cases) {
        QStringList measured;
        const RundownResult result = run_worker(seed, c.builder, measured);
        EXPECT_EQ(result.ok, c.ok) << c.name;
        EXPECT_EQ(result.reason, c.reason) << c.name;
        // Plan and manifest go together with success: a failed report carries neither, so the
        // receiver must test them before use.
        EXPECT_EQ(result.plan.has_value(), c.ok) << c.name;
        EXPECT_EQ(result.manifest.has_value(), c.ok) << c.name;
        // A failed report has a null date, so the day that failed cannot be taken from the result
        // itself.
        EXPECT_EQ(result.day, c.ok ? QDate(2026, 3, 19) : QDate()) << c.name;
        // Zero-length entries are measured at every ask; a found length only once.
        EXPECT_EQ(measured, QStringList({"unmeasured.mp3", "fresh.mp3", "silent.mp3", "unmeasured.mp3",
                                         "silent.mp3"}))
            << c.name;
        // Only what was measured goes back: the window knows the rest.
        EXPECT_EQ(result.durations, (DurationCache{{"fresh.mp3", 5000}, {"silent.mp3", 0}, {"unmeasured.mp3", 0}}))
            << c.name;
    }
}

// ---- The window ----------------------------------------------------------------------------

class GenerationTest : public test_support::WindowTest {
protected:
    // Thursday 19 March 2026, 12:00 on a computer that keeps UTC; the city is the default one.
    GenerationTest() : clock(wall(QDate(2026, 3, 19), 12, 0, GENERATION_UTC), GENERATION_UTC) {}

    // Opens the window on the fixture's clock. The tests move that clock after opening and expect
    // the window to see the new time, so it has to be the same object and not a copy.
    MainWindow& open_at(const std::function<void(AppSettings&)>& change) { return open_with(change, clock); }

    // Starts at noon on the 19th. It moves only when a test sets or advances it, which is why
    // exact retry and boundary times can be asserted.
    ManualClock clock;
};

TEST_F(GenerationTest, ConstructionMakesTheGenerationState) {
    MainWindow& w = open_at([](AppSettings&) {});
    ASSERT_NE(w.rundown_thread_pool, nullptr);
    EXPECT_EQ(w.rundown_thread_pool->parent(), &w);
    // A single thread means two builds can't run side by side; a further request has to wait in
    // the queued day.
    EXPECT_EQ(w.rundown_thread_pool->maxThreadCount(), 1);
    EXPECT_FALSE(w._generation_in_progress);
    EXPECT_FALSE(w._queued_generation_day);
    EXPECT_EQ(w._rundown_worker, nullptr);  // the daily programme is off by default
}

// Walks through the possible answers to a request in one window: refused, skipped, started,
// queued, replaced in the queue, and finally retried by the clock. The steps build on each other's
// state, so their order matters.
TEST_F(GenerationTest, RequestsAreRefusedSkippedQueuedAndServedWithForce) {
    MainWindow& w = open_at([](AppSettings& s) { s.daily_broadcast.enabled = false; });
    const QDate today(2026, 3, 19);
    // Force overrides the record of an already generated day but not the switch of the daily
    // programme: the request is refused and leaves no journal entry.
    EXPECT_FALSE(w._generate_daily_playlist(today, true));
    EXPECT_EQ(w._rundown_worker, nullptr);
    EXPECT_TRUE(journal_events().isEmpty());

    w.settings.daily_broadcast.enabled = true;
    w.settings.daily_broadcast.last_generated_on = "2026-03-19";
    // The return value tells whether the request was accepted, not whether a build began. Here the
    // day is already done, so the answer is true although no worker exists.
    EXPECT_TRUE(w._generate_daily_playlist(today));  // already generated
    EXPECT_EQ(w._rundown_worker, nullptr);

    // Nothing to play: each run fails, and every request is served one after the other.
    EXPECT_TRUE(w._generate_daily_playlist(today, true));
    EXPECT_TRUE(w._generation_in_progress);
    // A build is running, so this day takes the single queue slot. Two lines further down the 21st
    // replaces it, and the 20th is never built.
    EXPECT_TRUE(w._generate_daily_playlist(QDate(2026, 3, 20), true));
    EXPECT_TRUE(w._generate_daily_playlist(QDate(2026, 3, 19)));  // already generated: the queue stays
    EXPECT_TRUE(w._generate_daily_playlist(QDate(2026, 3, 21)));  // the latest request wins
    EXPECT_EQ(w._queued_generation_day, QDate(2026, 3, 21));
    // Settling covers the queued day too: the end of the first build starts the second one, and
    // both have to finish before the journal is read.
    ASSERT_TRUE(test_support::settle_generation(w, 10000));
    std::vector<std::string> started;
    for (const Json& record : journal()) {
        if (record["event"] == "rundown-generation-started") started.push_back(record["day"]);
    }
    // The days are in starting order. The 20th is absent because its place in the queue was taken
    // before the first build ended.
    EXPECT_EQ(started, (std::vector<std::string>{"2026-03-19", "2026-03-21"}));
    EXPECT_EQ(journal_events().count("rundown-generation-failed"), 2);

    const AppSettings stored = stored_settings();
    EXPECT_EQ(stored.daily_broadcast.last_generation_error, "no-content-in-broadcast-windows");
    // Ten minutes after the failure, and the clock stood at 12:00 for both builds.
    EXPECT_EQ(stored.daily_broadcast.next_retry_at, "2026-03-19T12:10:00+00:00");
    // A failure leaves the date of the last success alone, otherwise the day would count as done
    // and an unforced request would be skipped.
    EXPECT_EQ(stored.daily_broadcast.last_generated_on, "2026-03-19");
    EXPECT_EQ(w.statusBar()->currentMessage(), w.t("rundown_generation_failed"));

    // The clock retries once the time has come, with force.
    w._retry_due_generation();
    EXPECT_FALSE(w._generation_in_progress);
    // 600 seconds bring the clock to 12:10:00, exactly the stored retry time, so the time itself
    // already counts as due. The call before this one, at 12:00, did nothing.
    clock.advance_seconds(600);
    w._retry_due_generation();
    EXPECT_TRUE(w._generation_in_progress);
    // The retry time is cleared as the retry starts, so further clock checks during the build
    // don't ask for the day again.
    EXPECT_TRUE(w.settings.daily_broadcast.next_retry_at.isEmpty());
    // The retry fails like the earlier builds. Waiting for it keeps a running build out of the
    // fixture's teardown.
    ASSERT_TRUE(test_support::settle_generation(w, 10000));
}

// Start-up builds the day in automatic mode if the rotation time has passed or the playlist is
// empty. Manual mode blocks both reasons, which the first row shows with an empty playlist at
// 12:00.
TEST_F(GenerationTest, StartUpGeneratesOnlyWhenTheDayIsDueOrNothingPlays) {
    struct Case {
        const char* name;
        QString mode;
        bool empty_playlist;
        int hour;
        bool generated;
    };
    // Rotation is at 08:00, so hour 7 lies before it and hours 9 and 12 after. The two rows at 7
    // differ only in the playlist, which isolates that condition.
    const Case cases[]{
        {"manual mode", "manual", true, 12, false},
        {"before the rotation time, something to play", "automatic", false, 7, false},
        {"before the rotation time, nothing to play", "automatic", true, 7, true},
        {"past the rotation time", "automatic", false, 9, true},
    };
    const QString track = folder.filePath("track.mp3");
    // The content is no real audio; the file only has to exist so that the playlist has something
    // in it.
    ASSERT_TRUE(test_support::write_file(track, "x"));
    for (const Case& c : cases) {
        // Must come before the window opens, because the decision under test is taken during
        // start-up.
        clock.set(wall(QDate(2026, 3, 19), c.hour, 0, GENERATION_UTC));
        MainWindow& w = open_at([&](AppSettings& s) {
            s.daily_broadcast.enabled = true;
            s.daily_broadcast.generation_mode = c.mode;
            s.daily_broadcast.refresh_mode = "clock";
            s.daily_broadcast.refresh_time = "08:00";
            // The day before the test date, so the 19th still needs its build and this record
            // can't be what holds it back.
            s.daily_broadcast.last_generated_on = "2026-03-18";
            if (!c.empty_playlist) s.playlist.files = {track};
        });
        EXPECT_EQ(w._rundown_worker != nullptr, c.generated) << c.name;
        EXPECT_EQ(journal_events().contains("rundown-generation-started"), c.generated) << c.name;
        ASSERT_TRUE(test_support::settle_generation(w, 10000));
        // The window goes before its logs are deleted. The next case then starts with an empty
        // journal, and contains() can't find an event of the case before.
        window.reset();
        QDir(QDir(data_directory()).filePath("logs")).removeRecursively();
    }
}

TEST_F(GenerationTest, TheStartUpGenerationServesTheRotationOfItsDay) {
    // Past the rotation time the start-up asks for the day, and the scheduler's first tick then
    // finds the same day due while that build runs.
    MainWindow& w = open_at([](AppSettings& s) {
        s.daily_broadcast.enabled = true;
        s.daily_broadcast.refresh_mode = "clock";
        s.daily_broadcast.refresh_time = "08:00";
        s.daily_broadcast.last_generated_on = "2026-03-18";
    });
    EXPECT_TRUE(w._generation_in_progress);
    // The day being built is compared with the day that is due: the scheduler's request for the
    // 19th is absorbed by the running build and not queued behind it.
    EXPECT_FALSE(w._queued_generation_day) << "a second build of the day would replace the first mid-track";
    // Another day's rotation has a build of its own, once, however often it is raised.
    w._on_daily_rotation_due(QDate(2026, 3, 20));
    // The second call finds the 20th in the queue slot already and changes nothing, so the journal
    // below shows one start for it.
    w._on_daily_rotation_due(QDate(2026, 3, 20));
    ASSERT_TRUE(test_support::settle_generation(w, 10000));
    std::vector<std::string> started;
    for (const Json& record : journal()) {
        if (record["event"] == "rundown-generation-started") started.push_back(record["day"]);
    }
    // Two starts, one for each day, although the 19th was asked for twice and the 20th twice as
    // well.
    EXPECT_EQ(started, (std::vector<std::string>{"2026-03-19", "2026-03-20"}));
}

// An error while the events are planned comes before the build is handed to the worker. It has to
// end in the same record and retry time as a failed build, and start-up still has to complete.
TEST_F(GenerationTest, PlanningFailureAtStartUpIsRecordedAndRetried) {
    // A hand-edited adjustment that puts Fajr beyond the calendar: the day's events cannot be
    // planned (the scheduler reports the same day as failed and goes on).
    MainWindow& w = open_at([](AppSettings& s) {
        s.daily_broadcast.enabled = true;
        s.daily_broadcast.refresh_mode = "clock";  // the rotation comes tonight, not now
        s.daily_broadcast.refresh_time = "23:00";
        // Shifts Fajr so far that no date can hold it. The value is accepted as a setting and
        // fails only when the day is calculated.
        s.calculation.adjustments = {{"fajr", 6000000000000LL}};
    });
    EXPECT_TRUE(w._startup_complete);
    EXPECT_FALSE(w._generation_in_progress);
    EXPECT_EQ(w.settings.daily_broadcast.last_generation_error, "The fajr time falls outside the calendar");
    EXPECT_EQ(w.settings.daily_broadcast.next_retry_at, "2026-03-19T12:10:00+00:00");
    // No start event comes before the failure, because planning ends before a build is under way.
    EXPECT_EQ(journal_events().filter("rundown-"), QStringList({"rundown-generation-failed"}));
    // Written apart from the rundown's failure: the scheduler meets the same day on its own path.
    EXPECT_TRUE(journal_events().contains("calculation-failed"));
}

// ---- A real run over a folder tree ---------------------------------------------------------

// Content, Friday and occasion folders with separators and scheduled clips. The files are real
// WAV files at ten samples a second: long programmes in a few kilobytes.
struct ProgrammeTree {
    // Lengths run from 25 minutes (1500 s) to 36 minutes (1500 + 11 * 60 s) for content, 30
    // minutes for Friday, 20 for the occasion and 15 seconds for separators. The lists keep the
    // absolute paths, so tests can tell from which folder an item came.
    ProgrammeTree() {
        for (int folder = 0; folder < 3; ++folder) {
            for (int i = 0; i < 12; ++i) content << add(QString("content/%1/track-%2.wav").arg(folder).arg(i), 1500 + i * 60);
        }
        for (int i = 0; i < 8; ++i) friday << add(QString("friday/khutbah-%1.wav").arg(i), 1800);
        for (int i = 0; i < 8; ++i) occasion << add(QString("occasion/nasheed-%1.wav").arg(i), 1200);
        for (int i = 0; i < 4; ++i) separators << add(QString("separators/id-%1.wav").arg(i), 15);
        for (int i = 0; i < 3; ++i) programmes << add(QString("programmes/talk-%1.wav").arg(i), 600);
        clip_file = add("clips/news.wav", 300);
        // The folder exists but holds nothing, which is a different case from a folder that is
        // missing or not set.
        tree.mkdir("clips/empty");
    }

    // Creates the folder, writes a silent mono file of the given length and returns its absolute
    // path. At ten 16-bit samples a second, 1800 seconds are 18000 samples, about 36 kB.
    QString add(const QString& relative, int seconds) {
        const QString path = tree.path(relative);
        tree.mkdir(QFileInfo(relative).path());
        test_support::write_wav(path, std::vector<qint16>(std::size_t(seconds) * 10, 0), 10, 1);
        return path;
    }

    // Fills the settings for Thursday the 19th and Friday the 20th. It only writes the daily
    // programme and the scheduled clips, so a test may set other fields before or after it.
    void apply(AppSettings& s) const {
        DailyBroadcastConfig& daily = s.daily_broadcast;
        daily.enabled = true;
        daily.refresh_mode = "clock";  // the rotation comes tonight, not now
        daily.refresh_time = "23:00";
        daily.content_folders = {tree.path("content/0"), tree.path("content/1"), tree.path("content/2")};
        daily.friday_folders = {tree.path("friday")};
        daily.separator_sources = {tree.path("separators")};
        daily.friday_separator_sources = {tree.path("separators")};
        OccasionProgram mawlid;
        mawlid.id = "mawlid";
        mawlid.name = "Mawlid";
        // The occasion ends on the 19th, so a rundown that starts on Thursday noon crosses from
        // the occasion's profile into Friday's.
        mawlid.start_date = "2026-03-18";
        mawlid.end_date = "2026-03-19";
        mawlid.folders = {tree.path("occasion")};
        mawlid.separator_sources = {tree.path("separators")};
        daily.occasions = {mawlid};
        // A clip belongs to a profile: this one applies on the occasion's Thursday and the next
        // two on Friday. That lets one run check both days.
        ScheduledClip news = test_support::clock_clip("news", "16:00");
        news.file = clip_file;
        news.profile = "mawlid";
        // Twenty minutes after Dhuhr, taken from a folder in sequence, so both its time and its
        // file are worked out during planning.
        ScheduledClip talk = test_support::prayer_clip("talk", "after_prayer", "dhuhr", 20);
        talk.source = "sequence";
        talk.folder = tree.path("programmes");
        talk.profile = "friday";
        // Friday 10:30 is 22.5 hours after the noon start and so falls into the planned day. Its
        // folder is empty, which has to give a warning and not end the build.
        ScheduledClip empty = test_support::clock_clip("empty", "10:30");
        empty.source = "random";
        empty.folder = tree.path("clips/empty");
        empty.profile = "friday";
        s.scheduled_clips = {news, talk, empty};
    }

    test_support::AudioTree tree;
    QStringList content, friday, occasion, separators, programmes;
    QString clip_file;
};

// Follows one rundown from the start-up build to the air, then a second one through standby to
// activation. The second half depends on the rows and the manifest of the first.
TEST_F(GenerationTest, RealRunIsStagedAndActivatedAtTheBoundaryTheManagerAllows) {
    const ProgrammeTree programme;
    // Nothing plays yet, so the start-up asks for the day at once.
    MainWindow& w = open_at([&](AppSettings& s) { programme.apply(s); });
    ASSERT_NE(w._rundown_worker, nullptr);
    // The result is applied in the event loop, so the settings below hold nothing of the build
    // before this returns.
    ASSERT_TRUE(test_support::settle_generation(w, 10000));

    const DailyBroadcastConfig& daily = w.settings.daily_broadcast;
    // A reference into the live settings: it shows whatever manifest is active at the moment, also
    // after the later activation. The copy named first is taken for that reason.
    const RundownManifest& active = daily.active_manifest;
    ASSERT_EQ(active.status, "ready") << daily.last_generation_error.toStdString();
    EXPECT_EQ(active.starts_at, "2026-03-19T12:00:00+00:00");
    EXPECT_EQ(active.source_name, "Mawlid");
    EXPECT_EQ(daily.last_generated_on, "2026-03-19");
    EXPECT_EQ(daily.last_source_name, "Mawlid");
    EXPECT_EQ(daily.last_track_count, int(active.items.size()));
    // Activation replaces the playlist with the rundown, one file for each item, so playlist rows
    // and manifest items share their indexes. The current_index steps below rely on it.
    EXPECT_EQ(w.settings.playlist.files.size(), qsizetype(active.items.size()));
    // The warning names the clip's id after the colon. The manifest is ready all the same.
    EXPECT_TRUE(active.warnings.contains("empty-event:empty"));

    // Thursday is the occasion's, Friday the Friday folders'; separators between content.
    bool thursday_occasion = false, friday_content = false;
    // Sorts the items by kind and planned date. Interstitials must come from the separator folder;
    // content only has to include the right folder once per day, since the order within a day is
    // not fixed here.
    for (const RundownItem& item : active.items) {
        const DateTime start = _as_datetime(item.planned_start);
        if (item.kind == "interstitial") {
            EXPECT_TRUE(programme.separators.contains(item.path));
            continue;
        }
        if (start.date() == QDate(2026, 3, 19)) thursday_occasion |= programme.occasion.contains(item.path);
        if (start.date() == QDate(2026, 3, 20)) friday_content |= programme.friday.contains(item.path);
        // Clips at set times are protected events and must not turn up as ordinary items as well,
        // or they would be played twice.
        EXPECT_FALSE(programme.programmes.contains(item.path));
        EXPECT_NE(item.path, programme.clip_file);
    }
    EXPECT_TRUE(thursday_occasion);
    EXPECT_TRUE(friday_content);
    // The occasion's clock clip on Thursday and the Friday talk after Dhuhr are protected.
    QStringList ids;
    for (const ProtectedEvent& event : active.events) ids << event.id;
    EXPECT_TRUE(ids.contains("news"));
    EXPECT_TRUE(ids.contains("talk"));
    EXPECT_TRUE(ids.contains("dhuhr"));
    // The activation is journalled before the closing generated event, so a reader that sees the
    // latter can already look for the rundown on the air.
    EXPECT_EQ(journal_events().mid(0, 3),
              QStringList({"rundown-generation-started", "rundown-activated", "rundown-generated"}));
    EXPECT_EQ(w.statusBar()->currentMessage(), w.t("rundown_activated"));

    // A new day's programme while a content item plays waits in standby ...
    int content_row = -1, separator_row = -1;
    for (int i = 0; i < int(active.items.size()); ++i) {
        (active.items[i].interruptible ? separator_row : content_row) = i;
    }
    ASSERT_GE(content_row, 0);
    ASSERT_GE(separator_row, 0);
    // Makes the player stand on an item that may not be interrupted, so the next result has to be
    // staged instead of activated.
    w.settings.playlist.current_index = content_row;
    // A copy and not a reference, because activation below rewrites the active manifest and the
    // old items are still needed to work out the expected join.
    const RundownManifest first = active;
    clock.advance_seconds(3600);
    const DateTime now = clock.now();
    // Asks again for a day that already has its rundown, now at 13:00, so the new plan begins in
    // the middle of the old one.
    w._regenerate_daily_playlist();
    ASSERT_TRUE(test_support::settle_generation(w, 10000));
    const RundownManifest& standby = daily.standby_manifest;
    EXPECT_EQ(standby.status, "ready");
    EXPECT_EQ(daily.active_manifest.starts_at, "2026-03-19T12:00:00+00:00");
    EXPECT_EQ(w.statusBar()->currentMessage(), w.t("rundown_staged"));
    // Still the one activation from start-up; staging alone must not write a second one.
    EXPECT_EQ(journal_events().count("rundown-activated"), 1);
    // It is planned from the end of the first separator on the air that ends a minute or more
    // after the request, and the rundown on the air keeps the air up to there.
    std::size_t on_air = 0;
    // End of an item on the old rundown. The planned play time is in milliseconds and add_us takes
    // microseconds, hence the factor 1000.
    const auto end_of = [&first](std::size_t i) {
        return _as_datetime(first.items[i].planned_start).add_us(first.items[i].planned_play_ms * 1000);
    };
    while (end_of(on_air) <= now) ++on_air;
    // Starts at the item playing at 13:00 and stops at the first separator that ends at 13:01:00
    // or later. A separator ending at 13:00:59 would be passed over, one ending at exactly
    // 13:01:00 is taken.
    std::size_t handover = on_air;
    while (!first.items[handover].interruptible || end_of(handover) < now.add_seconds(60)) ++handover;
    EXPECT_EQ(_as_datetime(standby.starts_at), end_of(handover));
    EXPECT_EQ(_as_datetime(standby.items.front().planned_start), end_of(handover));
    // The old items from the one on the air up to and including the handover separator; the + 1 is
    // there because the end iterator is exclusive. The standby items follow without a gap, since
    // they begin at that separator's end.
    std::vector<RundownItem> joined(first.items.begin() + std::ptrdiff_t(on_air),
                                    first.items.begin() + std::ptrdiff_t(handover + 1));
    joined.insert(joined.end(), standby.items.begin(), standby.items.end());
    // ... and goes on air once the player reaches a separator.
    w.settings.playlist.current_index = separator_row;
    // The same standby that was held back on a content row is now accepted, because current_index
    // points to an interruptible item.
    EXPECT_TRUE(w._try_activate_standby());
    EXPECT_EQ(daily.active_manifest.items, joined);
    // The joined rundown starts with the item on the air, so its start is that item's planned
    // start and neither the request time nor the handover.
    EXPECT_EQ(daily.active_manifest.starts_at, first.items[on_air].planned_start);
    // The replaced rundown is kept whole, with its original noon start.
    EXPECT_EQ(daily.previous_manifest.starts_at, "2026-03-19T12:00:00+00:00");
    EXPECT_EQ(_as_datetime(QString::fromStdString(journal().back()["joined_at"])), end_of(handover));
}

// Files that can't be measured must not stop the day: they are left out, remembered as rejected
// and reported once. A second build of the same day shows that the rejection holds.
TEST_F(GenerationTest, AFolderFileWithoutALengthIsNamedOnceAndRefused) {
    const ProgrammeTree programme;
    // Thursday plays the occasion's folder: an empty file and one that is no audio lie in it.
    const QString empty = programme.tree.path("occasion/empty.wav");
    const QString damaged = programme.tree.path("occasion/damaged.mp3");
    // Opening a temporary QFile for writing creates a file of zero bytes, and its destructor
    // closes it at the end of the statement.
    QFile(empty).open(QIODevice::WriteOnly);
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    // Closing flushes the 4096 bytes, so the file is complete on disk before the window's build
    // reads it.
    file.close();
    MainWindow& w = open_at([&](AppSettings& s) { programme.apply(s); });
    ASSERT_TRUE(test_support::settle_generation(w, 10000));
    ASSERT_EQ(w.settings.daily_broadcast.active_manifest.status, "ready");
    EXPECT_TRUE(w.settings.rejected_audio_files.contains(empty));
    EXPECT_TRUE(w.settings.rejected_audio_files.contains(damaged));
    // One event per file, while the status bar names both in a single message.
    EXPECT_EQ(journal_events().count("audio-file-unplannable"), 2);
    const QString message = w.statusBar()->currentMessage();
    EXPECT_TRUE(message.contains("damaged.mp3") && message.contains("empty.wav")) << message.toStdString();
    // Refused, they are not measured nor told again.
    ASSERT_TRUE(w._generate_daily_playlist(QDate(2026, 3, 19), true));
    ASSERT_TRUE(test_support::settle_generation(w, 10000));
    EXPECT_EQ(journal_events().count("audio-file-unplannable"), 2);
    EXPECT_EQ(w.settings.rejected_audio_files.count(empty), 1);
}

// A build that ends after quitting must not touch the settings. The first part quits while the
// window lives on, the second destroys the window with a build under way.
TEST_F(GenerationTest, QuittingDuringARunAppliesNoResult) {
    const ProgrammeTree programme;
    MainWindow& w = open_at([&](AppSettings& s) { programme.apply(s); });
    ASSERT_TRUE(w._generation_in_progress);
    w._quit();
    // Waits for the pool thread only. The finished report is still waiting in the event queue, and
    // the next line delivers it, so the checks show that it was ignored and not merely late.
    ASSERT_TRUE(w.rundown_thread_pool->waitForDone(10000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.settings.daily_broadcast.last_generated_on.isEmpty());
    EXPECT_FALSE(journal_events().contains("rundown-generated"));

    // Destroyed while a build runs: the teardown waits for it before the players go.
    w.settings.daily_broadcast.enabled = true;
    // Undoes the marks of the quit by hand, so the window accepts one more request.
    w._quitting = false;
    w._generation_in_progress = false;
    ASSERT_TRUE(w._generate_daily_playlist(QDate(2026, 3, 19), true));
    // The build started above hasn't been waited for. Destroying the window here puts the teardown
    // itself under test.
    window.reset();
    // The window is gone, so the check reads the settings file: the interrupted build must not
    // have been saved either.
    EXPECT_TRUE(stored_settings().daily_broadcast.last_generated_on.isEmpty());
}

// ---- Planning the protected events ---------------------------------------------------------

QStringList ids_of(const std::vector<ProtectedEvent>& events) {
    QStringList ids;
    for (const ProtectedEvent& event : events) ids << event.id;
    return ids;
}

// Makes an event with just the fields the window's lookups read. The lead time is event_time minus
// protected_start. The default before clip gives the event a lead-in, and an empty string stands
// for an event without one.
ProtectedEvent planned_event(const QString& id, const QString& kind, const QString& event_time,
                             const QString& protected_start, const QString& before = "lead.mp3") {
    ProtectedEvent event;
    event.id = id;
    event.kind = kind;
    event.event_time = event_time;
    event.protected_start = protected_start;
    event.protected_end = event_time;
    event.before_path = before;
    return event;
}

// With default settings a day has five adhans and three remembrances. They are listed in groups
// and not by time: the night remembrance at 00:00 comes last.
TEST_F(GenerationTest, OrdinaryDayPlansTheAdhansRemembrancesAndClockNight) {
    MainWindow& w = open_at([](AppSettings&) {});
    const DateTime start = wall(QDate(2026, 3, 19), 0, 0, GENERATION_UTC);
    // The window is half open: it takes events from midnight up to, but not including, the next
    // midnight.
    const std::vector<ProtectedEvent> events = w._build_protected_events(start, start.add_days(1));
    EXPECT_EQ(ids_of(events), QStringList({"fajr", "dhuhr", "asr", "maghrib", "isha", "morning-2026-03-19",
                                           "evening-2026-03-19", "night-2026-03-19"}));
    ASSERT_EQ(events.size(), 8u);
    // The expected times come from the window's own calculator. The test checks which time each
    // event is tied to, not the astronomy behind it.
    const ZizareVurud day = w.scheduler->calculator->calculate(QDate(2026, 3, 19));
    for (int i = 0; i < 5; ++i) {
        const ProtectedEvent& adhan = events[std::size_t(i)];
        EXPECT_EQ(adhan.kind, "adhan");
        // Adhans have the highest of the priorities seen in these tests: 100, against 85 for
        // scheduled clips and 75 for the night remembrance.
        EXPECT_EQ(adhan.priority, 100);
        EXPECT_EQ(adhan.main_path, builtin_adhan_file(adhan.id));
        EXPECT_EQ(adhan.before_path, builtin_special_file("before_adhan"));
        EXPECT_TRUE(adhan.after_path.isEmpty());
        EXPECT_EQ(_as_datetime(adhan.event_time), day.times.at(adhan.id));
    }
    // The morning remembrance is tied to sunrise and not to Fajr; the evening one starts 30
    // minutes before Maghrib.
    EXPECT_EQ(_as_datetime(events[5].event_time), day.times.at("sunrise"));
    EXPECT_EQ(events[5].main_path, builtin_special_file("morning"));
    EXPECT_EQ(_as_datetime(events[6].event_time), day.times.at("maghrib").add_minutes(-30));
    EXPECT_EQ(events[6].main_path, builtin_special_file("evening"));
    // The clock night at the window's very start is planned; the next one, at its end, is not.
    EXPECT_EQ(events[7].event_time, "2026-03-19T00:00:00+00:00");
    EXPECT_EQ(events[7].priority, 75);
    EXPECT_EQ(events[7].kind, "scheduled");
}

// A prayer time that doesn't exist on a day drops that one event only. The other four adhans and
// the morning remembrance still have to be planned.
TEST_F(GenerationTest, ADayWithoutItsFajrPlansTheOtherAdhans) {
    // Far north at midsummer with no high-latitude rule the sun never reaches 19.5 degrees.
    MainWindow& w = open_at([](AppSettings& s) {
        s.location.latitude = 69.6492;
        s.location.longitude = 18.9553;
        s.location.timezone = "Europe/Oslo";
        s.calculation.method = CalculationMethod::EGYPT;
        s.calculation.high_latitude_rule = HighLatitudeRule::NONE;
    });
    // The window is midnight to midnight in the city's zone, since the day meant here is the
    // city's and not that of the computer on UTC.
    const DateTime start = DateTime::from_wall(QDate(2026, 6, 21), QTime(0, 0), QTimeZone("Europe/Oslo"));
    const QStringList ids = ids_of(w._build_protected_events(start, start.add_days(1)));
    EXPECT_FALSE(ids.contains("fajr"));
    for (const char* id : {"dhuhr", "asr", "maghrib", "isha", "morning-2026-06-21"}) EXPECT_TRUE(ids.contains(id)) << id;
}

// The plan must use the pasted times, because those are the moments at which the adhan fires. The
// clip after Asr, the three remembrances and the next day are checked along with them.
TEST_F(GenerationTest, ManualTimesInForcePlanTheirDayWhereTheAdhanFiresAndReplanTheRundown) {
    MainWindow& w = open_at([](AppSettings& s) {
        s.scheduled_clips = {test_support::prayer_clip("talk", "after_prayer", "asr", 20)};
        s.scheduled_clips.front().file = "talk.mp3";
        // Ties the night remembrance to Isha, so a change of the manual Isha has to move it: 20:47
        // plus 15 minutes is 21:02.
        s.daily_broadcast.night_schedule_mode = "after_isha";
        s.daily_broadcast.night_offset_minutes = 15;
    });
    const QTimeZone zone = zone_by_name(w.settings.location.timezone);
    const QDate day = w.scheduler->now().date();
    ManualPrayerSchedule manual;
    manual.enabled = true;
    manual.day = day.toString(Qt::ISODate);
    // Pasted for a day that has begun: Fajr and sunrise lie before the present, the rest after.
    manual.times = {{"fajr", "03:07"}, {"sunrise", "04:41"}, {"dhuhr", "12:58"},
                    {"asr", "16:33"},  {"maghrib", "19:09"}, {"isha", "20:47"}};
    w.settings.manual_prayer_schedule = manual;
    // The settings and the scheduler each hold the manual schedule, so both are set here, before
    // the events are planned.
    w.scheduler->set_manual_schedule(manual);
    const auto at = [&](const QDate& date, const char* hh_mm) {
        return DateTime::from_wall(date, *clock_time_of(hh_mm), zone, 0);
    };

    // Two days are planned on purpose, so that the limit of the manual times to their own day
    // becomes visible.
    const DateTime start = DateTime::from_wall(day, QTime(0, 0), zone);
    std::map<QString, DateTime> planned;
    for (const ProtectedEvent& event : w._build_protected_events(start, start.add_days(2))) {
        const DateTime when = _as_datetime(event.event_time);
        // Undated ids such as fajr repeat on the second day and get "+1" there. Ids with a dash
        // carry their date already and stay as they are. try_emplace keeps the first event under a
        // key.
        planned.try_emplace(when.to_zone(zone).date() == day || event.id.contains('-') ? event.id : event.id + "+1", when);
    }
    const ZizareVurud next_day = w.scheduler->calculator->calculate(day.addDays(1));
    // Derived from the pasted times: the talk is 16:33 + 20 min = 16:53, the evening 19:09 - 30
    // min = 18:39, the morning equals sunrise at 04:41. Events earlier than the present moment are
    // still listed.
    const std::vector<std::pair<QString, DateTime>> expected = {
        {"fajr", at(day, "03:07")},
        {"dhuhr", at(day, "12:58")},
        {"asr", at(day, "16:33")},
        {"maghrib", at(day, "19:09")},
        {"isha", at(day, "20:47")},
        {"talk", at(day, "16:53")},
        {"morning-" + manual.day, at(day, "04:41")},
        {"evening-" + manual.day, at(day, "18:39")},
        {"night-" + manual.day, at(day, "21:02")},
        // Manual times hold for their own day; the next one is calculated.
        {"fajr+1", next_day.times.at("fajr")},
        {"isha+1", next_day.times.at("isha")},
    };
    for (const auto& [id, when] : expected) {
        // Stops the test on a missing id, as the at() on the next line would throw.
        ASSERT_TRUE(planned.count(id)) << id.toStdString();
        EXPECT_EQ(planned.at(id), when) << id.toStdString();
    }

    // Applying times, and clearing them, plans the rundown on the air again at once; nothing is
    // planned again while no rundown is on the air.
    w.manual_times_input->setPlainText("03:10 04:45 13:00 16:35 19:10 20:50");
    // The times are accepted, but the daily programme is off and no rundown is ready, so this must
    // not start a build.
    w._apply_manual_times();
    EXPECT_FALSE(w._generation_in_progress);
    w.settings.daily_broadcast.enabled = true;
    // Setting the status by hand is enough to make the window treat a rundown as being on the air,
    // without a real build first.
    w.settings.daily_broadcast.active_manifest.status = "ready";
    for (const auto& step : std::vector<std::function<void()>>{[&] { w._apply_manual_times(); },
                                                               [&] { w._clear_manual_times(); }}) {
        step();
        ASSERT_TRUE(w._generation_in_progress);
        // Each step needs an idle window, otherwise the second request would only be queued and
        // not start at once.
        ASSERT_TRUE(test_support::settle_generation(w, 10000));
    }
    EXPECT_EQ(journal_events().count("rundown-generation-started"), 2);
}

// Scheduled clips follow the computer's calendar days. The night of the clock change shows that
// the offset is worked out per event and not taken once from the start.
TEST_F(GenerationTest, ClockEventsCoverTwoComputerDaysEachWithItsOwnOffset) {
    // Berlin moves to summer time in the night to Sunday 29 March 2026.
    const QTimeZone berlin("Europe/Berlin");
    clock.set_zone(berlin);
    clock.set(wall(QDate(2026, 3, 28), 20, 0, berlin));
    MainWindow& w = open_at([](AppSettings& s) {
        s.scheduled_clips = {test_support::clock_clip("late", "01:00"), test_support::clock_clip("morning", "10:00")};
        // An empty folder setting switches the night remembrance off and leaves it out of the
        // plan.
        s.daily_broadcast.night_folder = "";
    });
    const DateTime start = local_now(w.clock);
    // From Saturday 20:00 at +01:00, 30 hours of real time reach Monday 03:00 at +02:00. Adding
    // elapsed microseconds and not wall hours makes that one hour later on the clock.
    std::vector<ProtectedEvent> events = w._build_protected_events(start, start.add_us(30 * US_PER_HOUR));
    QStringList clip_times;
    for (const ProtectedEvent& event : events) {
        // Priority 85 picks out the scheduled clips, so the adhans and remembrances in the same
        // plan don't disturb the comparison.
        if (event.priority == 85) clip_times << event.id + " " + event.event_time;
    }
    // 01:00 on Monday lies inside the 30 hours but beyond the two computer days.
    EXPECT_EQ(clip_times, QStringList({"late 2026-03-29T01:00:00+01:00", "morning 2026-03-29T10:00:00+02:00"}));
}

// Planning may be repeated at will, so it only looks ahead in the folder's sequence. The stored
// position moves when a clip is recorded as played.
TEST_F(GenerationTest, PlansPreviewFolderPoliciesAndOnlyAPlayedClipMovesThem) {
    const ProgrammeTree programme;
    MainWindow& w = open_at([&](AppSettings& s) {
        EventAudioPolicy& fajr = s.audio.adhan_before["fajr"];
        fajr.mode = "folder_sequence";
        fajr.source = programme.tree.path("programmes");
    });
    const DateTime start = wall(QDate(2026, 3, 19), 0, 0, GENERATION_UTC);
    // Plans three days and returns the file chosen before each Fajr, which gives one name per day.
    const auto fajr_leads = [&] {
        QStringList leads;
        for (const ProtectedEvent& event : w._build_protected_events(start, start.add_days(3))) {
            if (event.id == "fajr") leads << QFileInfo(event.before_path).fileName();
        }
        return leads;
    };
    EXPECT_EQ(fajr_leads(), QStringList({"talk-0.wav", "talk-1.wav", "talk-2.wav"}));
    EXPECT_EQ(fajr_leads(), QStringList({"talk-0.wav", "talk-1.wav", "talk-2.wav"}));  // a re-plan looks again
    // Still 0 after two plans that each looked three files ahead.
    EXPECT_EQ(w.settings.audio.adhan_before["fajr"].next_index, 0);

    // Fajr is the first event of the plan, so front() holds the clip chosen for it, talk-0.wav.
    const QString first = w._build_protected_events(start, start.add_days(1)).front().before_path;
    w._record_event_policy_clip("adhan", "fajr", "before", first);
    w._record_event_policy_clip("adhan", "fajr", "before", first);  // the same clip again moves nothing more
    w._record_event_policy_clip("adhan", "fajr", "before", "/elsewhere/talk.wav");  // not in the folder
    // Of the three recordings only the first one counts, so the index goes from 0 to 1.
    EXPECT_EQ(w.settings.audio.adhan_before["fajr"].next_index, 1);
    // The sequence starts at index 1 and wraps after the third file, so talk-0.wav comes round
    // again on the last day.
    EXPECT_EQ(fajr_leads(), QStringList({"talk-1.wav", "talk-2.wav", "talk-0.wav"}));
}

// Turns protected events into lead seconds per key for the scheduler. Adhans are keyed "prayer:"
// plus id and scheduled events "fixed:" plus id. The events chosen here cover rounding, a missing
// lead-in, a negative lead and repeated ids.
TEST_F(GenerationTest, TransitionPlanTakesEachKeyFromItsNearestUpcomingEvent) {
    MainWindow& w = open_at([](AppSettings&) {});
    w._runtime_events = {
        planned_event("dhuhr", "adhan", "2026-03-19T12:15:00+00:00", "2026-03-19T12:07:29.600000+00:00"),
        planned_event("asr", "adhan", "2026-03-19T15:00:00+00:00", "2026-03-19T14:59:00+00:00", ""),
        planned_event("news", "scheduled", "2026-03-19T16:00:00+00:00", "2026-03-19T16:00:30+00:00"),
        planned_event("evening-2026-03-19", "scheduled", "2026-03-19T18:00:00+00:00", "2026-03-19T17:59:00+00:00"),
        planned_event("fajr", "adhan", "2026-03-19T12:30:00+00:00", "2026-03-19T12:25:00+00:00"),
        planned_event("fajr", "adhan", "2026-03-20T05:00:00+00:00", "2026-03-20T04:50:00+00:00"),
        planned_event("maghrib", "adhan", "2026-03-19T11:00:00+00:00", "2026-03-19T10:58:00+00:00"),
        planned_event("maghrib", "adhan", "2026-03-19T11:30:00+00:00", "2026-03-19T11:27:00+00:00"),
    };
    w._apply_active_transition_plan();
    // With the clock at 12:00: Dhuhr leads by 450.4 s, cut to 450. Asr has no before clip and is
    // left out. News would start 30 s after its time and becomes 0. Fajr takes 12:30 (300 s) over
    // the next day's 600 s. Both Maghribs are past, and the later one gives 180 s.
    EXPECT_EQ(w.scheduler->transition_lead_seconds,
              (std::map<QString, std::int64_t>{{"fixed:evening-2026-03-19", 60},
                                               {"fixed:news", 0},
                                               {"prayer:dhuhr", 450},
                                               {"prayer:fajr", 300},
                                               {"prayer:maghrib", 180}}));
    EXPECT_TRUE(w.scheduler->transition_enabled);

    // A current rundown is the only source, even without a single lead-in.
    RundownManifest& active = w.settings.daily_broadcast.active_manifest;
    // Ready and covering the present, but without events. The plan then comes out empty, which
    // shows that the runtime events above are not mixed in.
    active.status = "ready";
    active.starts_at = "2026-03-19T12:00:00+00:00";
    active.ends_at = "2026-03-20T12:00:00+00:00";
    w._apply_active_transition_plan();
    EXPECT_TRUE(w.scheduler->transition_lead_seconds.empty());
    EXPECT_FALSE(w.scheduler->transition_enabled);
    // The end time is exclusive: at exactly 12:00 on the 20th the rundown no longer counts, and
    // the runtime events are used again.
    clock.set(wall(QDate(2026, 3, 20), 12, 0, GENERATION_UTC));  // its end: no longer current
    w._apply_active_transition_plan();
    EXPECT_TRUE(w.scheduler->transition_enabled);
}

// An event is found by kind, by id and by a time less than 90 seconds from the one asked for. The
// active rundown is searched before the runtime events.
TEST_F(GenerationTest, RuntimeEventPrefersTheActiveRundownWithinNinetySeconds) {
    MainWindow& w = open_at([](AppSettings&) {});
    ProtectedEvent runtime = planned_event("news", "scheduled", "2026-03-19T16:00:00+00:00", "2026-03-19T16:00:00+00:00");
    runtime.main_path = "runtime.mp3";
    w._runtime_events = {runtime};
    const DateTime due = wall(QDate(2026, 3, 19), 16, 0, GENERATION_UTC);
    EXPECT_EQ(w._runtime_event("scheduled", "news", due.add_seconds(89))->main_path, "runtime.mp3");
    // 89 seconds still match and 90 don't, so the limit itself is outside.
    EXPECT_FALSE(w._runtime_event("scheduled", "news", due.add_seconds(90)));
    // Same id and time but another kind: the kind has to match too.
    EXPECT_FALSE(w._runtime_event("adhan", "news", due));
    ProtectedEvent planned = runtime;
    planned.main_path = "planned.mp3";
    w.settings.daily_broadcast.active_manifest.events = {planned};  // status "empty": still asked first
    EXPECT_EQ(w._runtime_event("scheduled", "news", due)->main_path, "planned.mp3");
}

// ---- Durations and exclusions --------------------------------------------------------------

TEST_F(GenerationTest, DurationsAreLearnedOnceAndExclusionsKeepTheirOrder) {
    const QString wav = folder.filePath("two.wav");
    test_support::write_sine_wav(wav, 2.0);
    MainWindow& w = open_at([](AppSettings&) {});
    std::map<QString, std::int64_t>& cache = w.settings.playlist.durations_ms;
    // A negative length counts as unmeasured, like a zero. The path changed.mp3 is not a real
    // file, so its 4321 can only come from the cache.
    cache = {{wav, -5}, {"changed.mp3", 4321}};
    EXPECT_EQ(w._daily_duration(wav), 2000);
    EXPECT_EQ(cache[wav], 2000);
    EXPECT_EQ(w._daily_duration("changed.mp3"), 4321);  // never read again
    EXPECT_EQ(w._daily_duration("/missing.mp3"), 0);
    // The failed read is stored as 0, the value that means unmeasured.
    EXPECT_EQ(cache.at("/missing.mp3"), 0);

    ScheduledClip off = test_support::clock_clip("off", "10:00");
    // Switching a clip off doesn't release its file: it is still expected in the list below.
    off.enabled = false;
    off.file = "/a/Clip.mp3";
    ScheduledClip folder_clip = test_support::clock_clip("folder", "11:00");
    folder_clip.source = "random";
    // With a folder as its source the clip doesn't use this path, so it is not excluded.
    folder_clip.file = "/a/ignored.mp3";
    ScheduledClip empty = test_support::clock_clip("empty", "12:00");
    ScheduledClip lower = test_support::clock_clip("lower", "13:00");
    lower.file = "/a/clip.mp3";
    w.settings.scheduled_clips = {off, folder_clip, empty, lower};
    w.settings.rejected_audio_files = {"/a/clip.mp3", "/gone.mp3"};
    // Clip files come first, then the built-in adhans and specials, then the rejected files. Paths
    // differing only in case both stay, and /a/clip.mp3 appears twice because the list is not
    // cleared of repeats.
    QStringList expected{"/a/Clip.mp3", "/a/clip.mp3"};
    expected += builtin_adhan_files();
    expected += builtin_special_files();
    expected += QStringList{"/a/clip.mp3", "/gone.mp3"};
    EXPECT_EQ(w._daily_excluded_files(), expected);
}

// ---- Applying a result ---------------------------------------------------------------------

struct AppliedCase {
    MainWindow& w;
    QStringList files;

    // A ready rundown over real files: four separators among ten items.
    RundownResult result(const QDate& day, bool friday, bool occasion) const {
        // The day comes from the argument, while the times are fixed to the 24 hours from noon on
        // the 19th, the range in which the tests' clock stands.
        RundownManifest manifest;
        manifest.day = day.toString(Qt::ISODate);
        manifest.status = "ready";
        manifest.starts_at = "2026-03-19T12:00:00+00:00";
        manifest.ends_at = "2026-03-20T12:00:00+00:00";
        for (int i = 0; i < 10; ++i) {
            RundownItem item;
            item.path = files[i];
            // Rows 1, 4 and 7 become interstitials and the other rows content. Only interstitials
            // are interruptible, as in a planned rundown.
            item.kind = i % 3 == 1 ? "interstitial" : "content";
            item.interruptible = item.kind == "interstitial";
            item.planned_start = QString("2026-03-19T12:%1:00+00:00").arg(i, 2, 10, QChar('0'));
            // Row i plays for i + 1 seconds, so the ten rows add up to 1 + 2 + ... + 10 = 55
            // seconds, the 55000 ms expected as the last duration.
            item.planned_play_ms = 1000 * (i + 1);
            manifest.items.push_back(item);
        }
        RundownResult out;
        out.ok = true;
        out.day = day;
        out.plan = DailyPlaylistPlan();
        // Three of the content rows with one slot name each. The two lists run in parallel, so
        // they must have the same length.
        out.plan->content_files = {files[0], files[2], files[3]};
        out.plan->folder_slots = {"f", "f", "g"};
        out.plan->used_friday_sources = friday;
        out.plan->used_occasion_sources = occasion;
        out.manifest = manifest;
        out.durations = {{files[0], 1234}};
        return out;
    }
};

// Hands ready-made results to the window's handler and checks all that it writes: the day's
// record, the selection history, the duration cache and the player's order. After that come a
// result it has to refuse and one without a rundown.
TEST_F(GenerationTest, AppliedRundownRecordsTheDayAndResetsThePlayerOrder) {
    QStringList files;
    for (int i = 0; i < 10; ++i) {
        files << folder.filePath(QString("item-%1.wav").arg(i));
        // The files have to exist, since a rundown naming a missing file is refused, as the step
        // with files[5] shows further down.
        ASSERT_TRUE(test_support::write_file(files.back(), "x"));
    }
    MainWindow& w = open_at([](AppSettings& s) {
        s.language = "en";
        s.daily_broadcast.enabled = true;
        OccasionProgram occasion;
        occasion.id = "o";
        occasion.name = "Eid";
        occasion.start_date = occasion.end_date = "2026-03-19";
        s.daily_broadcast.occasions = {occasion};
        s.playlist.shuffle = true;
        s.playlist.repeat_mode = "one";
    });
    const AppliedCase applied{w, files};
    // The main deck's policy controls, whose change handlers must not run.
    QCheckBox* shuffle = w.shuffle_check.get();
    // Both controls start on the opposite of what a rundown needs, so the checks at the end prove
    // a change.
    shuffle->setChecked(true);
    QComboBox* repeat = w.repeat_combo.get();
    repeat->setCurrentIndex(repeat->findData("off"));
    int handled = 0;
    // Connected after the controls were set up, so the counter sees only changes made while a
    // result is applied. It must stay at 0, although both controls end on new values.
    QObject::connect(shuffle, &QCheckBox::toggled, [&handled] { ++handled; });
    QObject::connect(repeat, &QComboBox::currentIndexChanged, [&handled] { ++handled; });
    QStringList history;
    for (int i = 0; i < 49998; ++i) history << QString("/old/%1.mp3").arg(i);
    // A path the plan selects as well, placed last, to show what happens to a repeated entry when
    // the history is full.
    history << files[0];
    w.settings.daily_broadcast.selection_history = history;

    struct Case {
        bool friday, occasion;
        const char* source;
    };
    // The occasion's own name is used if its sources were used; Friday content and general content
    // have fixed texts, in English here because of the language set above.
    for (const Case& c : {Case{false, true, "Eid"}, Case{true, false, "Friday content"},
                          Case{false, false, "General daily content"}}) {
        // The handler is called without a build behind it, so the flag it has to clear is set by
        // hand.
        w._generation_in_progress = true;
        w._on_rundown_generated(applied.result(QDate(2026, 3, 19), c.friday, c.occasion));
        const DailyBroadcastConfig& daily = w.settings.daily_broadcast;
        EXPECT_FALSE(w._generation_in_progress);
        EXPECT_EQ(daily.last_source_name, c.source);
        EXPECT_EQ(daily.last_generated_on, "2026-03-19");
        EXPECT_EQ(daily.last_track_count, 10);
        EXPECT_EQ(daily.last_duration_ms, 55000);
        EXPECT_EQ(daily.last_content_files, QStringList({files[0], files[2], files[3]}));
        EXPECT_EQ(daily.last_folder_slots, QStringList({"f", "f", "g"}));
    }
    // 49999 + 3 - 1 repeated = 50001: the oldest entry goes, the repeated path keeps its place.
    const QStringList& merged = w.settings.daily_broadcast.selection_history;
    // The second and third result name the same three files, so they add nothing and the size
    // stays at the limit of 50000.
    ASSERT_EQ(merged.size(), 50000);
    EXPECT_EQ(merged.front(), "/old/1.mp3");
    // The entries /old/1 to /old/49997 fill the indexes 0 to 49996, so the repeated path follows
    // at 49997 and the two new ones after it.
    EXPECT_EQ(merged[49997], files[0]);
    EXPECT_EQ(merged.back(), files[3]);
    EXPECT_EQ(w.settings.playlist.durations_ms[files[0]], 1234);
    EXPECT_FALSE(w.settings.playlist.shuffle);
    EXPECT_EQ(w.settings.playlist.repeat_mode, "all");
    EXPECT_FALSE(shuffle->isChecked());
    EXPECT_EQ(repeat->currentData().toString(), "all");
    EXPECT_EQ(handled, 0);
    // Read from disk: applying a result also saves it.
    EXPECT_EQ(stored_settings().daily_broadcast.last_source_name, "General daily content");

    // A file gone before staging: refused, and nothing of the day's bookkeeping changes.
    QFile::remove(files[5]);
    // An older date than the result's day, so a wrong update of the record would show.
    w.settings.daily_broadcast.last_generated_on = "2026-03-18";
    w._on_rundown_generated(applied.result(QDate(2026, 3, 19), false, false));
    EXPECT_EQ(w.settings.daily_broadcast.last_generated_on, "2026-03-18");
    // The reason is "missing:" followed by the full path, the same text in the settings and in the
    // journal.
    EXPECT_EQ(w.settings.daily_broadcast.last_generation_error, "missing:" + files[5]);
    EXPECT_EQ(journal().back()["reason"], ("missing:" + files[5]).toStdString());
    // A result that holds only durations is a failed generation; its lengths replace those of
    // the same paths, and the rest of the cache stays.
    w.settings.playlist.durations_ms = {{"/kept.mp3", 5}, {files[1], 6}};
    // One path the result doesn't mention and one that it does, to tell a merge from a replacement
    // of the whole cache.
    RundownResult bare;
    bare.durations = {{"/added.mp3", 9}, {files[1], 77}};
    w._on_rundown_generated(bare);
    EXPECT_EQ(w.settings.daily_broadcast.last_generation_error, "generation-failed");
    EXPECT_EQ(w.settings.playlist.durations_ms,
              (DurationCache{{"/added.mp3", 9}, {"/kept.mp3", 5}, {files[1], 77}}));
}

// A save that fails must warn once, keep the old file readable and leave the new values in memory
// for the next save.
TEST_F(GenerationTest, ASaveOfTheResultThatFailsIsShownAndLosesNothing) {
    MainWindow& w = open_at([](AppSettings&) {});
    test_support::ScriptedDialogs& dialogs = script_dialogs();
    // A folder where the temporary file would go makes the write fail.
    ASSERT_TRUE(QDir().mkpath(w.store->temporary_path()));
    RundownResult bare;
    bare.durations = {{"/learned.mp3", 4321}};
    w._on_rundown_generated(bare);
    QElapsedTimer waited;
    waited.start();
    // The write is finished in the background and its warning is delivered by the event loop, so
    // events are pumped until it appears, for ten seconds at most.
    while (dialogs.warnings.isEmpty() && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    ASSERT_EQ(dialogs.warnings.size(), 1);
    EXPECT_TRUE(dialogs.warnings[0].startsWith("Cannot write")) << dialogs.warnings[0].toStdString();
    // The settings file still holds the state from before the failed write and can be read.
    EXPECT_NE(stored_settings().daily_broadcast.last_generation_error, "generation-failed");
    // The settings in memory are whole: the next save that can write brings them to the disk.
    ASSERT_TRUE(QDir().rmdir(w.store->temporary_path()));
    w._autosave();
    const AppSettings stored = stored_settings();
    EXPECT_EQ(stored.daily_broadcast.last_generation_error, "generation-failed");
    EXPECT_EQ(stored.playlist.durations_ms.at("/learned.mp3"), 4321);
    // The save that succeeded raised no warning of its own.
    EXPECT_EQ(dialogs.warnings.size(), 1);
}

// ---- Remembrance reminders -----------------------------------------------------------------

TEST_F(GenerationTest, RemindersHandEachKindToTheRuntimeOncePerDay) {
    // Pointers to members let one body run for all three kinds: slot is the handler to call, and
    // last_on and last_file are the two stamps it writes.
    struct Case {
        const char* kind;
        int hour, minute;
        void (MainWindow::*slot)(const DateTime&);
        QString DailyBroadcastConfig::*last_on;
        QString DailyBroadcastConfig::*last_file;
    };
    const Case cases[]{
        {"morning", 3, 25, &MainWindow::_on_morning_reminder_due, &DailyBroadcastConfig::last_morning_on,
         &DailyBroadcastConfig::last_morning_file},
        {"evening", 15, 5, &MainWindow::_on_evening_reminder_due, &DailyBroadcastConfig::last_evening_on,
         &DailyBroadcastConfig::last_evening_file},
        {"night", 0, 10, &MainWindow::_on_night_reminder_due, &DailyBroadcastConfig::last_night_on,
         &DailyBroadcastConfig::last_night_file},
    };
    for (bool daily_enabled : {false, true}) {
        for (const Case& c : cases) {
            window.reset();
            QDir(QDir(data_directory()).filePath("logs")).removeRecursively();
            MainWindow& w = open_at([&](AppSettings& s) { s.daily_broadcast.enabled = daily_enabled; });
            // With the daily programme on, start-up may begin a build. It is settled first, so
            // that it doesn't mix with the reminder.
            ASSERT_TRUE(test_support::settle_generation(w, 10000));
            // Given at +03:00 on purpose: 00:10 there is still 21:10 UTC on the 19th. The stamp
            // and the id have to use the date of the time handed in, the 20th, and not its UTC
            // date.
            const DateTime when = wall(QDate(2026, 3, 20), c.hour, c.minute, QTimeZone(3 * 3600));
            const QString id = QString(c.kind) + "-2026-03-20";
            (w.*c.slot)(when);
            (w.*c.slot)(when);  // the day carries its stamp now
            const AppSettings stored = stored_settings();
            EXPECT_EQ(stored.daily_broadcast.*c.last_on, "2026-03-20") << c.kind;
            EXPECT_EQ(stored.daily_broadcast.*c.last_file, builtin_special_file(c.kind)) << c.kind;
            // The runtime takes it as a fixed clip, whatever the programme profile, and plays it.
            std::vector<Json> due;
            for (const Json& record : journal()) {
                if (record["event"] == "scheduled-due") due.push_back(record);
            }
            // One event for two calls, so the second was stopped by the stamp of the first.
            ASSERT_EQ(due.size(), 1u) << c.kind;
            EXPECT_EQ(due[0]["clip_id"], id.toStdString());
            EXPECT_EQ(due[0]["when"], when.iso().toStdString());
            EXPECT_EQ(w._active_scheduled_clip_id, id);
            ASSERT_TRUE(w._active_scheduled_clip);
            // The clip's time is the wall time of the reminder in its own offset, padded to two
            // digits, such as 00:10.
            EXPECT_EQ(w._active_scheduled_clip->time,
                      QString("%1:%2").arg(c.hour, 2, 10, QChar('0')).arg(c.minute, 2, 10, QChar('0')));
            EXPECT_EQ(w._active_scheduled_clip->file, builtin_special_file(c.kind));
            EXPECT_EQ(w._active_scheduled_clip->source, "file");
            EXPECT_EQ(w._scheduled_mixer_bus(), "remembrances");
        }
    }
}

// A reminder plays the file that the plan chose and doesn't pick a new one. Two more cases follow:
// a kind that is switched off stays silent, and a folder without audio gives a message.
TEST_F(GenerationTest, ReminderPlaysThePlannedClipOrSaysTheFolderIsEmpty) {
    const ProgrammeTree programme;
    MainWindow& w = open_at([&](AppSettings& s) {
        s.language = "en";
        s.daily_broadcast.night_schedule_mode = "after_isha";
        s.daily_broadcast.night_offset_minutes = 300;  // past the city's midnight
        s.daily_broadcast.night_folder = programme.tree.path("programmes");
        s.daily_broadcast.evening_folder = programme.tree.path("clips/empty");
        s.daily_broadcast.morning_folder = "";
    });
    w._prepare_runtime_events();
    const auto night = std::find_if(w._runtime_events.begin(), w._runtime_events.end(),
                                    [](const ProtectedEvent& e) { return e.id.startsWith("night-"); });
    ASSERT_NE(night, w._runtime_events.end());
    // Named by its own date, the one the reminder asks with.
    const DateTime when = _as_datetime(night->event_time);
    // 300 minutes after Isha the date has changed, so the id carries the date of the event and not
    // that of the Isha it was counted from. The reminder looks it up by that date.
    EXPECT_EQ(night->id, "night-" + when.date().toString(Qt::ISODate));
    EXPECT_NE(when.date(), w.scheduler->calculator->calculate(QDate(2026, 3, 19)).day);
    ProtectedEvent& planned = *night;
    // The third file, while a sequence that starts afresh would give the first. If it plays, it
    // was taken from the plan.
    planned.main_path = programme.programmes[2];  // what the rundown reserved room for
    w._on_night_reminder_due(when);
    ASSERT_TRUE(w._active_scheduled_clip);
    EXPECT_EQ(w._active_scheduled_clip->file, programme.programmes[2]);
    EXPECT_EQ(w.settings.daily_broadcast.last_night_file, programme.programmes[2]);

    // Taken before the next call, so that an unchanged text proves the switched-off morning
    // reminder showed nothing.
    const QString shown = w.statusBar()->currentMessage();
    w._on_morning_reminder_due(when);  // switched off: nothing at all
    EXPECT_EQ(w.statusBar()->currentMessage(), shown);
    w._on_evening_reminder_due(when);
    EXPECT_EQ(w.statusBar()->currentMessage(), "The evening remembrance folder is empty or has no valid audio files.");
    // Nothing was played, so the day gets no stamp and a later call for it isn't blocked.
    EXPECT_TRUE(w.settings.daily_broadcast.last_evening_on.isEmpty());
    EXPECT_EQ(journal_events().count("scheduled-due"), 1);
}

// Notes for every message shown whether the scheduled player was playing by then.
struct PlayingAtMessage : test_support::ScriptedDialogs {
    explicit PlayingAtMessage(const MainWindow& shown_by) : window(shown_by) {}
    void warning(QWidget* parent, const QString& title, const QString& text) override {
        // Noted before the base class records the message, so the value describes the moment at
        // which the message appears.
        playing.push_back(window.scheduled_coordinator->is_active());
        ScriptedDialogs::warning(parent, title, text);
    }
    // The window owns this object once it is installed as its dialogs, so the reference stays
    // valid for as long as messages can come.
    const MainWindow& window;
    std::vector<bool> playing;
};

// At the computer's midnight the day's rotation and the night remembrance fall due in one
// tick, and the remembrance's stamps go into a document of three rundowns: the clip waited for
// the day's planning and the document's write (or its failure's message box) before it started.
TEST_F(GenerationTest, TheNightRemembranceWaitsNeitherForTheDaysPlanningNorForTheDocument) {
    // One minute before midnight and with the 19th already generated, so start-up has nothing to
    // build and the rotation comes with the tick.
    clock.set(wall(QDate(2026, 3, 19), 23, 59, GENERATION_UTC));
    MainWindow& w = open_at([](AppSettings& s) {
        s.daily_broadcast.enabled = true;  // rotation at the night remembrance, 00:00 by the clock
        s.daily_broadcast.last_generated_on = "2026-03-19";
    });
    clock.set(wall(QDate(2026, 3, 20), 0, 0, GENERATION_UTC));
    // A single tick raises both the rotation and the reminder, and the checks that follow run
    // without returning to the event loop.
    w.scheduler->tick();
    EXPECT_EQ(w._active_scheduled_clip_id, "night-2026-03-20");
    // Only clip and rundown events, in journal order, joined into one string so that the order
    // itself is compared.
    const auto on_air = [this] {
        return journal_events().filter(QRegularExpression("^(scheduled|rundown)-")).join(' ').toStdString();
    };
    // The clip is on the air and the rotation has left no trace yet: its planning waits until the
    // tick is over.
    EXPECT_EQ(on_air(), "scheduled-due");
    ASSERT_TRUE(test_support::settle_generation(w));
    // Nothing to play: a Friday without Friday folders.
    EXPECT_EQ(on_air(), "scheduled-due rundown-generation-started rundown-generation-failed rundown-day-without-content");

    // The first message of a write that fails comes once the clip plays.
    auto dialogs = std::make_unique<PlayingAtMessage>(w);
    // Taken before the move below; afterwards the window owns the object and this reference is the
    // test's only way to it.
    PlayingAtMessage& shown = *dialogs;
    w.dialogs = std::move(dialogs);
    // Ends the first clip, so that the playing state noted later can only come from the second
    // one.
    test_support::fake(w.scheduled_coordinator->player)->reach_end();
    ASSERT_FALSE(w.scheduled_coordinator->is_active());
    w.store->wait_for_background();  // the first clip's stamps may still be on their way to disk
    ASSERT_TRUE(QDir().mkpath(w.store->temporary_path()));
    w._on_night_reminder_due(wall(QDate(2026, 3, 21), 0, 0, GENERATION_UTC));
    EXPECT_EQ(w._active_scheduled_clip_id, "night-2026-03-21");
    // First the failing write has to end, then the next line delivers its message. Without both
    // steps the list checked below could still be empty.
    w.store->wait_for_background();
    QCoreApplication::processEvents();
    ASSERT_FALSE(shown.playing.empty());
    // None of the messages appeared while the scheduled player was silent, so the clip had started
    // before the first of them.
    EXPECT_EQ(std::count(shown.playing.begin(), shown.playing.end(), false), 0);
}

}  // namespace
