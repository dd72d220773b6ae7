/*
 * Drives an open MainWindow through its studio tick on a hand-set clock and checks what the tick
 * does to players, tables, texts and stored settings. The fixture opens the window with the studio
 * timer stopped, so a test usually sets the moment, runs a tick itself and then reads the widgets,
 * the fake decks or the settings written to disk. Volume answers come from a worker, so those
 * tests keep running ticks until the expected state appears or the wait runs out. The window must
 * be opened before the playlist or tick helpers are used, because both reach through it. Later
 * tests edit the settings in memory between ticks and compare them with the stored copy to see
 * which actions save.
 */
#include "raravu_rarive/window/studio_extensions.h"

#include "raravu_rarive/audio/audio_transition.h"
#include "raravu_rarive/cities/world_cities.h"
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/time/scheduler.h"
#include "raravu_rarive/window/main_window.h"
#include "raravu_rarive/window/studio_widgets.h"
#include "support/fake_deck.h"
#include "support/window_fixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLayout>
#include <QListWidget>
#include <QStackedWidget>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace raravu_rarive;
using test_support::fake;

namespace {

// Monday 9 March 2026, 09:00 on a computer that keeps UTC.
const DateTime MONDAY_MORNING = DateTime::from_wall(QDate(2026, 3, 9), QTime(9, 0), QTimeZone::utc());

// Days count from Monday as 0 to Sunday as 6. An end earlier than the start belongs to the
// following day: window_row(6, "22:00", "02:00") runs from Sunday evening to Monday 02:00.
Json window_row(int day, const char* start, const char* end) { return Json{{"day", day}, {"start", start}, {"end", end}}; }

// Owns the clock the window is opened with, so moving that clock moves the window's idea of now
// without any real waiting. The tests reach into the window's own members, so renaming or retyping
// one of them breaks this fixture's users.
class StudioTest : public test_support::WindowTest {
public:
    // The test's change runs after the defaults below, so it can override them, as the Arabic text
    // test does with the language. It runs before the window is built, so the window sees the
    // settings as if they had been stored earlier.
    MainWindow& start(const std::function<void(AppSettings&)>& change = [](AppSettings&) {}) {
        MainWindow& w = open_with(
            [&](AppSettings& s) {
                // English and no automatic sync or start are the common ground: expected texts are
                // the English ones unless a test says otherwise, and the playlist plays only when
                // a test makes it.
                s.language = "en";
                s.daily_broadcast.auto_sync = false;
                s.daily_broadcast.auto_start = false;
                change(s);
            },
            clock);
        w.studio_timer->stop();  // the test runs the ticks
        return w;
    }

    // The playlist deck playing, as the gate sees it.
    FakeDeck* playing_playlist() {
        // This is the controller's own player, not a separate deck, so a pause made by the tick is
        // visible in the returned pointer's playback state. Loading is finished before play() so
        // the deck really stands in the playing state.
        FakeDeck* deck = fake(window->playlist_controller->player);
        deck->set_source(QUrl::fromLocalFile(folder.filePath("a.wav")));
        deck->finish_loading(600000);
        deck->play();
        return deck;
    }

    // The scheduled programme "news", ten minutes after the morning's start.
    ProtectedEvent news_event() const {
        // Protected start and event time are equal, so nothing precedes the main file: both are
        // 09:10, 600 seconds after 09:00. Each call builds its texts anew, which a later test uses
        // to replace a plan by an equal one that shares no strings with it.
        ProtectedEvent news;
        news.id = "news";
        news.kind = "scheduled";
        news.event_time = MONDAY_MORNING.add_seconds(600).iso();
        news.protected_start = news.event_time;
        news.main_path = folder.filePath("news.mp3");
        return news;
    }

    // The clock is set before the tick, so the tick decides by the given moment. Moments may
    // repeat or leap by days; the tick is run once however far the clock moved.
    void tick_at(const DateTime& at) {
        clock.set(at);
        window->_studio_tick();
    }

    // Starts at Monday 09:00 UTC, so rows for day 0 apply on the test's own day unless a test
    // moves the date.
    ManualClock clock{MONDAY_MORNING};
};

}  // namespace

// ---- Texts ---------------------------------------------------------------------------------

TEST_F(StudioTest, RegisteredTextsFollowTheLanguageAndButtonsTakeTheirRoleFromTheArabicText) {
    MainWindow& w = start([](AppSettings& s) { s.language = "ar"; });
    // The Arabic text is given first and the English second. The label has the window as parent,
    // so the window deletes it and the test must not.
    auto* label = w._label(new QLabel(&w), QStringLiteral("نص"), QStringLiteral("Text"));
    EXPECT_EQ(label->text(), QStringLiteral("نص"));
    // Changing the setting alone rewrites nothing; the call after it does. Four languages other
    // than Arabic share the second text, so no translation of their own is looked up for it.
    for (const char* code : {"en", "fr", "ur", "fa"}) {
        w.settings.language = code;
        w._translate_studio_extensions();
        EXPECT_EQ(label->text(), QStringLiteral("Text")) << code;
    }
    // The language is still the loop's last, "fa", so the check box shows its English text, while
    // the group title carries both languages at once.
    EXPECT_EQ(w.weekly_enabled->text(), QStringLiteral("Use broadcast windows (instead of 24 hours)"));
    EXPECT_EQ(w.weekly_group->title(), QStringLiteral("فترات البث الأسبوعية / Weekly broadcast windows"));

    // The role follows from how the Arabic text begins, not from a word anywhere in it: the last
    // case contains the word for removing in second place and still gets "edit", the role of
    // anything that starts neither with adding nor with removing.
    const std::vector<std::pair<QString, QString>> roles{
        {QStringLiteral("إضافة موعد"), QStringLiteral("add")},
        {QStringLiteral("حذف المحدد"), QStringLiteral("remove")},
        {QStringLiteral("تطبيق إعدادات الطاقة"), QStringLiteral("edit")},
        {QStringLiteral("نسخ اليوم إلى بقية الأيام"), QStringLiteral("edit")},
        {QStringLiteral("زر حذف"), QStringLiteral("edit")},
    };
    for (const auto& [ar, role] : roles) {
        // No parent is passed here, so the test owns the button and deletes it at the end of each
        // round.
        std::unique_ptr<QPushButton> button(w._button(ar, QStringLiteral("x"), [] {}));
        EXPECT_EQ(button->property("actionRole").toString(), role) << ar.toStdString();
    }
}

// ---- Computer-volume bars ------------------------------------------------------------------

