/*
 * These tests drive a MainWindow through its daily-broadcast controls and compare what the widgets
 * show with what the settings on disk and the scheduler hold afterwards. A test opens its window
 * through the fixture, which applies the starting settings before the window exists, then clicks
 * or edits controls and reads the settings back. Folder pickers are answered from a scripted queue
 * that has to be filled before the clicks that use it. Time stands still unless a test moves the
 * fixture's clock, so the last test can generate a plan, step through a protected window and know
 * which row should be marked.
 */
#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/programme/rundown.h"
#include "raravu_rarive/settings/resources.h"
#include "raravu_rarive/time/scheduler.h"
#include "support/audio_fixtures.h"
#include "support/scheduling_fixtures.h"
#include "support/wav_writer.h"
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

// Holds the clock that the window under test reads. A test that moves it calls _update_clock()
// itself, so the window's reaction comes at a known moment rather than from a timer.
class DailyTest : public test_support::WindowTest {
protected:
    // Thursday 19 March 2026, 06:00 on a computer that keeps UTC.
    DailyTest() : clock(wall(QDate(2026, 3, 19), 6, 0, UTC), UTC) {}

    // The caller's change runs last, so it can override the language and start anchor set here as
    // well as add its own settings. The returned reference is to the window the fixture owns and
    // is dead once that window is reset or replaced.
    MainWindow& open_english(const std::function<void(AppSettings&)>& change = [](AppSettings&) {}) {
        return open_with(
            [&](AppSettings& s) {
                s.language = "en";
                s.playlist.start_anchor = "now";
                change(s);
            },
            clock);
    }
    // Creates the folder before resolving it, because canonicalFilePath() returns an empty string
    // for a path that does not exist. Calling it again for an existing folder gives the same path,
    // so expectations can use it as freely as the setup does.
    QString made(const QString& name) const {
        const QString path = folder.filePath(name);
        QDir().mkpath(path);
        return QFileInfo(path).canonicalFilePath();
    }

    ManualClock clock;
};

// ---- The controls follow the modes ---------------------------------------------------------

TEST_F(DailyTest, ControlsFollowTheAutomationAndItsModes) {
    // One starting combination of settings and the control states it should give. inputs_enabled
    // is true only when the automation is on and generation is automatic; night_time_shown is true
    // when the night mode is "clock".
    struct Case {
        bool enabled;
        const char* generation;
        const char* refresh;
        const char* night;
        bool inputs_enabled;
        bool night_time_shown;
    };
    // The first row has automatic generation but the automation off, the third the automation on
    // but manual generation: each alone must keep the refresh inputs disabled. The last row stores
    // a refresh mode nobody knows, which must still leave them usable.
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
        // Shuffle goes the opposite way to the other controls: it is available only while the
        // automation is off.
        EXPECT_EQ(w.shuffle_check->isEnabled(), !c.enabled) << name;
        // isVisibleTo() asks whether the control would show if the page did. isVisible() would be
        // false whenever the page itself is hidden, whatever the night mode. The clock time and
        // the offset take turns, so exactly one of them shows.
        EXPECT_EQ(w.night_time_edit->isVisibleTo(w.remembrances_page), c.night_time_shown) << name;
        EXPECT_EQ(w.night_offset_spin->isVisibleTo(w.remembrances_page), !c.night_time_shown) << name;
        EXPECT_EQ(w.auto_mode_led->active(), c.enabled) << name;
        // A property that was never set reads as false here, so only the rows with the automation
        // on prove that the window sets it. The text property below tells both states apart.
        EXPECT_EQ(w.playlist_policy_bar->property("dailyActive").toBool(), c.enabled) << name;
        EXPECT_EQ(w.daily_enabled_check->property("automationState").toString(), c.enabled ? "enabled" : "disabled")
            << name;
        // The std::string makes this a comparison of contents; two const char pointers would be
        // compared by address.
        EXPECT_EQ(w.generation_mode_note->text(),
                  w.t(c.generation == std::string("manual") ? "manual_generation_note" : "automatic_generation_note"))
            << name;
    }

    // Each part reads in its own direction; a section's name stored in the language of the day
    // the list was built reads in the language of the moment, an occasion's as the operator
    // wrote it.
    const auto part = [](const QString& text) { return QChar(0x2068) + text + QChar(0x2069); };
    // A source name as kept in the settings, and the text the status line should show for it in an
    // English window.
    struct Source {
        const char* stored;
        const char* shown;
    };
    for (const Source& source : {Source{"", "General daily content"}, Source{"مواد يوم الجمعة", "Friday content"},
                                 Source{"Ramadan — شهر رمضان", "Ramadan — شهر رمضان"}}) {
        // Destroys the window of the previous pass before the next is opened with other stored
        // values.
        window.reset();
        MainWindow& w = open_english([&](AppSettings& s) {
            s.daily_broadcast.last_generated_on = "2024-05-10";
            s.daily_broadcast.last_track_count = 120;
            // 3,723,000 ms is 3,723 s: one hour (3,600), two minutes (120) and three seconds,
            // shown as 01:02:03.
            s.daily_broadcast.last_duration_ms = 3723000;
            s.daily_broadcast.last_source_name = QString::fromUtf8(source.stored);
        });
        // The expected text holds invisible characters: U+2068 starts a run that takes its
        // direction from its own first strong character, and U+2069 ends it. A literal typed
        // without them would look the same and fail.
        EXPECT_EQ(w.daily_status_label->text(), "Last playlist: " + part("2024-05-10") + " | source: " +
                                                    part(QString::fromUtf8(source.shown)) + " | " + part("120") +
                                                    " items including separators | duration " + part("01:02:03"));
    }
}

