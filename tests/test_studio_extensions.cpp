#include "raravu_rarive/window/studio_extensions.h"

#include "raravu_rarive/audio/audio.h"
#include "raravu_rarive/audio/audio_transition.h"
#include "raravu_rarive/window/main_window.h"
#include "raravu_rarive/window/studio_widgets.h"
#include "support/fake_deck.h"
#include "support/window_fixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

using namespace raravu_rarive;

namespace {

FakeDeck* fake(MediaDeck* deck) { return qobject_cast<FakeDeck*>(deck); }

// Monday 9 March 2026, 09:00 on a computer that keeps UTC.
const DateTime START = DateTime::from_wall(QDate(2026, 3, 9), QTime(9, 0), QTimeZone::utc());

Json window_row(int day, const char* start, const char* end) { return Json{{"day", day}, {"start", start}, {"end", end}}; }

class StudioTest : public test_support::WindowTest {
public:
    MainWindow& start(const std::function<void(AppSettings&)>& change = [](AppSettings&) {}) {
        MainWindow& w = open_with(
            [&](AppSettings& s) {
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
        FakeDeck* deck = fake(window->playlist_controller->player);
        deck->set_source(QUrl::fromLocalFile(folder.filePath("a.wav")));
        deck->finish_loading(600000);
        deck->play();
        return deck;
    }

    void tick_at(const DateTime& at) {
        clock.set(at);
        window->_studio_tick();
    }

    ManualClock clock{START};
};

}  // namespace

// ---- Texts ---------------------------------------------------------------------------------

TEST_F(StudioTest, RegisteredTextsFollowTheLanguageAndButtonsTakeTheirRoleFromTheArabicText) {
    MainWindow& w = start([](AppSettings& s) { s.language = "ar"; });
    auto* label = w._label(new QLabel(&w), QStringLiteral("نص"), QStringLiteral("Text"));
    EXPECT_EQ(label->text(), QStringLiteral("نص"));
    for (const char* code : {"en", "fr", "ur", "fa"}) {
        w.settings.language = code;
        w._translate_studio_extensions();
        EXPECT_EQ(label->text(), QStringLiteral("Text")) << code;
    }
    EXPECT_EQ(w.weekly_enabled->text(), QStringLiteral("Use broadcast windows (instead of 24 hours)"));
    EXPECT_EQ(w.weekly_group->title(), QStringLiteral("فترات البث الأسبوعية / Weekly broadcast windows"));

    const std::vector<std::pair<QString, QString>> roles{
        {QStringLiteral("إضافة موعد"), QStringLiteral("add")},
        {QStringLiteral("حذف المحدد"), QStringLiteral("remove")},
        {QStringLiteral("تطبيق إعدادات الطاقة"), QStringLiteral("edit")},
        {QStringLiteral("نسخ اليوم إلى بقية الأيام"), QStringLiteral("edit")},
        {QStringLiteral("زر حذف"), QStringLiteral("edit")},
    };
    for (const auto& [ar, role] : roles) {
        std::unique_ptr<QPushButton> button(w._button(ar, QStringLiteral("x"), [] {}));
        EXPECT_EQ(button->property("actionRole").toString(), role) << ar.toStdString();
    }
}

// ---- Computer-volume bars ------------------------------------------------------------------

TEST_F(StudioTest, VolumeBarsShowTheWorkersAnswersAndSendTheOperatorsChanges) {
    MainWindow& w = start();
    ASSERT_EQ(w._system_controls.size(), 2u);
    for (const auto& controls : w._system_controls) {
        EXPECT_FALSE(controls.slider->isEnabled());
        EXPECT_EQ(controls.percent->text(), QStringLiteral("—%"));
        EXPECT_TRUE(controls.mute->isEnabled());
        EXPECT_FALSE(controls.mute->isChecked());
    }
    computer.audio->set_master_volume(QStringLiteral("speakers"), 0.63);
    w._studio_tick();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        w._studio_tick();
        return w._system_controls[1].percent->text() == QStringLiteral("63%");
    }, 3000));
    for (const auto& controls : w._system_controls) {
        EXPECT_TRUE(controls.slider->isEnabled());
        EXPECT_EQ(controls.slider->value(), 63);
    }

    // The operator moves the first bar; the worker sets the computer and both bars follow.
    w._system_controls[0].slider->setValue(40);
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(computer.audio->volume("speakers") - 0.40) < 1e-9; }, 3000));
    clock.advance_seconds(1);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        w._studio_tick();
        return w._system_controls[1].slider->value() == 40;
    }, 3000));

    // Mute on one bar: the other's box follows the answer without sending a command.
    w._system_controls[1].mute->setChecked(true);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        w._studio_tick();
        return w._system_controls[0].mute->isChecked();
    }, 3000));

    // A computer whose sound server is gone: the worker's failure shows in the status line.
    computer.audio->set_default(QString());
    clock.advance_seconds(1);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        w._studio_tick();
        return !w.computer_status->text().isEmpty();
    }, 3000));
}