TEST_F(StudioTest, VolumeBarsShowTheWorkersAnswersAndSendTheOperatorsChanges) {
    MainWindow& w = start();
    // Asserted rather than expected, because the lines below index both entries. Before the first
    // answer the sliders are locked and show a dash instead of a number, so an unknown volume
    // can't be taken for zero; the mute boxes are usable from the start.
    ASSERT_EQ(w._system_controls.size(), 2u);
    for (const auto& controls : w._system_controls) {
        EXPECT_FALSE(controls.slider->isEnabled());
        EXPECT_EQ(controls.percent->text(), QStringLiteral("—%"));
        EXPECT_TRUE(controls.mute->isEnabled());
        EXPECT_FALSE(controls.mute->isChecked());
    }
    computer.audio->set_master_volume(QStringLiteral("speakers"), 0.63);
    w._studio_tick();
    // The answer comes back from the worker at no fixed time, so the tick is repeated until it has
    // been taken over. The clock stands still meanwhile: time passing is not needed to collect an
    // answer, only to ask again.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        w._studio_tick();
        return w._system_controls[1].percent->text() == QStringLiteral("63%");
    }, 30000));
    // Both bars show one computer volume: 0.63 becomes 63 on each slider, and the first answer
    // unlocks them.
    for (const auto& controls : w._system_controls) {
        EXPECT_TRUE(controls.slider->isEnabled());
        EXPECT_EQ(controls.slider->value(), 63);
    }

    // The operator moves the first bar; the worker sets the computer and both bars follow.
    w._system_controls[0].slider->setValue(40);
    // No tick runs inside this wait, so it shows that moving the slider sends the command by
    // itself. The tolerance covers 40 percent being turned into a fraction.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(computer.audio->volume("speakers") - 0.40) < 1e-9; }, 30000));
    // Polls are at least a second apart by the window's clock, so without this step the ticks
    // below would not be due to ask for the new volume.
    clock.advance_seconds(1);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        w._studio_tick();
        return w._system_controls[1].slider->value() == 40;
    }, 30000));

    // Mute on one bar: the other's box follows the answer without sending a command.
    w._system_controls[1].mute->setChecked(true);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        w._studio_tick();
        return w._system_controls[0].mute->isChecked();
    }, 30000));

    // A computer whose sound server is gone: the worker's failure shows in the status line.
    computer.audio->set_default(QString());
    clock.advance_seconds(1);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        w._studio_tick();
        return !w.computer_status->text().isEmpty();
    }, 30000));
}

// One studio tick in four rides the scheduler's second, in the pass of its tick, and the timer's
// quarter-seconds start anew from there; a studio timer that was stopped stays stopped.
TEST_F(StudioTest, OneTickInFourRidesTheSchedulersSecond) {
    MainWindow& w = start();
    // The tick fills _profile_ids, so emptying it first turns it into a sign of whether a tick
    // ran. The same probe serves the next test.
    w._profile_ids.reset();
    emit w.scheduler->ticked();
    EXPECT_FALSE(w._profile_ids.has_value());
    EXPECT_FALSE(w.studio_timer->isActive());

    w.studio_timer->start();
    // About 120 of the timer's 250 ms pass, leaving roughly 130. More than 200 ms remaining after
    // the scheduler's signal can therefore only come from a restart, not from the old countdown
    // going on.
    QTest::qWait(120);
    emit w.scheduler->ticked();
    EXPECT_TRUE(w._profile_ids.has_value());  // the tick ran
    EXPECT_TRUE(w.studio_timer->isActive());
    EXPECT_GT(w.studio_timer->remainingTime(), 200);
    EXPECT_EQ(w.studio_timer->interval(), 250);
    w.studio_timer->stop();
}

// A position report of either player takes along a tick due before the next report, and the
// quarter-seconds start anew from it; a tick not yet due, or a stopped timer, waits.
TEST_F(StudioTest, APositionReportTakesAlongATickDueBeforeTheNext) {
    MainWindow& w = start();
    // The same rule must hold for both sources of position reports, so each one goes through the
    // same three states of the timer: stopped, far from due, and nearly due.
    const std::function<void()> reports[]{
        [&] { emit w.playlist_controller->position_changed(1000, 60000); },
        [&] { emit w.scheduled_coordinator->position_changed(1000, 60000); },
    };
    for (const auto& report : reports) {
        w._profile_ids.reset();
        report();
        EXPECT_FALSE(w._profile_ids.has_value());  // stopped

        // With the full 250 ms ahead the report leaves the tick to the timer. Taking it along here
        // would run a tick on each report and lose the four-a-second pace.
        w.studio_timer->start(250);
        report();
        EXPECT_FALSE(w._profile_ids.has_value());  // not due for a while

        // start(30) also changes the timer's interval to 30. The interval check below therefore
        // shows that the restart puts 250 back; otherwise the ticks would go on every 30 ms.
        w.studio_timer->start(30);
        report();
        EXPECT_TRUE(w._profile_ids.has_value());  // due before the next report: taken along
        EXPECT_GT(w.studio_timer->remainingTime(), 200);
        EXPECT_EQ(w.studio_timer->interval(), 250);
        w.studio_timer->stop();
    }
}

// A sound server that hangs: the once-a-second poll waits for the answer it is owed instead
// of piling up behind it, so the operator's change is the next thing the worker does.
TEST_F(StudioTest, APollWaitsForTheAnswerOfTheLastOneWhileTheServerHangs) {
    class HangingAudio : public FakeAudioSystem {
    public:
        // Runs on the worker's thread and holds it until the test lets go, while the test's own
        // thread goes on ticking. The count goes up before the wait, so the test can tell that a
        // call has begun although it has not returned.
        double default_master_volume() override {
            ++asked;
            while (hanging) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return FakeAudioSystem::default_master_volume();
        }
        // Both fields are shared between the test's thread and the worker's, so they are atomic;
        // with plain ones the worker might never see the release.
        std::atomic<int> asked{0};
        std::atomic<bool> hanging{true};
    };
    // Put in place before the window opens, so the very first poll is the one that hangs.
    auto hanging = std::make_shared<HangingAudio>();
    hanging->add_device(QStringLiteral("speakers"), 0.5);
    hanging->set_default(QStringLiteral("speakers"));
    computer.audio = hanging;
    MainWindow& w = start();
    // Waits until the worker is really inside the hanging call; only then do the seconds below
    // test what happens behind an unanswered poll.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        w._studio_tick();
        return hanging->asked >= 1;
    }, 30000));
    // Ten seconds pass and a poll would be due in each. If they were queued, the worker would have
    // ten more calls to make after the release, and the operator's change would stand behind them.
    for (int second = 0; second < 10; ++second) {
        clock.advance_seconds(1);
        w._studio_tick();
    }
    hanging->hanging = false;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        w._studio_tick();
        return w._system_controls[0].percent->text() == QStringLiteral("50%");
    }, 30000));
    // One call in total: the 50% on the bar came from the poll that hung, and none was waiting
    // behind it.
    EXPECT_EQ(hanging->asked, 1);
    // Answered, the next second polls again.
    clock.advance_seconds(1);
    w._studio_tick();
    EXPECT_TRUE(QTest::qWaitFor([&] { return hanging->asked == 2; }, 30000));
}