// ---- Setting handlers ----------------------------------------------------------------------

TEST_F(DailyTest, SettingHandlersStoreWhatTheControlsShow) {
    // Shuffle and repeat start at the opposite of what the automation imposes, so the checks after
    // the click can only pass if the handler changed them.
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

    // Switching to automatic changes the stored mode but does not itself start a generation.
    w.automatic_generation_radio->click();
    EXPECT_EQ(stored_settings().daily_broadcast.generation_mode, "automatic");
    EXPECT_FALSE(w._generation_in_progress);

    // One control of a group stores the whole group as shown.
    w.daily_refresh_mode_combo->setCurrentIndex(w.daily_refresh_mode_combo->findData("after_prayer"));
    w.daily_refresh_time_edit->setTime(QTime(7, 5));
    // The settings are read again because the earlier copy is a snapshot and does not follow later
    // handlers.
    stored = stored_settings();
    EXPECT_EQ(stored.daily_broadcast.refresh_mode, "after_prayer");
    EXPECT_EQ(stored.daily_broadcast.refresh_time, "07:05");
    EXPECT_TRUE(w.daily_refresh_prayer_combo->isVisibleTo(w.playlist_builder_page));
    // findData() looks for the stored key, not the displayed text, so the test does not depend on
    // the wording. A key missing from the list would give -1 and clear the selection.
    w.night_schedule_mode_combo->setCurrentIndex(w.night_schedule_mode_combo->findData("after_isha"));
    w.night_offset_spin->setValue(40);
    EXPECT_EQ(stored_settings().daily_broadcast.night_schedule_mode, "after_isha");
    EXPECT_EQ(stored_settings().daily_broadcast.night_offset_minutes, 40);
    // A spin box signals only a real change. A value equal to the one already shown would not run
    // the handler, and nothing would be stored.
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
    // The inner folder lies inside the first but is a different path, so it must stay as an entry
    // of its own; the link leads back to the first and must not.
    const QString music = made("music");
    const QString inner = made("music/inner");
    QFile::link(music, folder.filePath("music-link"));
    MainWindow& w = open_english();
    test_support::ScriptedDialogs& dialogs = script_dialogs();
    // The answers are taken in click order: the first is added, the link resolves to the same
    // folder and is dropped, the third is added, which leaves two entries.
    dialogs.folders = {music, folder.filePath("music-link"), inner};
    for (int i = 0; i < 3; ++i) w.add_daily_source_button->click();
    EXPECT_EQ(stored_settings().daily_broadcast.content_folders, QStringList({music, inner}));
    EXPECT_EQ(w.daily_source_list->count(), 2);

    // A cancelled dialog stores nothing.
    w.add_friday_source_button->click();
    EXPECT_TRUE(stored_settings().daily_broadcast.friday_folders.isEmpty());

    // Removal acts on the selected rows. Row 0 is the music folder, so only the inner one remains.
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
    // Puts a different time in place first, so that 00:00 after the restore shows that the button
    // resets the schedule as well as the folder.
    w.settings.daily_broadcast.night_time = "21:30";
    w.restore_night_builtin_button->click();
    AppSettings stored = stored_settings();
    EXPECT_EQ(stored.daily_broadcast.night_folder, BUILTIN_SPECIAL_SOURCE);
    EXPECT_EQ(stored.daily_broadcast.night_schedule_mode, "clock");
    EXPECT_EQ(stored.daily_broadcast.night_time, "00:00");
    // The setting holds a marker for the built-in source rather than a path, so the input shows a
    // readable label instead.
    EXPECT_EQ(w.night_folder_input->text(), "Built into DAZARO");
    w.clear_transition_folder_button->click();
    EXPECT_FALSE(w.scheduler->transition_enabled);
    // Moves the lead away from 3, so the restore has to bring it back both in the settings and in
    // the spin box.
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
        // Index 0 is two.wav, so it is the current track and one.wav at index 1 is the next one.
        s.playlist.files = {two, one};
        s.playlist.current_index = 0;
    });
    w._refresh_friday_folder_contents();
    // Stops here on a wrong count, because item() returns null for a missing row and the lines
    // below dereference it.
    ASSERT_EQ(w.friday_folder_contents->count(), 2);
    EXPECT_EQ(w.friday_folder_contents->item(0)->data(Qt::UserRole).toString(), two);
    EXPECT_EQ(w.friday_folder_contents->item(0)->data(AUDIO_STATE_ROLE).toString(), "current");
    EXPECT_TRUE(w.friday_folder_contents->item(0)->text().startsWith("▶ playing now  two.wav      ⏱ 00:01"));
    EXPECT_EQ(w.friday_folder_contents->item(1)->data(AUDIO_STATE_ROLE).toString(), "next");
    // With shuffle on, the list order no longer tells which track follows, so the "next" mark has
    // to disappear. The setting is changed in memory, past any handler, hence the refresh by hand.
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
    // Comparing the whole list proves that each refused save gave exactly one warning, in this
    // order: the name of blanks, then an end on the 19th before a start on the 20th.
    EXPECT_EQ(dialogs.warnings, QStringList({"Enter an occasion name and save it, then add its audio sources.",
                                             "The end date cannot be before the start date."}));
    EXPECT_TRUE(w.settings.daily_broadcast.occasions.empty());

    // A new occasion covering today: a 32-digit id, saved, selected and shown as active.
    w.occasion_start_edit->setDate(QDate(2026, 3, 18));
    w._save_occasion();
    ASSERT_EQ(stored_settings().daily_broadcast.occasions.size(), 1u);
    // A copy, since the window's own value changes when a new occasion is started or one is
    // deleted, and the id is needed again at the end.
    const QString id = w._editing_occasion_id;
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(w.occasion_selector->currentData().toString(), id);
    EXPECT_EQ(w.occasion_status_label->text(), "Active occasion: Ramadan — ends 2026-03-19");
    // Saving again while the id is still in the editor updates that occasion instead of adding a
    // second one.
    w._save_occasion();
    EXPECT_EQ(stored_settings().daily_broadcast.occasions.size(), 1u);

    // A second one on the same start day sorts before by its case-folded name.
    w._new_occasion();
    // Starting a new occasion only empties the id; one is assigned when it is saved.
    EXPECT_TRUE(w._editing_occasion_id.isEmpty());
    w.occasion_name_combo->setEditText("eid");
    w.occasion_start_edit->setDate(QDate(2026, 3, 18));
    w.occasion_end_edit->setDate(QDate(2026, 3, 18));
    w._save_occasion();
    const std::vector<OccasionProgram> stored = stored_settings().daily_broadcast.occasions;
    ASSERT_EQ(stored.size(), 2u);
    // Both start on the 18th, so the name decides. Folded, "eid" comes before "ramadan"; compared
    // by raw character codes, the capital R would come first.
    EXPECT_EQ(stored[0].name, "eid");
    EXPECT_EQ(w.occasion_selector->itemText(0), "eid  |  2026-03-18 → 2026-03-18");

    // Deleting the edited one leaves the first remaining one in the editor.
    w._delete_occasion();
    ASSERT_EQ(stored_settings().daily_broadcast.occasions.size(), 1u);
    EXPECT_EQ(w._editing_occasion_id, id);
    EXPECT_EQ(w.occasion_name_combo->currentText(), "Ramadan");
}

