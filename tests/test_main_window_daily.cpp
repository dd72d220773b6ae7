#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/settings/resources.h"
#include "raravu_rarive/time/scheduler.h"
#include "support/audio_fixtures.h"
#include "support/scheduling_fixtures.h"
#include "support/window_fixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QThread>
#include <QThreadPool>
#include <QTimeEdit>

#include <gtest/gtest.h>

using namespace raravu_rarive;
using test_support::wall;

namespace {

const QTimeZone UTC = QTimeZone::utc();

class DailyTest : public test_support::WindowTest {
protected:
    // Thursday 19 March 2026, 06:00 on a computer that keeps UTC.
    DailyTest() : clock(wall(QDate(2026, 3, 19), 6, 0, UTC), UTC) {}

    MainWindow& open_english(const std::function<void(AppSettings&)>& change = [](AppSettings&) {}) {
        return open_with(
            [&](AppSettings& s) {
                s.language = "en";
                s.playlist.start_anchor = "now";
                change(s);
            },
            clock);
    }
    // Lets the event loop run until no generation runs or waits; false after twenty seconds.
    bool settle(MainWindow& w) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (!w._generation_in_progress && !w._queued_generation_day &&
                w.rundown_thread_pool->activeThreadCount() == 0) {
                QCoreApplication::processEvents();
                if (!w._generation_in_progress) return true;
            }
            QThread::msleep(2);
        }
        return false;
    }
    QString made(const QString& name) const {
        const QString path = folder.filePath(name);
        QDir().mkpath(path);
        return QFileInfo(path).canonicalFilePath();
    }

    ManualClock clock;
};

// ---- The controls follow the modes ---------------------------------------------------------

TEST_F(DailyTest, ControlsFollowTheAutomationAndItsModes) {
    struct Case {
        bool enabled;
        const char* generation;
        const char* refresh;
        const char* night;
        bool inputs_enabled;
        bool night_time_shown;
    };
    const Case cases[]{
        {false, "automatic", "clock", "clock", false, true},
        {true, "automatic", "smart", "after_isha", true, false},
        {true, "manual", "before_prayer", "clock", false, true},
        {true, "automatic", "unknown", "clock", true, true},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.generation) + " " + c.refresh + (c.enabled ? " on" : " off");
        MainWindow& w = open_english([&](AppSettings& s) {
            s.daily_broadcast.enabled = c.enabled;
            s.daily_broadcast.generation_mode = c.generation;
            s.daily_broadcast.refresh_mode = c.refresh;
            s.daily_broadcast.night_schedule_mode = c.night;
            s.daily_broadcast.last_generated_on = "";
        });
        EXPECT_EQ(w.daily_refresh_offset_spin->isEnabled(), c.inputs_enabled) << name;
        EXPECT_EQ(w.manual_generation_radio->isEnabled(), c.enabled) << name;
        EXPECT_EQ(w.regenerate_daily_button->isEnabled(), c.enabled) << name;
        EXPECT_EQ(w.shuffle_check->isEnabled(), !c.enabled) << name;
        EXPECT_EQ(w.night_time_edit->isVisibleTo(w.remembrances_page), c.night_time_shown) << name;
        EXPECT_EQ(w.night_offset_spin->isVisibleTo(w.remembrances_page), !c.night_time_shown) << name;
        EXPECT_EQ(w.auto_mode_led->active(), c.enabled) << name;
        EXPECT_EQ(w.playlist_policy_bar->property("dailyActive").toBool(), c.enabled) << name;
        EXPECT_EQ(w.daily_enabled_check->property("automationState").toString(), c.enabled ? "enabled" : "disabled")
            << name;
        EXPECT_EQ(w.generation_mode_note->text(),
                  w.t(c.generation == std::string("manual") ? "manual_generation_note" : "automatic_generation_note"))
            << name;
    }

    MainWindow& w = open_english([](AppSettings& s) {
        s.daily_broadcast.last_generated_on = "2024-05-10";
        s.daily_broadcast.last_track_count = 120;
        s.daily_broadcast.last_duration_ms = 3723000;
        s.daily_broadcast.last_source_name = "";
    });
    EXPECT_EQ(w.daily_status_label->text(),
              "Last playlist: 2024-05-10 | source: General daily content | 120 items including separators | "
              "duration 01:02:03");
}

// ---- Setting handlers ----------------------------------------------------------------------