// Closing drops the worker, but the widgets outlive it, so their signals can still arrive. They
// must find no worker and do nothing, rather than use one that is gone.
TEST_F(StudioTest, ClosedWorkerDropsTheOperatorsChanges) {
    MainWindow& w = start();
    w._close_studio();
    EXPECT_FALSE(w._computer_audio);
    w._system_controls[0].slider->setEnabled(true);
    w._system_controls[0].slider->setValue(10);
    w._studio_tick();
    // Leaves time for a command to reach the computer had one been sent, since sending is not
    // immediate. Without the wait the volume check could pass too early.
    QTest::qWait(50);
    EXPECT_DOUBLE_EQ(computer.audio->volume("speakers"), 1.0);
    EXPECT_EQ(computer.held.back(), false);  // the keep-awake request is withdrawn
}

// ---- Weekly on-air gating ------------------------------------------------------------------

TEST_F(StudioTest, PlaylistIsPausedOutsideAWeekOfWindowsAndFadesBeforeEachEnd) {
    // The fade is 4000 ms long, so it may begin about four seconds before a window's end and not
    // earlier; the moments below are chosen around that limit.
    MainWindow& w = start([](AppSettings& s) {
        s.audio.fade_ms = 4000;
        s.daily_broadcast.weekly_enabled = true;
        // Monday 08:00-12:00 and 14:00-18:00 (a gap between), Sunday 22:00-02:00 (across midnight).
        s.daily_broadcast.weekly_slots = Json::array({window_row(0, "08:00", "12:00"), window_row(0, "14:00", "18:00"),
                                                      window_row(6, "22:00", "02:00")});
    });
    FakeDeck* deck = playing_playlist();
    tick_at(MONDAY_MORNING);  // inside the first window: no answer before, so no re-sync
    // The remembered answer is optional: it is empty until a tick has judged the windows, then
    // true on air or false off air. Comparing with true or false checks the answer itself, while a
    // plain EXPECT_FALSE checks that there is none.
    EXPECT_EQ(w._weekly_previous, true);
    EXPECT_EQ(deck->playback_state(), QMediaPlayer::PlayingState);
    EXPECT_FALSE(w.playlist_controller->envelope->deadline);

    // 10 s before noon: no fade yet; 4.3 s before: the fade aims at noon.
    tick_at(MONDAY_MORNING.with_time(QTime(11, 59, 50)));
    EXPECT_FALSE(w.playlist_controller->envelope->deadline);
    // At 11:59:56 four seconds remain, exactly the fade's length, so the deadline lies 4.0 seconds
    // from now, at noon. The deadline is kept on the scale of clock_seconds, so the difference of
    // the two is the time left.
    tick_at(MONDAY_MORNING.with_time(QTime(11, 59, 56)));
    ASSERT_TRUE(w.playlist_controller->envelope->deadline);
    EXPECT_NEAR(*w.playlist_controller->envelope->deadline - clock_seconds(clock), 4.0, 1e-6);

    // A window holds its start but not its end: 12:00 sharp is already off air, while 14:00 sharp
    // below is on air.
    tick_at(MONDAY_MORNING.with_time(QTime(12, 0)));  // the gap
    EXPECT_EQ(deck->playback_state(), QMediaPlayer::PausedState);
    EXPECT_EQ(w._weekly_previous, false);

    // Playing again inside the next window undoes the passed fade: the programme is not silent.
    tick_at(MONDAY_MORNING.with_time(QTime(14, 0)));
    EXPECT_EQ(w._weekly_previous, true);
    deck->play();
    EXPECT_FALSE(w.playlist_controller->envelope->deadline);

    // Sunday night's window runs past midnight into Monday.
    tick_at(DateTime::from_wall(QDate(2026, 3, 16), QTime(1, 30), QTimeZone::utc()));
    EXPECT_EQ(w._weekly_previous, true);
    EXPECT_EQ(deck->playback_state(), QMediaPlayer::PlayingState);
    tick_at(DateTime::from_wall(QDate(2026, 3, 16), QTime(2, 0), QTimeZone::utc()));
    EXPECT_EQ(deck->playback_state(), QMediaPlayer::PausedState);
}

// By the wall clock 01:59:57 to 03:00 looks like 3603 seconds, far too long for a fade to begin.
// In real time the clocks jump at 02:00, so only 3 seconds are left, and the deadline must be
// counted from moments and not from wall times.
TEST_F(StudioTest, FadeBeforeAWindowEndCountsRealSecondsOverTheDaylightSavingNight) {
    const QTimeZone berlin("Europe/Berlin");
    clock.set_zone(berlin);
    // Sunday 29 March 2026: clocks go from 02:00 to 03:00. The window ends at 03:00.
    MainWindow& w = start([](AppSettings& s) {
        s.audio.fade_ms = 4000;
        s.daily_broadcast.weekly_enabled = true;
        s.daily_broadcast.weekly_slots = Json::array({window_row(6, "00:00", "03:00")});
    });
    playing_playlist();
    tick_at(DateTime::from_wall(QDate(2026, 3, 29), QTime(1, 59, 57), berlin));
    ASSERT_TRUE(w.playlist_controller->envelope->deadline);
    EXPECT_NEAR(*w.playlist_controller->envelope->deadline - clock_seconds(clock), 3.0, 1e-6);
}

TEST_F(StudioTest, DisabledWindowsNeitherPauseNorFadeAndAMalformedRowIsReportedOnce) {
    MainWindow& w = start([](AppSettings& s) {
        s.daily_broadcast.weekly_slots = Json::array({window_row(0, "08:00", "09:00")});
    });
    // At 10:00 the only window, 08:00 to 09:00, is over, yet the deck plays on because the windows
    // are not switched on. The answer also stays empty, so switching them on later starts without
    // an old one.
    FakeDeck* deck = playing_playlist();
    tick_at(MONDAY_MORNING.with_time(QTime(10, 0)));
    EXPECT_EQ(deck->playback_state(), QMediaPlayer::PlayingState);
    EXPECT_FALSE(w._weekly_previous);

    // One row has a day that is no number and the other covers 10:00. The bad row must be passed
    // over alone: if it spoiled the list, the playlist would be paused although a good window is
    // on air.
    w.settings.daily_broadcast.weekly_enabled = true;
    w.settings.daily_broadcast.weekly_slots =
        Json::array({Json{{"day", "x"}, {"start", "08:00"}, {"end", "09:00"}}, window_row(0, "09:30", "11:00")});
    w.settings.computer_control = Json{{"sleep_rows", Json::array({Json{{"day", 0}, {"time", "soon"}}})}};
    // 09:00 has passed by an hour, so the tick has to plan the next sleep from the rows. The only
    // row has an unreadable time, so no next sleep is left, and the tick must not throw on the
    // way.
    w._next_sleep = MONDAY_MORNING;
    for (int i = 0; i < 3; ++i) EXPECT_NO_THROW(w._studio_tick());
    EXPECT_EQ(deck->playback_state(), QMediaPlayer::PlayingState);  // the good window is on air
    EXPECT_FALSE(w._next_sleep);
}

// ---- Power rows ----------------------------------------------------------------------------