// ---- One day as the operator walks it ------------------------------------------------------

TEST_F(DailyTest, ADayConfiguredThroughTheControlsGoesOnAirAndFollowsTheClock) {
    // Ten samples a second make files of tens of minutes in a few kilobytes.
    const auto track = [this](const QString& relative, int seconds) {
        const QString path = folder.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        test_support::write_wav(path, std::vector<qint16>(std::size_t(seconds) * 10, 0), 10, 1);
        return QFileInfo(path).canonicalFilePath();
    };
    QStringList content, friday, separators;
    // Even numbers go to music/0 and odd ones to music/1. Each track is a minute longer than the
    // one before, from 25 to 32 minutes, so no two have the same length.
    for (int i = 0; i < 8; ++i) content << track(QString("music/%1/track-%2.wav").arg(i % 2).arg(i), 1500 + 60 * i);
    for (int i = 0; i < 4; ++i) friday << track(QString("friday/khutbah-%1.wav").arg(i), 1800);
    for (int i = 0; i < 2; ++i) separators << track(QString("ids/id-%1.wav").arg(i), 15);
    MainWindow& w = open_english();
    test_support::ScriptedDialogs& dialogs = script_dialogs();

    // The programme on, made by hand, from two content folders, a Friday folder and identifiers.
    w.daily_enabled_check->setChecked(true);
    w.manual_generation_radio->setChecked(true);
    // The order must match the clicks below: two content folders, the Friday folder, then the
    // separators. Swapping clicks would put a folder into the wrong group.
    dialogs.folders = {made("music/0"), made("music/1"), made("friday"), made("ids")};
    w.add_daily_source_button->click();
    w.add_daily_source_button->click();
    w.add_friday_source_button->click();
    w.choose_separator_folder_button->click();
    w.regenerate_daily_button->click();
    // The click only starts the generation, so the test waits for it to finish before it looks at
    // the result.
    ASSERT_TRUE(test_support::settle_generation(w));

    // A reference into the live settings, not a copy: another generation during the test would
    // change what it reads and could invalidate the event iterator taken from it below.
    const RundownManifest& active = w.settings.daily_broadcast.active_manifest;
    ASSERT_EQ(active.status, "ready") << w.settings.daily_broadcast.last_generation_error.toStdString();
    // Rows and manifest items must match one to one, because the loop uses the row number as an
    // index into the items.
    ASSERT_EQ(w.playlist_rows->rowCount(), int(active.items.size()));
    // The date checks in the loop run only for the kinds of item that turn up, so these flags make
    // sure that Friday tracks and separators were really in the plan.
    bool friday_on_friday = false, separated = false;
    for (int row = 0; row < w.playlist_rows->rowCount(); ++row) {
        const RundownItem& item = active.items[std::size_t(row)];
        EXPECT_EQ(w.playlist_rows->index(row).data(Qt::UserRole).toString(), item.path) << row;
        EXPECT_FALSE(w.playlist_rows->index(row).data(AUDIO_AIRTIME_ROLE).toString().isEmpty()) << row;
        // The programme's days are the computer's, whatever the city's offset.
        const QDate day = _as_datetime(item.planned_start).to_zone(UTC).date();
        if (friday.contains(item.path)) {
            EXPECT_EQ(day, QDate(2026, 3, 20)) << row;
            friday_on_friday = true;
        }
        // The other half of the rule: 20 March 2026 is the Friday after the clock's Thursday, and
        // general content must keep off it entirely.
        if (content.contains(item.path)) {
            EXPECT_NE(day, QDate(2026, 3, 20)) << row;
        }
        separated |= separators.contains(item.path);
    }
    EXPECT_TRUE(friday_on_friday);
    EXPECT_TRUE(separated);
    // The first row's air time begins where the plan puts it.
    const QString first_start = _as_datetime(active.items.front().planned_start).to_zone(UTC).time().toString("HH:mm:ss");
    EXPECT_TRUE(w.playlist_rows->index(0).data(AUDIO_AIRTIME_ROLE).toString().startsWith(first_start));

    // The marker names the planned track now, stands aside through Dhuhr's protected window and
    // takes up a later track after it.
    w._update_clock();
    const int before_dhuhr = w._expected_playlist_index;
    // -1 means that no track is expected, so it must be ruled out before the value is used as a
    // row number.
    ASSERT_GE(before_dhuhr, 0);
    EXPECT_TRUE(w.expected_track_status->text().startsWith("🔴 Expected now: "));
    EXPECT_TRUE(w.playlist_rows->index(before_dhuhr).data(AUDIO_EXPECTED_ROLE).toBool());
    const auto dhuhr = std::find_if(active.events.begin(), active.events.end(),
                                    [](const ProtectedEvent& event) { return event.id == "dhuhr"; });
    // Without this check a plan lacking the event would have end() dereferenced in the next line.
    ASSERT_NE(dhuhr, active.events.end());
    clock.set(_as_datetime(dhuhr->event_time).add_seconds(1));
    w._update_clock();
    EXPECT_EQ(w._expected_playlist_index, -1);
    EXPECT_EQ(w.expected_track_status->text(), "🔴 Protected window: Adhan or scheduled programme");
    // A minute past the end of the window lies clear of its boundary. Rows follow the plan's order
    // in time, so the track expected now must have a higher index than the one before Dhuhr.
    clock.set(_as_datetime(dhuhr->protected_end).add_seconds(60));
    w._update_clock();
    EXPECT_GT(w._expected_playlist_index, before_dhuhr);
    EXPECT_TRUE(w.playlist_rows->index(w._expected_playlist_index).data(AUDIO_EXPECTED_ROLE).toBool());
    // The mark has to leave the old row as well as reach the new one, or two rows would claim to
    // be expected.
    EXPECT_FALSE(w.playlist_rows->index(before_dhuhr).data(AUDIO_EXPECTED_ROLE).toBool());

    // What was chosen is in the document on disk.
    const DailyBroadcastConfig stored = stored_settings().daily_broadcast;
    EXPECT_TRUE(stored.enabled);
    EXPECT_EQ(stored.generation_mode, "manual");
    EXPECT_EQ(stored.content_folders, QStringList({made("music/0"), made("music/1")}));
    EXPECT_EQ(stored.friday_folders, QStringList({made("friday")}));
    // The single separator folder, or the general section's separator list once the studio's
    // source editor has taken it over.
    EXPECT_TRUE(stored.separator_folder == made("ids") || stored.separator_sources == QStringList({made("ids")}));
    // The date comes from the fixture's clock, not from the day on which the test is run.
    EXPECT_EQ(stored.last_generated_on, "2026-03-19");
    EXPECT_EQ(stored.active_manifest.items.size(), active.items.size());
    EXPECT_TRUE(dialogs.warnings.isEmpty());
}

}  // namespace