TEST_F(DailyTest, SettingHandlersStoreWhatTheControlsShow) {
    MainWindow& w = open_english([](AppSettings& s) {
        s.daily_broadcast.enabled = false;
        s.daily_broadcast.generation_mode = "manual";
        s.playlist.shuffle = true;
        s.playlist.repeat_mode = "one";
    });
    // On: shuffle off, repeat all, their controls disabled, saved, nothing generated (manual).
    w.daily_enabled_check->click();
    AppSettings stored = stored_settings();
    EXPECT_TRUE(stored.daily_broadcast.enabled);
    EXPECT_FALSE(stored.playlist.shuffle);
    EXPECT_EQ(stored.playlist.repeat_mode, "all");
    EXPECT_FALSE(w.shuffle_check->isChecked());
    EXPECT_EQ(w.repeat_combo->currentData().toString(), "all");
    EXPECT_FALSE(w.repeat_combo->isEnabled());
    EXPECT_FALSE(w._generation_in_progress);

    w.automatic_generation_radio->click();
    EXPECT_EQ(stored_settings().daily_broadcast.generation_mode, "automatic");
    EXPECT_FALSE(w._generation_in_progress);

    // One control of a group stores the whole group as shown.
    w.daily_refresh_mode_combo->setCurrentIndex(w.daily_refresh_mode_combo->findData("after_prayer"));
    w.daily_refresh_time_edit->setTime(QTime(7, 5));
    stored = stored_settings();
    EXPECT_EQ(stored.daily_broadcast.refresh_mode, "after_prayer");
    EXPECT_EQ(stored.daily_broadcast.refresh_time, "07:05");
    EXPECT_TRUE(w.daily_refresh_prayer_combo->isVisibleTo(w.playlist_builder_page));
    w.night_schedule_mode_combo->setCurrentIndex(w.night_schedule_mode_combo->findData("after_isha"));
    w.night_offset_spin->setValue(40);
    EXPECT_EQ(stored_settings().daily_broadcast.night_schedule_mode, "after_isha");
    EXPECT_EQ(stored_settings().daily_broadcast.night_offset_minutes, 40);
    w.evening_lead_spin->setValue(45);
    EXPECT_EQ(stored_settings().daily_broadcast.evening_lead_minutes, 45);

    // The transition lead with no transition folder: stored, and transitions stay off.
    w.settings.audio.transition_folder.clear();
    w.transition_lead_spin->setValue(9);
    EXPECT_EQ(stored_settings().audio.transition_lead_minutes, 9);
    EXPECT_FALSE(w.scheduler->transition_enabled);
}

// ---- Folders -------------------------------------------------------------------------------

TEST_F(DailyTest, FoldersComeFromTheDialogAndAreStoredOnce) {
    const QString music = made("music");
    const QString inner = made("music/inner");
    QFile::link(music, folder.filePath("music-link"));
    MainWindow& w = open_english();
    test_support::ScriptedDialogs& dialogs = script_dialogs();
    dialogs.folders = {music, folder.filePath("music-link"), inner};
    for (int i = 0; i < 3; ++i) w.add_daily_source_button->click();
    EXPECT_EQ(stored_settings().daily_broadcast.content_folders, QStringList({music, inner}));
    EXPECT_EQ(w.daily_source_list->count(), 2);

    // A cancelled dialog stores nothing.
    w.add_friday_source_button->click();
    EXPECT_TRUE(stored_settings().daily_broadcast.friday_folders.isEmpty());

    w.daily_source_list->item(0)->setSelected(true);
    w.remove_daily_source_button->click();
    EXPECT_EQ(stored_settings().daily_broadcast.content_folders, QStringList({inner}));

    // Special folders: choose, clear, restore.
    dialogs.folders = {music};
    w.choose_evening_folder_button->click();
    EXPECT_EQ(stored_settings().daily_broadcast.evening_folder, music);
    EXPECT_EQ(w.evening_folder_input->text(), music);
    w.clear_evening_folder_button->click();
    EXPECT_EQ(stored_settings().daily_broadcast.evening_folder, "");
    w.settings.daily_broadcast.night_time = "21:30";
    w.restore_night_builtin_button->click();
    AppSettings stored = stored_settings();
    EXPECT_EQ(stored.daily_broadcast.night_folder, BUILTIN_SPECIAL_SOURCE);
    EXPECT_EQ(stored.daily_broadcast.night_schedule_mode, "clock");
    EXPECT_EQ(stored.daily_broadcast.night_time, "00:00");
    EXPECT_EQ(w.night_folder_input->text(), "Built into DAZARO");
    w.clear_transition_folder_button->click();
    EXPECT_FALSE(w.scheduler->transition_enabled);
    w.transition_lead_spin->setValue(12);
    w.restore_transition_builtin_button->click();
    EXPECT_EQ(stored_settings().audio.transition_folder, BUILTIN_BEFORE_ADHAN_SOURCE);
    EXPECT_EQ(stored_settings().audio.transition_lead_minutes, 3);
    EXPECT_TRUE(w.scheduler->transition_enabled);
    EXPECT_EQ(w.transition_lead_spin->value(), 3);
    EXPECT_TRUE(dialogs.warnings.isEmpty());
}