TEST_F(StudioTest, SleepRowsFireOnTimeOrAreOnlyRescheduledWhenMissed) {
    MainWindow& w = start();
    // A row added to the table is only on screen. Applying reads the table back, stores it and
    // plans the next sleep: from 09:00 on Monday, a Monday row for 09:10 falls on the same day.
    w._add_time_row(w.sleep_table, Json{{"day", 0}, {"time", "09:10"}});
    w._apply_computer_settings();
    EXPECT_EQ(stored_settings().computer_control["sleep_rows"], Json::array({Json{{"day", 0}, {"time", "09:10"}}}));
    ASSERT_TRUE(w._next_sleep);
    EXPECT_EQ(*w._next_sleep, MONDAY_MORNING.with_time(QTime(9, 10)));
    EXPECT_EQ(computer.held.back(), false);
    EXPECT_FALSE(w.computer_status->text().isEmpty());  // the wake task's program is missing

    // A minute late is still on time and 61 seconds is missed. The limit keeps a computer that
    // wakes long after its sleep time from being sent straight back to sleep.
    const std::vector<std::pair<int, bool>> cases{{60, true}, {61, false}};
    for (const auto& [late, sleeps] : cases) {
        // The previous round moved the plan a week on, so it is set back, and the status line is
        // emptied so that text in it can only come from this round. Both rounds then plan 16 March
        // 09:10, whether the computer was asked to sleep or not.
        w._next_sleep = MONDAY_MORNING.with_time(QTime(9, 10));
        w.computer_status->clear();
        tick_at(MONDAY_MORNING.with_time(QTime(9, 10)).add_seconds(late));
        // The test computer has no systemctl: a sleep that was asked for fails visibly.
        EXPECT_EQ(!w.computer_status->text().isEmpty(), sleeps) << late;
        EXPECT_EQ(*w._next_sleep, MONDAY_MORNING.with_time(QTime(9, 10)).add_days(7)) << late;
    }
}

TEST_F(StudioTest, StoredPowerRowsLoadIntoTheirTablesAndAreAppliedAfterStartUp) {
    MainWindow& w = start([](AppSettings& s) {
        s.computer_control = Json{{"wake_rows", Json::array({Json{{"day", 1}, {"time", "06:00"}}, Json{{"day", 2}, {"time", "07:30"}}})},
                                  {"extra", 1}};
    });
    EXPECT_EQ(w.sleep_table->rowCount(), 0);
    // The rows are in the table as soon as the window stands, in their stored order.
    EXPECT_EQ(w._read_time_table(w.wake_table),
              Json::array({Json{{"day", 1}, {"time", "06:00"}}, Json{{"day", 2}, {"time", "07:30"}}}));
    // The stored object has no "keep_awake", so its appearance shows that the power settings were
    // applied. That happens later from the event loop, hence the wait. The unknown key "extra"
    // must survive, because applying updates the object instead of building a new one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.settings.computer_control.contains("keep_awake"); }, 30000));
    EXPECT_EQ(w.settings.computer_control["extra"], 1);
}

// ---- Day-and-time tables and the windows editor --------------------------------------------

TEST_F(StudioTest, TimeTablesShowDefaultsForMissingOrUnreadableValues) {
    MainWindow& w = start();
    // The plain table has a start and an end for each row; the one made with true has a single
    // time, as the wake and sleep tables do.
    QTableWidget* table = w._time_table();
    QTableWidget* power = w._time_table(true);
    // Each pair is a stored row and what the table gives back. A missing or wrong-typed row and a
    // day outside 0 to 6 become day 5, and a missing time becomes 08:00 or 22:00. A time that is
    // there but unreadable, such as "25:99", becomes 00:00 instead of the default.
    const std::vector<std::pair<Json, Json>> rows{
        {Json(), window_row(5, "08:00", "22:00")},
        {Json{{"day", 9}}, window_row(5, "08:00", "22:00")},
        {Json{{"day", 0}, {"start", "06:30"}}, window_row(0, "06:30", "22:00")},
        {Json{{"day", 3}, {"start", "25:99"}, {"end", ""}}, window_row(3, "00:00", "00:00")},
        {Json{{"day", 2}, {"start", "22:00"}, {"end", "06:00"}}, window_row(2, "22:00", "06:00")},
        {Json::array({1, 2}), window_row(5, "08:00", "22:00")},
    };
    Json expected = Json::array();
    for (const auto& [row, read] : rows) {
        w._add_time_row(table, row);
        expected.push_back(read);
    }
    EXPECT_EQ(w._read_time_table(table), expected);
    w._add_time_row(power);
    EXPECT_EQ(w._read_time_table(power), Json::array({Json{{"day", 5}, {"time", "08:00"}}}));

    // The mode changes between the two selections so that the second adds to the first. Rows 1 and
    // 3 are apart on purpose: taking out row 1 first would shift row 3 to place 2, so the removal
    // has to allow for that.
    table->selectRow(1);
    table->setSelectionMode(QAbstractItemView::MultiSelection);
    table->selectRow(3);
    w._remove_time_rows(table);
    // The higher index goes first, so that 1 still names the same entry afterwards.
    expected.erase(3);
    expected.erase(1);
    EXPECT_EQ(w._read_time_table(table), expected);
    delete table;
    delete power;
}

TEST_F(StudioTest, CopyingADayRepeatsItsWindowsOverTheWeekAndSavingStoresThemAsEntered) {
    MainWindow& w = start([](AppSettings& s) {
        s.daily_broadcast.weekly_slots = Json::array(
            {window_row(0, "08:00", "12:00"), window_row(1, "09:00", "10:00"), window_row(0, "14:00", "18:00")});
    });
    // No current cell means no day to copy, and the table must stay at its three rows.
    w.weekly_table->setCurrentCell(-1, -1);
    w._copy_weekday();
    EXPECT_EQ(w.weekly_table->rowCount(), 3);
    // Row 0 belongs to Monday, so Monday's two windows go to the seven days, 14 rows sorted by
    // day. Tuesday's own 09:00 to 10:00 is replaced, not kept beside them.
    w.weekly_table->setCurrentCell(0, 1);
    w._copy_weekday();
    Json expected = Json::array();
    for (int day = 0; day < 7; ++day) {
        expected.push_back(window_row(day, "08:00", "12:00"));
        expected.push_back(window_row(day, "14:00", "18:00"));
    }
    EXPECT_EQ(w._read_time_table(w.weekly_table), expected);

    // A row whose start equals its end is stored as it was typed; saving neither drops nor
    // corrects it.
    w._add_time_row(w.weekly_table, window_row(0, "10:00", "10:00"));
    w.weekly_enabled->setChecked(true);
    // Saving has to forget the last on-air answer, because it was given for the old windows. The
    // check at the end asks whether the optional is empty, so a remembered false would fail it.
    w._weekly_previous = false;
    w._save_windows();
    expected.push_back(window_row(0, "10:00", "10:00"));
    EXPECT_EQ(stored_settings().daily_broadcast.weekly_slots, expected);
    EXPECT_TRUE(stored_settings().daily_broadcast.weekly_enabled);
    EXPECT_FALSE(w._weekly_previous);
}

// ---- Next event ----------------------------------------------------------------------------