TEST_F(StudioTest, ClosedWorkerDropsTheOperatorsChanges) {
    MainWindow& w = start();
    w._close_studio();
    EXPECT_FALSE(w._computer_audio);
    w._system_controls[0].slider->setEnabled(true);
    w._system_controls[0].slider->setValue(10);
    w._studio_tick();
    QTest::qWait(50);
    EXPECT_DOUBLE_EQ(computer.audio->volume("speakers"), 1.0);
    EXPECT_EQ(computer.held.back(), false);  // the keep-awake request is withdrawn
}

// ---- Weekly on-air gating ------------------------------------------------------------------

TEST_F(StudioTest, PlaylistIsPausedOutsideAWeekOfWindowsAndFadesBeforeEachEnd) {
    MainWindow& w = start([](AppSettings& s) {
        s.audio.fade_ms = 4000;
        s.daily_broadcast.weekly_enabled = true;
        // Monday 08:00-12:00 and 14:00-18:00 (a gap between), Sunday 22:00-02:00 (across midnight).
        s.daily_broadcast.weekly_slots = Json::array({window_row(0, "08:00", "12:00"), window_row(0, "14:00", "18:00"),
                                                      window_row(6, "22:00", "02:00")});
    });
    FakeDeck* deck = playing_playlist();
    tick_at(START);  // inside the first window: no answer before, so no re-sync
    EXPECT_EQ(w._weekly_previous, true);
    EXPECT_EQ(deck->playback_state(), QMediaPlayer::PlayingState);
    EXPECT_FALSE(w.playlist_controller->envelope->deadline);

    // 10 s before noon: no fade yet; 4.3 s before: the fade aims at noon.
    tick_at(START.with_time(QTime(11, 59, 50)));
    EXPECT_FALSE(w.playlist_controller->envelope->deadline);
    tick_at(START.with_time(QTime(11, 59, 56)));
    ASSERT_TRUE(w.playlist_controller->envelope->deadline);
    EXPECT_NEAR(*w.playlist_controller->envelope->deadline - clock_seconds(clock), 4.0, 1e-6);

    tick_at(START.with_time(QTime(12, 0)));  // the gap
    EXPECT_EQ(deck->playback_state(), QMediaPlayer::PausedState);
    EXPECT_EQ(w._weekly_previous, false);

    // Playing again inside the next window undoes the passed fade: the programme is not silent.
    tick_at(START.with_time(QTime(14, 0)));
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
    FakeDeck* deck = playing_playlist();
    tick_at(START.with_time(QTime(10, 0)));
    EXPECT_EQ(deck->playback_state(), QMediaPlayer::PlayingState);
    EXPECT_FALSE(w._weekly_previous);

    w.settings.daily_broadcast.weekly_enabled = true;
    w.settings.daily_broadcast.weekly_slots =
        Json::array({Json{{"day", "x"}, {"start", "08:00"}, {"end", "09:00"}}, window_row(0, "09:30", "11:00")});
    w.settings.computer_control = Json{{"sleep_rows", Json::array({Json{{"day", 0}, {"time", "soon"}}})}};
    w._next_sleep = START;
    for (int i = 0; i < 3; ++i) EXPECT_NO_THROW(w._studio_tick());
    EXPECT_EQ(deck->playback_state(), QMediaPlayer::PlayingState);  // the good window is on air
    EXPECT_FALSE(w._next_sleep);
}

// ---- Power rows ----------------------------------------------------------------------------

TEST_F(StudioTest, SleepRowsFireOnTimeOrAreOnlyRescheduledWhenMissed) {
    MainWindow& w = start();
    w._add_time_row(w.sleep_table, Json{{"day", 0}, {"time", "09:10"}});
    w._apply_computer_settings();
    EXPECT_EQ(stored_settings().computer_control["sleep_rows"], Json::array({Json{{"day", 0}, {"time", "09:10"}}}));
    ASSERT_TRUE(w._next_sleep);
    EXPECT_EQ(*w._next_sleep, START.with_time(QTime(9, 10)));
    EXPECT_EQ(computer.held.back(), false);
    EXPECT_FALSE(w.computer_status->text().isEmpty());  // the wake task's program is missing

    const std::vector<std::pair<int, bool>> cases{{60, true}, {61, false}};
    for (const auto& [late, sleeps] : cases) {
        w._next_sleep = START.with_time(QTime(9, 10));
        w.computer_status->clear();
        tick_at(START.with_time(QTime(9, 10)).add_seconds(late));
        // The test computer has no systemctl: a sleep that was asked for fails visibly.
        EXPECT_EQ(!w.computer_status->text().isEmpty(), sleeps) << late;
        EXPECT_EQ(*w._next_sleep, START.with_time(QTime(9, 10)).add_days(7)) << late;
    }
}