TEST_F(DailyTest, FridayListShowsEachFileOnceWithTheNextTrack) {
    const QString friday = folder.filePath("friday");
    const QString one = test_support::write_audio_fixture(friday, "one.wav", true);
    const QString two = test_support::write_audio_fixture(friday + "/nested", "two.wav", true);
    MainWindow& w = open_english([&](AppSettings& s) {
        // The nested folder again, and a folder that has vanished.
        s.daily_broadcast.friday_folders = {friday, friday + "/nested", folder.filePath("gone")};
        s.playlist.files = {two, one};
        s.playlist.current_index = 0;
    });
    w._refresh_friday_folder_contents();
    ASSERT_EQ(w.friday_folder_contents->count(), 2);
    EXPECT_EQ(w.friday_folder_contents->item(0)->data(Qt::UserRole).toString(), two);
    EXPECT_EQ(w.friday_folder_contents->item(0)->data(AUDIO_STATE_ROLE).toString(), "current");
    EXPECT_TRUE(w.friday_folder_contents->item(0)->text().startsWith("▶ playing now  two.wav      ⏱ 00:01"));
    EXPECT_EQ(w.friday_folder_contents->item(1)->data(AUDIO_STATE_ROLE).toString(), "next");
    w.settings.playlist.shuffle = true;
    w._refresh_friday_folder_contents();
    EXPECT_TRUE(w.friday_folder_contents->item(1)->data(AUDIO_STATE_ROLE).isNull());
}

// ---- Occasions -----------------------------------------------------------------------------

TEST_F(DailyTest, OccasionsAreValidatedSavedSortedAndDeleted) {
    MainWindow& w = open_english();
    test_support::ScriptedDialogs& dialogs = script_dialogs();
    EXPECT_EQ(w.occasion_status_label->text(), "Scheduled occasions: 0");
    EXPECT_EQ(w.occasion_name_combo->currentText(), "Ramadan — شهر رمضان");

    // Refused before anything changes.
    w.occasion_name_combo->setEditText("   ");
    w._save_occasion();
    w.occasion_name_combo->setEditText("Ramadan");
    w.occasion_start_edit->setDate(QDate(2026, 3, 20));
    w.occasion_end_edit->setDate(QDate(2026, 3, 19));
    w._save_occasion();
    EXPECT_EQ(dialogs.warnings, QStringList({"Enter an occasion name and save it, then add its audio sources.",
                                             "The end date cannot be before the start date."}));
    EXPECT_TRUE(w.settings.daily_broadcast.occasions.empty());

    // A new occasion covering today: a 32-digit id, saved, selected and shown as active.
    w.occasion_start_edit->setDate(QDate(2026, 3, 18));
    w._save_occasion();
    ASSERT_EQ(stored_settings().daily_broadcast.occasions.size(), 1u);
    const QString id = w._editing_occasion_id;
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(w.occasion_selector->currentData().toString(), id);
    EXPECT_EQ(w.occasion_status_label->text(), "Active occasion: Ramadan — ends 2026-03-19");
    w._save_occasion();
    EXPECT_EQ(stored_settings().daily_broadcast.occasions.size(), 1u);

    // A second one on the same start day sorts before by its case-folded name.
    w._new_occasion();
    EXPECT_TRUE(w._editing_occasion_id.isEmpty());
    w.occasion_name_combo->setEditText("eid");
    w.occasion_start_edit->setDate(QDate(2026, 3, 18));
    w.occasion_end_edit->setDate(QDate(2026, 3, 18));
    w._save_occasion();
    const std::vector<OccasionProgram> stored = stored_settings().daily_broadcast.occasions;
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].name, "eid");
    EXPECT_EQ(w.occasion_selector->itemText(0), "eid  |  2026-03-18 → 2026-03-18");

    // Deleting the edited one leaves the first remaining one in the editor.
    w._delete_occasion();
    ASSERT_EQ(stored_settings().daily_broadcast.occasions.size(), 1u);
    EXPECT_EQ(w._editing_occasion_id, id);
    EXPECT_EQ(w.occasion_name_combo->currentText(), "Ramadan");
}

}  // namespace