TEST_F(StudioTest, TheNextEligibleEventIsPreparedWithinThirtySeconds) {
    MainWindow& w = start([](AppSettings& s) { s.audio.fade_ms = 4000; });
    ProtectedEvent adhan;
    adhan.id = "dhuhr";
    adhan.kind = "adhan";
    adhan.event_time = MONDAY_MORNING.add_seconds(30).iso();
    adhan.protected_start = adhan.event_time;
    adhan.main_path = folder.filePath("adhan.mp3");
    // The settings hold no scheduled clip with this id, so the event has nothing behind it. It and
    // the unreadable one stand before the Adhan in the list, so choosing the Adhan shows that both
    // were passed over and neither blocked it.
    ProtectedEvent gone = adhan;  // a programme deleted since it was planned
    gone.id = "deleted";
    gone.kind = "scheduled";
    gone.event_time = MONDAY_MORNING.add_seconds(5).iso();
    ProtectedEvent unreadable = gone;
    unreadable.id = "morning-2026-03-09";
    unreadable.event_time = "soon";
    unreadable.protected_start = "soon";
    w._runtime_events = {gone, unreadable, adhan};

    // The limit includes 30 seconds itself: at 30.25 nothing is loaded, at 30 the file is in the
    // Adhan's deck. Loading ahead does not start the fade, which waits until its own four seconds
    // are left.
    tick_at(MONDAY_MORNING.add_us(-250000));  // 30.25 s ahead: too early
    EXPECT_TRUE(fake(w.adhan_coordinator->player)->local_file().isEmpty());
    tick_at(MONDAY_MORNING);
    EXPECT_EQ(fake(w.adhan_coordinator->player)->local_file(), adhan.main_path);
    EXPECT_FALSE(w.playlist_controller->envelope->deadline);
    EXPECT_EQ(w._upcoming_key, (StudioExtensions::UpcomingKey{"dhuhr", adhan.event_time, adhan.main_path}));
    // Four seconds before the event the playlist's fade is set to end at it. The deck's source was
    // set once over these ticks, so preparing is not repeated for an event that is already loaded.
    tick_at(MONDAY_MORNING.add_seconds(26));
    ASSERT_TRUE(w.playlist_controller->envelope->deadline);
    EXPECT_NEAR(*w.playlist_controller->envelope->deadline - clock_seconds(clock), 4.0, 1e-6);
    EXPECT_EQ(fake(w.adhan_coordinator->player)->sources_set, 1);
}

// The first 2 s of a window with a before clip are the fade lead: the playlist sounds into it and
// is faded to silence where the clip begins, not by the window's start.
TEST_F(StudioTest, BeforeABeforeClipThePlaylistFadesOutByTheClipsStart) {
    MainWindow& w = start([](AppSettings& s) { s.audio.fade_ms = 4000; });
    ProtectedEvent adhan;
    adhan.id = "dhuhr";
    adhan.kind = "adhan";
    adhan.protected_start = MONDAY_MORNING.add_seconds(10).iso();
    adhan.event_time = MONDAY_MORNING.add_seconds(40).iso();
    adhan.before_path = folder.filePath("before.mp3");
    adhan.main_path = folder.filePath("adhan.mp3");
    w._runtime_events = {adhan};
    tick_at(MONDAY_MORNING.add_seconds(7));  // 3 s to the window, 5 s to the clip
    EXPECT_FALSE(w.playlist_controller->envelope->deadline);
    // The window starts at second 10 and the clip at second 12. At second 8 a fade of four seconds
    // ends at 12; aimed at the window's start it would have shown 2.0 here and begun a tick
    // earlier.
    tick_at(MONDAY_MORNING.add_seconds(8));
    ASSERT_TRUE(w.playlist_controller->envelope->deadline);
    EXPECT_NEAR(*w.playlist_controller->envelope->deadline - clock_seconds(clock), 4.0, 1e-6);
}

// Loaded only as its turn came, the Adhan after a before clip started a second late on a busy
// machine, and its after clip as late after it.
TEST_F(StudioTest, AnEventOnTheAirHasItsNextClipsLoadedAhead) {
    MainWindow& w = start();
    ProtectedEvent adhan;
    adhan.id = "dhuhr";
    adhan.kind = "adhan";
    adhan.protected_start = MONDAY_MORNING.iso();
    adhan.event_time = MONDAY_MORNING.add_seconds(18).iso();
    adhan.before_path = folder.filePath("before.wav");
    adhan.main_path = folder.filePath("adhan.mp3");
    adhan.after_path = folder.filePath("after.wav");
    w._runtime_events = {adhan};
    // Before and after clips play on the scheduled deck and the Adhan on its own, so the next clip
    // can be loaded on one while the other sounds.
    tick_at(MONDAY_MORNING.add_us(-250000));  // the before clip's turn comes: it is the one loaded
    EXPECT_EQ(fake(w.scheduled_coordinator->player)->local_file(), adhan.before_path);
    EXPECT_TRUE(fake(w.adhan_coordinator->player)->local_file().isEmpty());
    tick_at(MONDAY_MORNING.add_seconds(1));  // the before clip plays: the Adhan waits loaded
    EXPECT_EQ(fake(w.adhan_coordinator->player)->local_file(), adhan.main_path);
    tick_at(MONDAY_MORNING.add_seconds(2));
    // The further tick leaves the loaded Adhan alone. Setting its source again would start the
    // loading over and lose the head start.
    EXPECT_EQ(fake(w.adhan_coordinator->player)->sources_set, 1);

    // Only the clock is moved here, without a tick: the Adhan must be playing and its after clip
    // noted before the next tick looks for what to load.
    clock.set(MONDAY_MORNING.add_seconds(18));
    w._pending_post_transition = adhan.after_path;
    w.adhan_coordinator->play_adhan("dhuhr", std::nullopt, true, adhan.main_path);
    tick_at(MONDAY_MORNING.add_seconds(19));
    EXPECT_EQ(fake(w.scheduled_coordinator->player)->local_file(), adhan.after_path);
}