TEST_F(StudioTest, StoredPowerRowsLoadIntoTheirTablesAndAreAppliedAfterStartUp) {
    MainWindow& w = start([](AppSettings& s) {
        s.computer_control = Json{{"wake_rows", Json::array({Json{{"day", 1}, {"time", "06:00"}}, Json{{"day", 2}, {"time", "07:30"}}})},
                                  {"extra", 1}};
    });
    EXPECT_EQ(w.sleep_table->rowCount(), 0);
    EXPECT_EQ(w._read_time_table(w.wake_table),
              Json::array({Json{{"day", 1}, {"time", "06:00"}}, Json{{"day", 2}, {"time", "07:30"}}}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.settings.computer_control.contains("keep_awake"); }, 3000));
    EXPECT_EQ(w.settings.computer_control["extra"], 1);
}

// ---- Day-and-time tables and the windows editor --------------------------------------------

TEST_F(StudioTest, TimeTablesShowDefaultsForMissingOrUnreadableValues) {
    MainWindow& w = start();
    QTableWidget* table = w._time_table();
    QTableWidget* power = w._time_table(true);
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

    table->selectRow(1);
    table->setSelectionMode(QAbstractItemView::MultiSelection);
    table->selectRow(3);
    w._remove_time_rows(table);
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
    w.weekly_table->setCurrentCell(-1, -1);
    w._copy_weekday();
    EXPECT_EQ(w.weekly_table->rowCount(), 3);
    w.weekly_table->setCurrentCell(0, 1);
    w._copy_weekday();
    Json expected = Json::array();
    for (int day = 0; day < 7; ++day) {
        expected.push_back(window_row(day, "08:00", "12:00"));
        expected.push_back(window_row(day, "14:00", "18:00"));
    }
    EXPECT_EQ(w._read_time_table(w.weekly_table), expected);

    w._add_time_row(w.weekly_table, window_row(0, "10:00", "10:00"));
    w.weekly_enabled->setChecked(true);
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
    adhan.event_time = START.add_seconds(30).iso();
    adhan.protected_start = adhan.event_time;
    adhan.main_path = folder.filePath("adhan.mp3");
    ProtectedEvent gone = adhan;  // a programme deleted since it was planned
    gone.id = "deleted";
    gone.kind = "scheduled";
    gone.event_time = START.add_seconds(5).iso();
    ProtectedEvent unreadable = gone;
    unreadable.id = "morning-2026-03-09";
    unreadable.event_time = "soon";
    unreadable.protected_start = "soon";
    w._runtime_events = {gone, unreadable, adhan};

    tick_at(START.add_us(-250000));  // 30.25 s ahead: too early
    EXPECT_TRUE(fake(w.adhan_coordinator->player)->local_file().isEmpty());
    tick_at(START);
    EXPECT_EQ(fake(w.adhan_coordinator->player)->local_file(), adhan.main_path);
    EXPECT_FALSE(w.playlist_controller->envelope->deadline);
    EXPECT_EQ(w._upcoming_key, (StudioExtensions::UpcomingKey{"dhuhr", adhan.event_time, adhan.main_path}));
    tick_at(START.add_seconds(26));
    ASSERT_TRUE(w.playlist_controller->envelope->deadline);
    EXPECT_NEAR(*w.playlist_controller->envelope->deadline - clock_seconds(clock), 4.0, 1e-6);
    EXPECT_EQ(fake(w.adhan_coordinator->player)->sources_set, 1);
}

TEST_F(StudioTest, EditsBetweenTwoTicksReachTheSecond) {
    MainWindow& w = start([](AppSettings& s) {
        s.daily_broadcast.weekly_enabled = true;
        s.daily_broadcast.weekly_slots = Json::array({window_row(0, "08:00", "12:00")});
        ScheduledClip news;
        news.id = "news";
        s.scheduled_clips = {news};
    });
    ProtectedEvent news;
    news.id = "news";
    news.kind = "scheduled";
    news.event_time = START.add_seconds(600).iso();
    news.protected_start = news.event_time;
    news.main_path = folder.filePath("news.mp3");
    w._runtime_events = {news};
    FakeDeck* deck = playing_playlist();
    tick_at(START);
    EXPECT_EQ(deck->playback_state(), QMediaPlayer::PlayingState);
    EXPECT_EQ(w._upcoming_key, (StudioExtensions::UpcomingKey{"news", news.event_time, news.main_path}));

    // The window now ends before this moment: the next tick pauses.
    w.settings.daily_broadcast.weekly_slots = Json::array({window_row(0, "08:00", "08:30")});
    tick_at(START.add_seconds(1));
    EXPECT_EQ(deck->playback_state(), QMediaPlayer::PausedState);

    // The programme is switched off, then on again and planned later: the display follows each.
    w.settings.scheduled_clips[0].enabled = false;
    tick_at(START.add_seconds(2));
    EXPECT_FALSE(w._upcoming_key);
    w.settings.scheduled_clips[0].enabled = true;
    w._runtime_events[0].event_time = START.add_seconds(900).iso();
    tick_at(START.add_seconds(3));
    EXPECT_EQ(w._upcoming_key, (StudioExtensions::UpcomingKey{"news", START.add_seconds(900).iso(), news.main_path}));

    // Filed under Friday's section, it does not sound on a Monday.
    w.settings.scheduled_clips[0].profile = "friday";
    tick_at(START.add_seconds(4));
    EXPECT_FALSE(w._upcoming_key);
}