TEST_F(StudioTest, EditsBetweenTwoTicksReachTheSecond) {
    MainWindow& w = start([](AppSettings& s) {
        s.daily_broadcast.weekly_enabled = true;
        s.daily_broadcast.weekly_slots = Json::array({window_row(0, "08:00", "12:00")});
        // An event counts only while a clip of its id is in the settings, so the clip is stored
        // along with the window.
        ScheduledClip news;
        news.id = "news";
        s.scheduled_clips = {news};
    });
    const ProtectedEvent news = news_event();
    w._runtime_events = {news};
    FakeDeck* deck = playing_playlist();
    tick_at(MONDAY_MORNING);
    EXPECT_EQ(deck->playback_state(), QMediaPlayer::PlayingState);
    EXPECT_EQ(w._upcoming_key, (StudioExtensions::UpcomingKey{"news", news.event_time, news.main_path}));

    // Planned again as it was, in texts of its own, and then its file changed in place: the
    // next tick shows the change.
    w._runtime_events = {news_event()};
    // The equal plan gets a tick of its own, so whatever the tick remembers now comes from it. The
    // path is then edited inside the same list entry, so neither the number of events nor their
    // ids give the change away.
    tick_at(MONDAY_MORNING);
    w._runtime_events[0].main_path.replace(QStringLiteral("news.mp3"), QStringLiteral("late.mp3"));
    tick_at(MONDAY_MORNING);
    EXPECT_EQ(w._upcoming_key, (StudioExtensions::UpcomingKey{"news", news.event_time, folder.filePath("late.mp3")}));
    w._runtime_events = {news};

    // The window now ends before this moment: the next tick pauses.
    w.settings.daily_broadcast.weekly_slots = Json::array({window_row(0, "08:00", "08:30")});
    // At 09:00:01 the shortened window, 08:00 to 08:30, is over. A tick that kept the windows it
    // had read before would play on until noon.
    tick_at(MONDAY_MORNING.add_seconds(1));
    EXPECT_EQ(deck->playback_state(), QMediaPlayer::PausedState);

    // The programme is switched off, then on again and planned later: the display follows each.
    w.settings.scheduled_clips[0].enabled = false;
    // The event is still in the planned list; switching its clip off is enough to take it from the
    // display. Switched on again with the start at 900 seconds, it comes back as 09:15 at the next
    // tick.
    tick_at(MONDAY_MORNING.add_seconds(2));
    EXPECT_FALSE(w._upcoming_key);
    w.settings.scheduled_clips[0].enabled = true;
    w._runtime_events[0].event_time = MONDAY_MORNING.add_seconds(900).iso();
    tick_at(MONDAY_MORNING.add_seconds(3));
    EXPECT_EQ(w._upcoming_key, (StudioExtensions::UpcomingKey{"news", MONDAY_MORNING.add_seconds(900).iso(), news.main_path}));

    // Filed under Friday's section, it does not sound on a Monday.
    w.settings.scheduled_clips[0].profile = "friday";
    tick_at(MONDAY_MORNING.add_seconds(4));
    EXPECT_FALSE(w._upcoming_key);
}

// A language switch rewrites the event deck's texts; the line of the next programme comes back
// at once in the new language, not "nothing scheduled" until that programme changes.
TEST_F(StudioTest, TheNextProgrammeLineComesBackAfterALanguageSwitch) {
    MainWindow& w = start([](AppSettings& s) {
        ScheduledClip news;
        news.id = "news";
        s.scheduled_clips = {news};
    });
    const ProtectedEvent news = news_event();
    w._runtime_events = {news};
    // The line is read from the display's idle text, which it shows while nothing plays.
    const auto* deck = w.scheduled_player_bar->findChild<ProgressTrackDisplay*>();
    tick_at(MONDAY_MORNING);
    ASSERT_EQ(deck->_idle_text.toStdString(), "Next: news.mp3 — 09:10");
    for (const auto& [language, line] : {std::pair{"ar", "التالي: news.mp3 — 09:10"}, std::pair{"fr", "Next: news.mp3 — 09:10"},
                                         std::pair{"en", "Next: news.mp3 — 09:10"}}) {
        SCOPED_TRACE(language);
        // Chosen through the combo box, so the switch takes the operator's path and not just a
        // changed setting. The window starts in English, so each of the three steps is a real
        // change.
        select_by_data(w.language_combo, QString::fromLatin1(language));
        ASSERT_EQ(w.settings.language, language);
        // Checked before a tick has run, so the line must come back with the switch itself; the
        // second check shows that the next tick leaves it standing.
        EXPECT_EQ(deck->_idle_text.toStdString(), line);
        tick_at(MONDAY_MORNING.add_seconds(1));
        EXPECT_EQ(deck->_idle_text.toStdString(), line);
    }
}

// ---- Section choice and day separators -----------------------------------------------------

namespace {

// The separator path is made from the id, so a returned list tells which occasion it came from.
OccasionProgram occasion(const char* id, const char* name, const char* start, const char* end, bool enabled = true) {
    OccasionProgram program;
    program.id = id;
    program.name = name;
    program.start_date = start;
    program.end_date = end;
    program.enabled = enabled;
    program.separator_sources = {QStringLiteral("/separators/") + id};
    return program;
}

QStringList rows_of(const QListWidget* list) {
    QStringList rows;
    for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
    return rows;
}

QStringList item_texts(const QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    return texts;
}

}  // namespace

TEST_F(StudioTest, SectionChoiceIsKeptByIdAcrossRefillsThatNeverReloadTheSources) {
    MainWindow& w = start([](AppSettings& s) {
        s.daily_broadcast.occasions = {occasion("ramadan", "Ramadan", "2026-02-18", "2026-03-19")};
    });
    // With nothing chosen yet the general section is taken. The combo lists the two fixed sections
    // first and the occasions after them, so index 2 is the first occasion.
    EXPECT_EQ(w._selected_profile(), "general");  // the first fill during construction
    EXPECT_EQ(item_texts(w.profile_combo), (QStringList{"General broadcast", "Friday", "Ramadan"}));

    w.profile_combo->setCurrentIndex(2);
    // The spy is set after the choice was made, so it counts only signals sent by the refills. A
    // refill empties and fills the combo, and a signal passing through would reload the source
    // lists although the section is the same.
    QSignalSpy changes(w.profile_combo, &QComboBox::currentIndexChanged);
    w.settings.daily_broadcast.occasions[0].name = "Holy month";
    w._refresh_profile_choices();
    EXPECT_EQ(w._selected_profile(), "ramadan");
    EXPECT_EQ(w.profile_combo->currentText(), "Holy month");
    EXPECT_EQ(changes.count(), 0);

    w.settings.language = "ar";
    w._translate_studio_extensions();
    EXPECT_EQ(item_texts(w.profile_combo), (QStringList{"البث العام", "يوم الجمعة", "Holy month"}));

    // Once the section pages stand, a deleted occasion leaves no section chosen.
    w._workflow_ready = true;
    w.settings.daily_broadcast.occasions.clear();
    w._refresh_profile_choices();
    EXPECT_EQ(w.profile_combo->currentIndex(), -1);
    EXPECT_EQ(w._selected_profile(), "");
    EXPECT_EQ(changes.count(), 0);
}

// The tick compares ids only, which spares it refilling the combo for other edits. A new name is
// therefore not shown by a tick, as "Eid" stays after the change to "Feast"; an explicit refresh
// brings it in.
TEST_F(StudioTest, TheTickRefreshesTheSectionChoiceWhenOccasionIdsChangeNotTheirNames) {
    MainWindow& w = start();
    tick_at(MONDAY_MORNING);
    EXPECT_EQ(w.profile_combo->count(), 2);
    w.settings.daily_broadcast.occasions = {occasion("eid", "Eid", "2026-03-20", "2026-03-22")};
    tick_at(MONDAY_MORNING.add_seconds(1));
    EXPECT_EQ(item_texts(w.profile_combo), (QStringList{"General broadcast", "Friday", "Eid"}));
    w.settings.daily_broadcast.occasions[0].name = "Feast";
    tick_at(MONDAY_MORNING.add_seconds(2));
    EXPECT_EQ(w.profile_combo->itemText(2), "Eid");
}

TEST_F(StudioTest, SeparatorsOfADayAreThoseOfTheSectionOnAir) {
    MainWindow& w = start();
    DailyBroadcastConfig& daily = w.settings.daily_broadcast;
    daily.separator_sources = {"/separators/general"};
    daily.friday_separator_sources = {"/separators/friday"};
    // On Monday the 9th three occasions are running. "a-early" began on 1 March and loses to the
    // two that began on the 5th; of those "c-same" wins over "b-late" because its id sorts later.
    // On the 23rd only the disabled one covers the date, so the general list is used.
    daily.occasions = {occasion("b-late", "Late", "2026-03-05", "2026-03-20"),
                       occasion("a-early", "Early", "2026-03-01", "2026-03-20"),
                       occasion("c-same", "Same day", "2026-03-05", "2026-03-20"),
                       occasion("off", "Disabled", "2026-03-21", "2026-03-25", false)};
    const QDate monday(2026, 3, 9);
    const QDate friday(2026, 3, 13);
    EXPECT_EQ(w._separator_sources(friday), QStringList{"/separators/friday"});  // over an active occasion
    EXPECT_EQ(w._separator_sources(monday), QStringList{"/separators/c-same"});  // later start, then greater id
    EXPECT_EQ(w._separator_sources(QDate(2026, 3, 23)), QStringList{"/separators/general"});

    // The caller may add to the list it gets without changing the settings behind it.
    QStringList copy = w._separator_sources(QDate(2026, 3, 23));
    copy << "/elsewhere";
    EXPECT_EQ(daily.separator_sources, QStringList{"/separators/general"});

    // The older single folder is used only when the general list is empty, and then as a list of
    // one. With both empty the result is an empty list, not one holding an empty path.
    daily.separator_sources.clear();
    daily.separator_folder = "/older/separators";
    EXPECT_EQ(w._separator_sources(QDate(2026, 3, 23)), QStringList{"/older/separators"});
    daily.separator_folder.clear();
    EXPECT_TRUE(w._separator_sources(QDate(2026, 3, 23)).isEmpty());
}

// ---- Section sources editor ----------------------------------------------------------------

TEST_F(StudioTest, SectionEditorStandsWhereItsPagesShowIt) {
    MainWindow& w = start();
    // A page may be a scroll area or a plain widget, so the layout is taken from the scrolled
    // content in the first case.
    auto first_item = [](QWidget* page) {
        QWidget* content = qobject_cast<QScrollArea*>(page) ? qobject_cast<QScrollArea*>(page)->widget() : page;
        return content->layout()->itemAt(0);
    };
    // The section pages show it just above the programme editor.
    QLayout* general = w.programs_page->widget()->layout();
    // The two indexes differ by one, so nothing stands between the sources and the programme
    // editor.
    EXPECT_EQ(general->indexOf(w.profile_sources_group) + 1, general->indexOf(w.scheduled_editor));
    EXPECT_EQ(w.fixed_group_name_input->parentWidget()->layout()->itemAt(0)->widget(), w.schedule_profile_label);
    QLayout* settings = qobject_cast<QScrollArea*>(w.stack->widget(12))->widget()->layout();
    QLayout* fade_row = settings->itemAt(1)->layout();
    ASSERT_TRUE(fade_row);
    EXPECT_GE(fade_row->indexOf(w.fade_seconds), 0);
    EXPECT_GE(fade_row->indexOf(w.fade_mode), 0);
    auto* restore = qobject_cast<QPushButton*>(first_item(w.stack->widget(8))->widget());
    ASSERT_TRUE(restore);
    EXPECT_EQ(restore->text(), "Restore countries and cities");
    for (QWidget* older : {static_cast<QWidget*>(w.separator_folder_input), static_cast<QWidget*>(w.separator_folder_label),
                           static_cast<QWidget*>(w.choose_separator_folder_button),
                           static_cast<QWidget*>(w.clear_separator_folder_button)}) {
        // isHidden() asks whether the widget itself was hidden. A check for not visible would also
        // pass for a widget that merely stands on a page not shown now.
        EXPECT_TRUE(older->isHidden());
    }
    EXPECT_EQ(w.profile_sources->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(w.profile_separators->maximumHeight(), 110);
    EXPECT_EQ(w.schedule_profile_label->text(), "Scheduled programmes — General broadcast");
}

TEST_F(StudioTest, TheOlderSeparatorFolderBecomesTheGeneralListAndReachesTheNextSave) {
    MainWindow& w = start([](AppSettings& s) { s.daily_broadcast.separator_folder = "/older/separators"; });
    EXPECT_EQ(rows_of(w.profile_separators), QStringList{"/older/separators"});
    // The move is made in memory while the window opens: the folder goes into the list and its own
    // field is emptied, so it is not used twice. It reaches the disk with the next save.
    EXPECT_TRUE(w.settings.daily_broadcast.separator_folder.isEmpty());
    w._autosave();
    EXPECT_EQ(stored_settings().daily_broadcast.separator_sources, QStringList{"/older/separators"});
    EXPECT_TRUE(stored_settings().daily_broadcast.separator_folder.isEmpty());
}

TEST_F(StudioTest, AddingAndRemovingSourcesEditsOnlyTheListOfTheKindAndSection) {
    // Sources are stored with their real path and the platform's separators, so the expected texts
    // are built the same way; a temporary folder reached through a link would otherwise not match.
    const QString b = QDir::toNativeSeparators(QDir(folder.path()).canonicalPath() + "/b.mp3");
    MainWindow& w = start([&](AppSettings& s) {
        s.daily_broadcast.content_folders = {b, "c", "c"};
        s.daily_broadcast.separator_sources = {"sep"};
        s.daily_broadcast.friday_folders = {"friday-content"};
    });
    test_support::ScriptedDialogs& dialogs = script_dialogs();
    // Files a and b: b is listed already in its resolved form; "." and ".." are resolved away.
    dialogs.files.push_back({folder.filePath("x/../a.mp3"), folder.filePath("./b.mp3")});
    // The first argument picks the kind, false for content and true for separators; the second
    // picks files with false and a folder with true. Here "x/../a.mp3" becomes a new entry at the
    // end and "./b.mp3" the one already listed.
    w._add_profile_sources(false, false);
    const QString a = QDir::toNativeSeparators(QDir(folder.path()).canonicalPath() + "/a.mp3");
    EXPECT_EQ(w.settings.daily_broadcast.content_folders, (QStringList{b, "c", a}));  // "c" twice collapses
    EXPECT_EQ(stored_settings().daily_broadcast.content_folders, (QStringList{b, "c", a}));
    EXPECT_EQ(rows_of(w.profile_sources), (QStringList{b, "c", a}));

    // A cancelled folder dialog adds nothing and still saves.
    w._add_profile_sources(true, true);
    EXPECT_EQ(stored_settings().daily_broadcast.separator_sources, QStringList{"sep"});

    // The selection is in the content list while the removal is asked of the separator list, so
    // neither may change.
    w.profile_sources->item(1)->setSelected(true);
    w._remove_profile_sources(true);  // the separator list has no selection
    EXPECT_EQ(w.settings.daily_broadcast.content_folders, (QStringList{b, "c", a}));
    // Selected again, so that this removal does not depend on whether the selection outlived the
    // call before.
    w.profile_sources->item(1)->setSelected(true);
    w._remove_profile_sources(false);
    EXPECT_EQ(stored_settings().daily_broadcast.content_folders, (QStringList{b, a}));
    EXPECT_EQ(stored_settings().daily_broadcast.separator_sources, QStringList{"sep"});

    // Friday's section reads and writes only Friday's lists.
    w.settings.language = "ar";
    // The language was changed in the settings alone, with no call to translate. The heading is
    // put together when a section is chosen and turns Arabic, while the combo's item keeps its
    // English text, hence the mixed line.
    w.profile_combo->setCurrentIndex(1);
    EXPECT_EQ(rows_of(w.profile_sources), QStringList{"friday-content"});
    EXPECT_TRUE(rows_of(w.profile_separators).isEmpty());
    EXPECT_EQ(w.schedule_profile_label->text(), "البرامج المجدولة — Friday");
    dialogs.folders.push_back(folder.path());
    w._add_profile_sources(true, true);
    const AppSettings stored = stored_settings();
    EXPECT_EQ(stored.daily_broadcast.friday_separator_sources,
              QStringList{QDir::toNativeSeparators(QDir(folder.path()).canonicalPath())});
    EXPECT_EQ(stored.daily_broadcast.separator_sources, QStringList{"sep"});
    EXPECT_EQ(stored.daily_broadcast.content_folders, (QStringList{b, a}));
}

TEST_F(StudioTest, WithoutASectionOrItsOccasionTheEditorChangesNothing) {
    MainWindow& w = start([](AppSettings& s) {
        s.daily_broadcast.occasions = {occasion("eid", "Eid", "2026-03-20", "2026-03-22")};
        s.daily_broadcast.content_folders = {"general"};
    });
    test_support::ScriptedDialogs& dialogs = script_dialogs();
    w.profile_combo->setCurrentIndex(2);
    EXPECT_EQ(rows_of(w.profile_separators), QStringList{"/separators/eid"});

    // The occasion is deleted elsewhere: the lists stay as they are and the add stores nothing.
    w.settings.daily_broadcast.occasions.clear();
    dialogs.folders.push_back(folder.path());
    w._add_profile_sources(true, true);
    EXPECT_TRUE(dialogs.folders.empty());  // the dialog was shown
    EXPECT_EQ(rows_of(w.profile_separators), QStringList{"/separators/eid"});
    // The stored settings still hold the occasion, so the add did not save. A save would have
    // written the deletion made in memory.
    EXPECT_EQ(stored_settings().daily_broadcast.occasions.size(), 1u);

    w.profile_combo->setCurrentIndex(-1);
    EXPECT_TRUE(rows_of(w.profile_sources).isEmpty());
    EXPECT_TRUE(w.schedule_profile_label->text().isEmpty());
    // The folder put in the queue is still there afterwards, which shows that the call gave up
    // before asking the operator.
    dialogs.folders.push_back(folder.path());
    w._add_profile_sources(false, true);
    EXPECT_EQ(dialogs.folders.size(), 1u);  // no dialog opens
    EXPECT_EQ(w.settings.daily_broadcast.content_folders, QStringList{"general"});
}

TEST_F(StudioTest, FadeRowShowsTheStoredFadeAndStoresTheOperatorsChange) {
    // Each case holds the stored milliseconds and mode, then the seconds and mode shown. 2500
    // shows as 2, 20000 is held at the row's limit of 15, and a mode the row does not know shows
    // as "sequential".
    const std::vector<std::tuple<int, const char*, int, QString>> shown{
        {2500, "crossfade", 2, "crossfade"}, {20000, "sequential", 15, "sequential"}, {4000, "other", 4, "sequential"}};
    for (const auto& [stored_ms, stored_mode, seconds, mode] : shown) {
        // The last window is closed first, so that start() builds a new one from the changed
        // settings.
        window.reset();
        MainWindow& w = start([&](AppSettings& s) {
            s.audio.fade_ms = stored_ms;
            s.audio.fade_mode = stored_mode;
        });
        EXPECT_EQ(w.fade_seconds->value(), seconds) << stored_ms;
        EXPECT_EQ(w.fade_mode->currentData().toString(), mode) << stored_ms;
        // Filling the row must not count as a change by the operator: otherwise a stored 20000
        // would turn into 15000 just by opening the window.
        EXPECT_EQ(stored_settings().audio.fade_ms, stored_ms);  // showing writes nothing
    }
    MainWindow& w = *window;
    // The window is the loop's last, showing "sequential" and 4 seconds, so both steps are real
    // changes, and each is stored without a save button. Zero is a value of its own and is stored
    // as 0.
    w.fade_mode->setCurrentIndex(1);
    w.fade_seconds->setValue(7);
    EXPECT_EQ(stored_settings().audio.fade_ms, 7000);
    EXPECT_EQ(stored_settings().audio.fade_mode, "crossfade");
    w.fade_seconds->setValue(0);
    EXPECT_EQ(stored_settings().audio.fade_ms, 0);
}

// ---- City data -----------------------------------------------------------------------------

TEST_F(StudioTest, RestoringTheCityDataReplacesTheIndexOrKeepsTheOldOneOnFailure) {
    MainWindow& w = start();
    test_support::ScriptedDialogs& dialogs = script_dialogs();
    // The address is kept only to compare it. The index it points to may be gone after the
    // restore, so it must not be read through.
    const WorldCityIndex* before = &w.world_city_index.get();
    w.city_count_label->clear();
    w._restore_city_data();
    EXPECT_NE(&w.world_city_index.get(), before);
    EXPECT_FALSE(w.city_count_label->text().isEmpty());  // the pickers are filled from the new index
    EXPECT_EQ(w.statusBar()->currentMessage(),
              "تمت استعادة الدول والمدن دون تغيير المدن الخاصة / Countries and cities restored");
    EXPECT_TRUE(dialogs.warnings.isEmpty());

    const WorldCityIndex* restored = &w.world_city_index.get();
    // The factory fails before there is a new index, so the window must still hold the one it had.
    // The error's text reaches the operator unchanged as a warning.
    w._world_city_factory = []() -> std::unique_ptr<WorldCityIndex> {
        throw ValueError("Incomplete city database: reinstall from the official package");
    };
    // Emptied because the earlier success message might still be showing; an empty line afterwards
    // shows that the failure did not announce success.
    w.statusBar()->clearMessage();
    w._restore_city_data();
    EXPECT_EQ(&w.world_city_index.get(), restored);
    EXPECT_EQ(dialogs.warnings, QStringList{"Incomplete city database: reinstall from the official package"});
    EXPECT_TRUE(w.statusBar()->currentMessage().isEmpty());
}
