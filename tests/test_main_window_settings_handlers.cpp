#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/settings/resources.h"
#include "raravu_rarive/settings/translations.h"
#include "raravu_rarive/time/hijri.h"
#include "raravu_rarive/time/scheduler.h"
#include "raravu_rarive/window/audio_row_delegate.h"
#include "raravu_rarive/window/print_dialog.h"
#include "raravu_rarive/window/studio_widgets.h"
#include "support/fake_programs.h"
#include "support/wav_writer.h"
#include "support/window_fixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

using namespace raravu_rarive;
using test_support::TemporaryFolderVariable;

namespace {

// Answers the window's dialogs from a script and records what they were asked.
class HandlerDialogs : public WindowDialogs {
public:
    // Caption and parent are dropped; the tests count these texts or compare them in order.
    void warning(QWidget*, const QString&, const QString& text) override { warnings.append(text); }
    // Shares its list with warning(), so a count does not tell which of the two was called. No box
    // is created, so the caller gets null back.
    QMessageBox* open_warning(QWidget*, const QString&, const QString& text) override {
        warnings.append(text);
        return nullptr;
    }
    // The list is handed over whole, even where the handler wants a single file. An empty list
    // stands for a cancelled dialog.
    QStringList open_file_names(QWidget*, const QString&, const QString&, const QString&) override {
        asked.append("files");
        return files;
    }
    // An empty folder stands for a cancelled dialog. The caption goes into the record, the start
    // folder does not.
    QString existing_directory(QWidget*, const QString& caption, const QString&) override {
        asked.append("folder: " + caption);
        return folder;
    }
    void information(QWidget*, const QString& title, const QString& text) override { asked.append(title + ": " + text); }
    // The last argument is ignored, so the result depends on answer alone. A test that wants a
    // refusal has to set answer to false before the click.
    bool ask(QWidget*, const QString&, const QString& text, bool) override {
        asked.append(text);
        return answer;
    }

    QStringList warnings;
    // One log in call order for file, folder, information and yes/no dialogs. Its size shows
    // whether an action opened any of them; warnings are kept apart.
    QStringList asked;
    QStringList files;
    QString folder;
    bool answer = true;
};

// Reads the numbers as wall time in UTC, so 10, 0 is the instant 10:00:00 UTC whatever zone the
// machine running the tests is in.
DateTime handlers_utc(int year, int month, int day, int hour, int minute, int second = 0) {
    return DateTime::from_wall(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
}

// Base for the tests of the ordinary handlers. The window, settings_path() and stored_settings()
// come from WindowTest; this class adds the clock, the scripted dialogs and a scratch folder for
// audio.
class SettingsHandlersTest : public test_support::WindowTest {
protected:
    // The window on its manual clock, its dialogs scripted.
    MainWindow& start(const std::function<void(AppSettings&)>& change = [](AppSettings&) {}) {
        // The change edits the settings that the window opens with, so a test can put a state in
        // place without going through the controls.
        MainWindow& w = open_with(change, clock);
        // Built at once rather than after the first paint, and the pickers filled from it.
        (void)w.world_city_index.get();
        w._refresh_cities();
        // The window takes ownership of the script and the fixture keeps a bare pointer to it.
        // That pointer is good for as long as this window lives. Since the swap comes after
        // opening, anything asked during the opening is not recorded here.
        auto scripted = std::make_unique<HandlerDialogs>();
        dialogs = scripted.get();
        w.dialogs = std::move(scripted);
        return w;
    }
    // Raw bytes rather than parsed settings, so even a changed format or order would show. A
    // document that cannot be opened reads as empty, which means two equal results also fit two
    // missing files.
    QByteArray document() const {
        QFile file(settings_path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Every later write fails: the store's folder is a file.
    void break_the_store() {
        // An ordinary file takes the name that the store's path uses as a folder, so nothing can
        // be created below it. Opening it for writing is enough to create it.
        QFile blocker(media.filePath("not_a_folder"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        // Just the window's store is replaced. The document at settings_path() stays as it was, so
        // it can still be read to see the state before the failure.
        window->store = std::make_unique<SettingsStore>(media.filePath("not_a_folder/settings.json"));
    }
    // Creates the folder when needed and returns the path as joined, not canonical. Tests that
    // compare it with a stored path therefore put it through canonicalFilePath() first.
    QString wav(const QString& where, const QString& name) {
        QDir().mkpath(where);
        const QString path = QDir(where).filePath(name);
        test_support::write_wav(path, std::vector<qint16>(8000, 0), 8000);  // one second
        return path;
    }

    // 13:00 in Heet (UTC+3), the default city.
    ManualClock clock{handlers_utc(2026, 12, 16, 10, 0)};
    QTemporaryDir media;
    // Points XDG_CONFIG_HOME at a temporary folder for the length of a test, so the start-up entry
    // written by the save button lands there and not in the account of whoever runs the tests.
    TemporaryFolderVariable autostart{"XDG_CONFIG_HOME"};
    // Not owned. It is set anew by each start and dies with the window that holds the script.
    HandlerDialogs* dialogs = nullptr;
};

// ---- Adhan folders, assignments and the resume mode ----------------------------------------

TEST_F(SettingsHandlersTest, ChoosingAndClearingAPrayersFolderStoresItsAssignmentAndSaves) {
    // The prayer begins with a specific file assigned, so the later change to the folder marker is
    // visible as a replacement.
    const QString asr_file = wav(media.filePath("elsewhere"), "asr.wav");
    MainWindow& w = start([&](AppSettings& s) { s.audio.assignments["asr"] = asr_file; });
    // A folder without any audio is stored and assigned like any other; a linked, relative
    // path is stored resolved.
    QDir().mkpath(media.filePath("empty"));
    QFile::link(media.filePath("empty"), media.filePath("link"));
    // The path contains both a link and a "..", so merely tidying the text would not give the
    // expected result; the link has to be followed on disk.
    dialogs->folder = media.filePath("link/../link");
    w.choose_adhan_folder_buttons["asr"]->click();
    // canonicalFilePath() gives an empty string for a path that does not exist, so the folder has
    // to be there before this line and before the click.
    const QString resolved = QFileInfo(media.filePath("empty")).canonicalFilePath();
    AppSettings stored = stored_settings();
    EXPECT_EQ(stored.audio.adhan_folders.value("asr"), resolved);
    EXPECT_EQ(stored.audio.assignments.value("asr"), "__FOLDER__");
    EXPECT_EQ(w.adhan_folder_inputs["asr"]->text(), resolved);
    EXPECT_EQ(w.adhan_combos["asr"]->currentData().toString(), "__FOLDER__");
    EXPECT_EQ(stored.audio.assignments.value("fajr"), "__BUILTIN__");  // the other prayers keep theirs

    // Cancelled: nothing changes, nothing is written.
    const QByteArray before = document();
    // The empty string is what the scripted folder dialog returns for a cancel. Without this line
    // the previous folder would be chosen again.
    dialogs->folder.clear();
    w.choose_adhan_folder_buttons["asr"]->click();
    EXPECT_EQ(document(), before);

    // Clearing turns the folder assignment back into the built-in one; a specific file stays.
    w.clear_adhan_folder_buttons["asr"]->click();
    // Set in memory without a save. It reaches the document through the click on the next line,
    // which has no folder assignment to undo for this prayer.
    w.settings.audio.assignments["isha"] = asr_file;
    w.clear_adhan_folder_buttons["isha"]->click();
    stored = stored_settings();
    EXPECT_EQ(stored.audio.adhan_folders.value("asr"), "");
    EXPECT_EQ(stored.audio.assignments.value("asr"), "__BUILTIN__");
    EXPECT_EQ(stored.audio.assignments.value("isha"), asr_file);
    EXPECT_EQ(w.adhan_folder_inputs["asr"]->text(), "");
}

// Choosing an entry by code runs the same handler as a user's choice, provided the index really
// changes: setCurrentIndex() on the current index emits nothing. The values looked up must
// therefore differ from the ones shown at the start.
TEST_F(SettingsHandlersTest, TheAssignmentAndTheResumeModeAreStoredAsChosen) {
    MainWindow& w = start();
    w.adhan_combos["maghrib"]->setCurrentIndex(w.adhan_combos["maghrib"]->findData("__SILENT__"));
    w.resume_mode_combo->setCurrentIndex(w.resume_mode_combo->findData("stay_paused"));
    const AppSettings stored = stored_settings();
    EXPECT_EQ(stored.audio.assignments.value("maghrib"), "__SILENT__");
    EXPECT_EQ(stored.audio.resume_mode, ResumeMode::STAY_PAUSED);
    // An emptied combo stores nothing; the Adhan volume goes to the player, saved later.
    const QByteArray before = document();
    // Clearing moves the index to -1, which fires the change signal with no data behind it.
    // Storing that would replace the assignment with an empty string.
    w.adhan_combos["maghrib"]->clear();
    w.adhan_volume_slider->setValue(40);
    EXPECT_EQ(w.settings.audio.adhan_volume, 40);
    EXPECT_EQ(document(), before);
}

// The choices depend on three sources that can disagree: the built-in file, the prayer's folder
// and an assignment that may point outside it or to nothing. The stored assignment must survive
// being shown as something else.
TEST_F(SettingsHandlersTest, ChoicesAndContentsFollowTheFolderTheBuiltInFileAndTheAdhanOnAir) {
    const QString fajr_folder = media.filePath("fajr");
    const QString first = wav(fajr_folder, "a.wav");
    wav(fajr_folder + "/inner", "b.wav");
    const QString outside = wav(media.filePath("old"), "old.wav");
    MainWindow& w = start([&](AppSettings& s) {
        s.audio.adhan_folders["fajr"] = fajr_folder;
        s.audio.assignments["fajr"] = outside;  // chosen in an earlier version
        s.audio.assignments["dhuhr"] = "__FOLDER__";
        s.audio.assignments["asr"] = "/gone/asr.mp3";
    });
    QComboBox* fajr = w.adhan_combos["fajr"];
    // A build may lack the built-in file for this prayer. Expected entries and row numbers below
    // shift by one accordingly.
    const bool builtin = !builtin_adhan_file("fajr").isEmpty();
    QStringList data;
    for (int i = 0; i < fajr->count(); ++i) data.append(fajr->itemData(i).toString());
    QStringList expected{"__SILENT__"};
    if (builtin) expected << "__BUILTIN__";
    // The order is part of the check: markers first, then the folder's files including those in
    // subfolders, and last the assigned file from outside the folder. Folder files appear under
    // canonical paths, so the expected ones are resolved too.
    expected << "__FOLDER__" << QFileInfo(first).canonicalFilePath() << QFileInfo(fajr_folder + "/inner/b.wav").canonicalFilePath()
             << outside;
    EXPECT_EQ(data, expected);
    EXPECT_EQ(fajr->currentData().toString(), outside);
    EXPECT_TRUE(fajr->itemText(fajr->count() - 1).endsWith(": old.wav"));
    EXPECT_EQ(w.adhan_combos["dhuhr"]->currentData().toString(), "__FOLDER__");
    EXPECT_EQ(w.adhan_combos["asr"]->currentData().toString(), "__SILENT__");  // shown, not stored
    EXPECT_EQ(w.settings.audio.assignments.value("asr"), "/gone/asr.mp3");

    QListWidget* list = w.adhan_folder_lists["fajr"];
    // With the built-in file there are three rows, that file, a.wav and b.wav, which puts a.wav at
    // index 1. Without it there are two rows and a.wav is at index 0.
    ASSERT_EQ(list->count(), builtin ? 3 : 2);
    QListWidgetItem* row = list->item(builtin ? 1 : 0);
    // The length shown comes from the file itself: 8000 samples at 8000 a second make 00:01.
    EXPECT_EQ(row->text(), "a.wav   ⏱ 00:01");
    EXPECT_EQ(row->toolTip(), row->data(Qt::UserRole).toString());
    // The path on air is set by hand, so the marking can be checked without playing anything. The
    // refresh compares it with the path held in each row's user data.
    w._active_adhan_path = row->data(Qt::UserRole).toString();
    w._refresh_adhan_folder_contents();
    // The refresh replaces the items, so the earlier pointer must not be used again and the row is
    // fetched anew.
    row = list->item(builtin ? 1 : 0);
    EXPECT_TRUE(row->text().endsWith("   ▶ " + w.t("playing_now_marker")));
    EXPECT_EQ(row->data(AUDIO_STATE_ROLE).toString(), "current");
    // The last row is b.wav, which is not on air. It carries no state at all, not an empty one.
    EXPECT_FALSE(list->item(list->count() - 1)->data(AUDIO_STATE_ROLE).isValid());

    // A double-click previews the row's file; the stop key ends the preview.
    w._active_adhan_path.clear();
    w._refresh_adhan_folder_contents();
    row = list->item(builtin ? 1 : 0);
    // Copied out before the signal is sent, because the handler rebuilds the list and the row
    // pointer is dead afterwards.
    const QString previewed = row->data(Qt::UserRole).toString();
    emit list->itemDoubleClicked(row);  // the rows are made anew meanwhile
    EXPECT_EQ(w._active_adhan_path, previewed);
    w.stop_adhan_button->click();
    EXPECT_EQ(w._active_adhan_path, "");
}

// ---- Before and after the Adhan ------------------------------------------------------------

TEST_F(SettingsHandlersTest, TransitionRowsStoreTheirModeSourceAndGap) {
    const QString clip = wav(media.filePath("clips"), "before.wav");
    MainWindow& w = start();
    QComboBox* before = w.adhan_before_mode_combos["asr"];
    QLineEdit* field = w.adhan_before_source_inputs["asr"];

    before->setCurrentIndex(before->findData("builtin"));
    // The document holds the fixed marker while the field shows a translated caption. The two must
    // stay apart, or the caption would be saved as if it were a path.
    EXPECT_EQ(stored_settings().audio.adhan_before.value("asr").source, BUILTIN_BEFORE_ADHAN_SOURCE);
    EXPECT_EQ(field->text(), w.t("builtin_audio_source"));

    // Leaving the built-in mode clears the caption from the field and the source.
    before->setCurrentIndex(before->findData("file"));
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(stored_settings().audio.adhan_before.value("asr").source, "");

    // Two files are offered and the first is taken. The second does not exist, so using it would
    // show up in the source below.
    dialogs->files = {clip, "/ignored/second.wav"};
    w.adhan_before_browse_buttons["asr"]->click();
    // 13 differs from the 10 found in the after row further down, so a gap written to the wrong
    // side would be noticed.
    w.adhan_safety_gap_spins["asr"]->setValue(13);
    EventAudioPolicy policy = stored_settings().audio.adhan_before.value("asr");
    EXPECT_EQ(policy.mode, "file");
    EXPECT_EQ(policy.source, QFileInfo(clip).canonicalFilePath());
    EXPECT_EQ(policy.safety_gap_seconds, 13);

    // A cancelled browse still stores the row; the after row never touches a gap.
    dialogs->files.clear();
    QComboBox* after = w.adhan_after_mode_combos["asr"];
    after->setCurrentIndex(after->findData("folder_random"));
    // The mode chosen just before decides which dialog the browse button opens: a folder mode asks
    // for a folder, so the emptied file list does not matter here.
    dialogs->folder = media.filePath("clips");
    w.adhan_after_browse_buttons["asr"]->click();
    policy = stored_settings().audio.adhan_after.value("asr");
    EXPECT_EQ(policy.mode, "folder_random");
    EXPECT_EQ(policy.source, QFileInfo(media.filePath("clips")).canonicalFilePath());
    // The after row has no gap control of its own. Its policy keeps 10, and the 13 set on the
    // before row stays where it was.
    EXPECT_EQ(policy.safety_gap_seconds, 10);
    EXPECT_EQ(stored_settings().audio.adhan_before.value("asr").safety_gap_seconds, 13);

    // "none" empties the row at once, without a dialog.
    const int asked = dialogs->asked.size();
    after->setCurrentIndex(after->findData("none"));
    EXPECT_EQ(w.adhan_after_source_inputs["asr"]->text(), "");
    EXPECT_EQ(stored_settings().audio.adhan_after.value("asr").source, "");
    EXPECT_EQ(dialogs->asked.size(), asked);
    // Each card's controls carry their own prayer.
    EXPECT_EQ(stored_settings().audio.adhan_before.value("fajr").mode, AppSettings{}.audio.adhan_before.value("fajr").mode);
}

// The two sides of the editor have a field each, and a handler wired to the wrong one would fill
// the before field instead.
TEST_F(SettingsHandlersTest, TheScheduledClipEditorBrowsesItsOwnSide) {
    MainWindow& w = start();
    w.fixed_after_mode_combo->setCurrentIndex(w.fixed_after_mode_combo->findData("folder_sequence"));
    dialogs->folder = media.path();
    // Taken after the mode was chosen, so the comparison below speaks for the browse alone.
    const QByteArray before = document();
    w.browse_fixed_after_button->click();
    EXPECT_EQ(w.fixed_after_source_input->text(), QFileInfo(media.path()).canonicalFilePath());
    EXPECT_EQ(w.fixed_before_source_input->text(), "");
    EXPECT_EQ(document(), before);  // browsing stores nothing
}

// ---- The calculator page -------------------------------------------------------------------

TEST_F(SettingsHandlersTest, TheDifferenceRunsBetweenTodaysTimesAndOverMidnight) {
    // Today's manual times in Heet; the window shows them after the scheduler starts.
    MainWindow& w = start([](AppSettings& s) {
        s.language = "en";
        // The date equals the clock's day, which makes the schedule active. The city is just
        // blanks, so the status line falls back to the name of the chosen location.
        s.manual_prayer_schedule = {true, "2026-12-16", "  ", {{"fajr", "05:10"}, {"sunrise", "06:30"},
                                                             {"dhuhr", "12:15"}, {"asr", "15:20"},
                                                             {"maghrib", "17:40"}, {"isha", "19:25"}}};
    });
    struct Case {
        const char* from;
        const char* to;
        const char* shown;
    };
    for (const Case& c : {Case{"fajr", "dhuhr", "7 hours and 5 minutes"}, Case{"isha", "fajr", "9 hours and 45 minutes"},
                          Case{"asr", "asr", "0 hours and 0 minutes"}}) {
        // Selecting both ends updates the result without a button. From 05:10 to 12:15 is 7 hours
        // 5 minutes. From 19:25 to 05:10 is taken to the next day: 4:35 up to midnight plus 5:10
        // gives 9:45. The same prayer twice gives zero, not 24 hours.
        w.from_combo->setCurrentIndex(w.from_combo->findData(c.from));
        w.to_combo->setCurrentIndex(w.to_combo->findData(c.to));
        EXPECT_EQ(w.difference_result->text(), c.shown) << c.from << " " << c.to;
    }
    EXPECT_EQ(w.manual_times_status->text(), "Manual times active: Heet, Iraq — 2026-12-16");
    EXPECT_EQ(w.manual_times_input->toPlainText().split('\n').front(), "Fajr: 05:10");
}

// The schedule's date lies 15 days before the clock's day, so it is shown as expired but still
// held until the button clears it.
TEST_F(SettingsHandlersTest, ClearingManualTimesReturnsToTheCalculatedDay) {
    MainWindow& w = start([](AppSettings& s) {
        s.language = "en";
        s.manual_prayer_schedule = {true, "2026-12-01", "Old", {{"fajr", "05:10"}}};
    });
    EXPECT_EQ(w.manual_times_status->text(),
              "The manual schedule for 2026-12-01 has expired; calculated times are active.");
    // The text lists six names even though one time was given; the missing ones keep an empty
    // place after the colon, so the user can fill them in.
    EXPECT_EQ(w.manual_times_input->toPlainText(), "Fajr: 05:10\nSunrise: \nDhuhr: \nAsr: \nMaghrib: \nIsha: ");
    w.clear_manual_times_button->click();
    EXPECT_EQ(stored_settings().manual_prayer_schedule, ManualPrayerSchedule{});
    // The scheduler holds its own copy, which has to be emptied along with the document. Otherwise
    // the running day could still follow the old schedule.
    EXPECT_EQ(w.scheduler->manual_schedule, ManualPrayerSchedule{});
    EXPECT_EQ(w.manual_city_input->text(), "");
    EXPECT_EQ(w.manual_times_input->toPlainText(), "");
    EXPECT_EQ(w.manual_times_status->text(), "Automatically calculated times are active");
    EXPECT_EQ(w.statusBar()->currentMessage(), "Automatically calculated prayer times were restored.");
}

// ---- The month timetable from the sidebar ---------------------------------------------------

TEST_F(SettingsHandlersTest, ThePrintKeyOpensTodaysMonthForTheCityShownAndStoresNothing) {
    // The last tabular day of a Hijri month moved on by the adjustment: the dialog starts on
    // the next Hijri month, the one the clock shows.
    const QDate today(2026, 12, 16);
    const HijriDate plain = gregorian_to_hijri(today);
    // Steps from today to the first day of the next Hijri month. On day 6 of a 30-day month, for
    // example, 30 - 6 + 1 = 25 days lead to day 31, which is day 1 of the next month.
    const int into_next_month = islamic_month_length(plain.year, plain.month) - plain.day + 1;
    const HijriDate shown = gregorian_to_hijri(today.addDays(into_next_month));
    // If the adjusted date stayed in the same month, the dialog checks below would pass even with
    // the adjustment ignored.
    ASSERT_NE(shown.month, plain.month);
    struct Case {
        const char* language;
        const char* manual_city;  // blank: the chosen city's own name
        QString fajr;
    };
    for (const Case& c : {Case{"ar", "  ", "الفجر"}, Case{"en", "Test city", "Fajr"}}) {
        MainWindow& w = start([&](AppSettings& s) {
            s.language = c.language;
            s.hijri_display.mode = "adjustment";
            s.hijri_display.adjustment_days = into_next_month;
            s.manual_prayer_schedule = {true, "2026-12-16", c.manual_city, {{"fajr", "05:10"}, {"sunrise", "06:30"},
                                                                          {"dhuhr", "12:15"}, {"asr", "15:20"},
                                                                          {"maghrib", "17:40"}, {"isha", "19:25"}}};
        });
        const QByteArray before = document();
        ASSERT_TRUE(w.print_prayer_times_nav_button->isEnabled());
        // Tells a dialog that was checked from one that did not open. A failed assertion inside
        // the callback leaves the callback alone, not the test, so this flag has to be looked at
        // afterwards.
        bool seen = false;
        QTimer::singleShot(0, &w, [&] {
            auto* dialog = w.findChild<ZizareVurudPrintDialog*>();
            // Leaving here without a dialog keeps seen false, and the test reports it after the
            // click.
            ASSERT_NE(dialog, nullptr);
            seen = true;
            EXPECT_EQ(dialog->language, c.language);
            EXPECT_EQ(dialog->calendar_combo->currentData().toString(), "gregorian");
            EXPECT_EQ(dialog->gregorian_month_combo->currentData().toInt(), 12);
            EXPECT_EQ(dialog->gregorian_year_spin->value(), 2026);
            // The Hijri side starts on the adjusted month, while the Gregorian side above stays on
            // the clock's own December 2026.
            EXPECT_EQ(dialog->hijri_month_combo->currentData().toInt(), shown.month);
            EXPECT_EQ(dialog->hijri_year_spin->value(), shown.year);
            const QString city = QString(c.manual_city).trimmed();
            EXPECT_EQ(dialog->city_input->text(), city.isEmpty() ? w.settings.location.display_name(c.language) : city);
            EXPECT_EQ(dialog->table->rowCount(), 31);  // December, generated at once
            EXPECT_EQ(dialog->prayer_names.front(), c.fajr);
            // Ends the dialog's own event loop. Without it the click below would not return and
            // the test would hang.
            dialog->reject();
        });
        // Blocks until the dialog closes. That is why the checks were queued beforehand with a
        // zero timer, which fires inside the dialog's event loop.
        w.print_prayer_times_nav_button->click();
        EXPECT_TRUE(seen) << c.language;
        EXPECT_EQ(w.findChild<ZizareVurudPrintDialog*>(), nullptr);
        EXPECT_EQ(w.stack->currentIndex(), 0);  // the key leads to no page
        EXPECT_EQ(document(), before);
    }
}

// ---- The settings page ---------------------------------------------------------------------

TEST_F(SettingsHandlersTest, TheCalculationIsTakenOverOnlyByTheSaveButton) {
    MainWindow& w = start([](AppSettings& s) { s.language = "en"; });
    const QByteArray before = document();
    // A copy of the instant, to be compared with the scheduler's day before and after the save.
    const DateTime fajr = w.scheduler->today->times.at("fajr");
    w.method_combo->setCurrentIndex(w.method_combo->findData("isna"));
    w.adjustment_spins["fajr"]->setValue(7);
    w.startup_check->setChecked(true);
    // The edits so far live in the widgets alone. Neither the document nor the scheduler may
    // follow them until the button is pressed.
    EXPECT_EQ(document(), before);
    EXPECT_EQ(w.scheduler->today->times.at("fajr"), fajr);

    w.save_settings_button->click();
    const AppSettings stored = stored_settings();
    EXPECT_EQ(stored.calculation.method, CalculationMethod::ISNA);
    EXPECT_EQ(int_map_value(stored.calculation.adjustments, "fajr"), 7);
    // An entry is stored for each of the six spin boxes, not just for the one that was changed.
    EXPECT_EQ(stored.calculation.adjustments.size(), 6u);
    EXPECT_TRUE(stored.start_with_windows);
    EXPECT_TRUE(QFile::exists(autostart.filePath("autostart/dazaro-rodiri-duver.desktop")));
    EXPECT_NE(w.scheduler->today->times.at("fajr"), fajr);  // the day is recomputed at once
    EXPECT_EQ(w.statusBar()->currentMessage(), "Settings saved");

    // The start-up entry cannot be written: the error shows and the save goes on.
    w.startup_check->setChecked(false);
    // Clears away the entry written by the first save and puts an ordinary file in the folder's
    // place. With the name taken, the folder cannot be made and writing the entry has to fail.
    QDir(autostart.filePath("autostart")).removeRecursively();
    QFile(autostart.filePath("autostart")).open(QIODevice::WriteOnly);
    w.startup_check->setChecked(true);
    w.save_settings_button->click();
    // One warning for the whole test so far, so the first save raised none.
    EXPECT_EQ(dialogs->warnings.size(), 1);
    EXPECT_TRUE(stored_settings().start_with_windows);
    EXPECT_EQ(w.statusBar()->currentMessage(), "Settings saved");
}

// Pins the order inside the save handler: the document is written first and the scheduler follows
// if that worked. The other way round, the window would show times that are gone after a restart.
TEST_F(SettingsHandlersTest, AFailedSaveOfTheCalculationKeepsTheDayAndReportsIt) {
    MainWindow& w = start();
    const DateTime fajr = w.scheduler->today->times.at("fajr");
    break_the_store();
    // Half an hour is far more than a rounding difference, so a day recomputed despite the failure
    // could not pass as the old one.
    w.adjustment_spins["fajr"]->setValue(30);
    w.save_settings_button->click();
    ASSERT_EQ(dialogs->warnings.size(), 1);
    EXPECT_EQ(w.scheduler->today->times.at("fajr"), fajr);
    // The success message must not appear next to the warning.
    EXPECT_EQ(w.statusBar()->currentMessage(), "");
}

// Both actions have to rebuild the clock's style from the current settings, though neither of them
// sets a colour.
TEST_F(SettingsHandlersTest, AThemeChangeAndTheSaveButtonRestyleTheClock) {
    MainWindow& w = start();
    const std::vector<std::pair<QString, std::function<void()>>> cases{
        {"#123456", [&w] { w.theme_combo->setCurrentIndex(w.theme_combo->findData("violet")); }},
        {"#654321", [&w] { w.save_settings_button->click(); }}};
    // The colour is put straight into the settings, so it reaches the style sheet if the action
    // rebuilds it and not otherwise. The two cases use different colours, as the first one's
    // result would satisfy the second.
    for (const auto& [colour, act] : cases) {
        // A colour the clock has not been styled with yet.
        w.settings.clock_display.color = colour;
        act();
        EXPECT_TRUE(w.large_clock->styleSheet().contains(colour)) << qPrintable(w.large_clock->styleSheet());
    }
}

TEST_F(SettingsHandlersTest, ImmediateControlsApplyAndSaveAtOnce) {
    MainWindow& w = start();
    w.theme_combo->setCurrentIndex(w.theme_combo->findData("graphite"));
    w.console_visibility_combo->setCurrentIndex(w.console_visibility_combo->findData("hidden_elsewhere"));
    w.volume_mode_combo->setCurrentIndex(w.volume_mode_combo->findData("automatic"));
    w.audio_compensation_check->setChecked(false);
    w.audio_fault_action_combo->setCurrentIndex(w.audio_fault_action_combo->findData("delete"));
    AppSettings stored = stored_settings();
    EXPECT_EQ(stored.theme, "graphite");
    EXPECT_EQ(stored.console_visibility_mode, "hidden_elsewhere");
    EXPECT_EQ(stored.audio.volume_mode, "automatic");
    EXPECT_EQ(stored.audio_fault_action, "delete");
    EXPECT_FALSE(stored.audio_compensation_enabled);
    // In automatic mode the three hand-set levels are locked and the target level takes their
    // place.
    EXPECT_FALSE(w.volume_slider->isEnabled());
    EXPECT_FALSE(w.scheduled_volume_slider->isEnabled());
    EXPECT_FALSE(w.adhan_volume_slider->isEnabled());
    EXPECT_TRUE(w.automatic_volume_target_slider->isEnabled());
    // The choice hides the console on this page, which shows that the setting is applied by page
    // and not just stored.
    w._show_page(3);
    EXPECT_TRUE(w.receiver_console_shell->isHidden());

    // Combos that lose their current item change nothing.
    const QByteArray before = document();
    // An index of -1 fires the handlers with no data to store. They have to return early, or an
    // empty theme or mode would replace the stored one.
    for (QComboBox* combo : {w.theme_combo, w.console_visibility_combo, w.volume_mode_combo, w.audio_fault_action_combo})
        combo->setCurrentIndex(-1);
    w.audio_compensation_check->setChecked(true);  // no fault action to store it with
    EXPECT_EQ(document(), before);
    EXPECT_EQ(w.settings.theme, "graphite");

    // A failed write is reported; the change stays applied.
    break_the_store();
    // The combo stands at -1 after the loop above, so this is a real change and runs the handler.
    w.theme_combo->setCurrentIndex(w.theme_combo->findData("blue"));
    EXPECT_EQ(w.settings.theme, "blue");
    // The warning is counted after the pending saves are through. The in-memory theme is checked
    // before that, which shows that it does not wait for the write.
    settle_saves();
    EXPECT_EQ(dialogs->warnings.size(), 1);
}

// ---- The Hijri display ---------------------------------------------------------------------

TEST_F(SettingsHandlersTest, TheManualHijriDateIsSeededAnchoredAndBoundedByItsMonth) {
    MainWindow& w = start([](AppSettings& s) {
        s.hijri_display.mode = "adjustment";
        s.hijri_display.adjustment_days = 2;
    });
    const QDate today(2026, 12, 16);
    // The date on show when the mode changes, adjustment included: 16 December plus 2 days,
    // converted.
    const HijriDate shown = gregorian_to_hijri(today.addDays(2));
    w.hijri_mode_combo->setCurrentIndex(w.hijri_mode_combo->findData("manual"));
    HijriDisplayConfig stored = stored_settings().hijri_display;
    EXPECT_EQ(stored.mode, "manual");
    EXPECT_EQ((HijriDate{stored.manual_year, stored.manual_month, stored.manual_day}), shown);
    // The anchor is the real Gregorian day, without the adjustment. It records the day on which
    // the hand-set date holds, so later days can be counted from it.
    EXPECT_EQ(stored.manual_anchor_gregorian, "2026-12-16");
    EXPECT_EQ(w.hijri_manual_year_spin->value(), shown.year);
    EXPECT_FALSE(w.hijri_manual_day_spin->isHidden());
    EXPECT_TRUE(w.hijri_adjustment_spin->isHidden());
    EXPECT_TRUE(w.hijri_preview_label->text().startsWith(shown.format("ar")));

    // Day 30, then an even month: the day drops to 29 without a second run of the handler.
    w.hijri_manual_month_combo->setCurrentIndex(0);
    // Index 0 is month 1, which has 30 days in the tabular calendar, so this day is accepted.
    w.hijri_manual_day_spin->setValue(30);
    // Three days of 86400 seconds take the clock from 16 to 19 December, so a new anchor can be
    // told from the old one.
    clock.advance_seconds(3 * 86400);
    // Index 1 is month 2 with 29 days. Lowering the spin box's maximum also lowers its value,
    // which would set off the handler again unless that change is kept quiet.
    w.hijri_manual_month_combo->setCurrentIndex(1);
    stored = stored_settings().hijri_display;
    EXPECT_EQ(stored.manual_month, 2);
    EXPECT_EQ(stored.manual_day, 29);
    EXPECT_EQ(w.hijri_manual_day_spin->maximum(), 29);
    EXPECT_EQ(stored.manual_anchor_gregorian, "2026-12-19");  // re-anchored on today
    // This older top-level field still holds the adjustment while the display is in manual mode.
    EXPECT_EQ(stored_settings().hijri_adjustment_days, 2);

    // Reset: automatic, no adjustment, no anchor; the manual date stays for a later look.
    w.adjustment_spins["isha"]->setValue(9);  // an unsaved edit the reset puts back
    w.reset_hijri_button->click();
    stored = stored_settings().hijri_display;
    EXPECT_EQ(stored.mode, "automatic");
    EXPECT_EQ(stored.adjustment_days, 0);
    EXPECT_EQ(stored.manual_anchor_gregorian, "");
    EXPECT_EQ(stored.manual_day, 29);
    // The reset fills the page from the stored settings again, so the 9 that was never saved gives
    // way to the stored 0.
    EXPECT_EQ(w.adjustment_spins["isha"]->value(), 0);
    EXPECT_TRUE(w.hijri_manual_day_spin->isHidden());
    // With neither adjustment nor anchor, the preview is the plain conversion of the clock's day,
    // now 19 December.
    EXPECT_TRUE(w.hijri_preview_label->text().startsWith(gregorian_to_hijri(QDate(2026, 12, 19)).format("ar")));
}

// The anchor names a month 13 and cannot be read as a date. With no day to count from, the date
// set by hand is shown unchanged, here 1446, month 9, day 1.
TEST_F(SettingsHandlersTest, AnUnreadableManualAnchorShowsTheHandSetDateToday) {
    MainWindow& w = start([](AppSettings& s) {
        s.hijri_display = {"manual", 0, 1446, 9, 1, "2025-13-01"};
    });
    EXPECT_TRUE(w.hijri_preview_label->text().startsWith((HijriDate{1446, 9, 1}).format("ar")));
}

// ---- Cities --------------------------------------------------------------------------------

TEST_F(SettingsHandlersTest, ACustomCityIsCheckedAndAddedWithoutBecomingTheLocation) {
    MainWindow& w = start();
    const QByteArray before = document();
    const QString zone_error = QString::fromUtf8("المنطقة الزمنية غير صحيحة");
    // The zone is checked first, exactly as the database names it.
    w.timezone_input->setEditText("europe/london");
    // Zone names are compared with their exact spelling, so the lower-case form is refused and the
    // handler stops before looking at the names.
    w.add_city_button->click();
    w.timezone_input->setEditText("Europe/London");
    // Blanks count as a missing name. The zone is valid this time, so the click gets as far as the
    // second check.
    w.city_ar_input->setText("   ");
    w.add_city_button->click();
    // One warning per click, in this order. Had the checks been gathered, the first click would
    // have reported the names as well.
    EXPECT_EQ(dialogs->warnings, (QStringList{zone_error, w.t("bilingual_city_required")}));
    EXPECT_EQ(document(), before);

    // Out-of-range coordinates cannot be typed in.
    w.latitude_input->clear();
    // Typed key by key, because setValue() would clamp the number without a word and say nothing
    // about what a user can enter.
    QTest::keyClicks(w.latitude_input, "91");
    w.longitude_input->clear();
    QTest::keyClicks(w.longitude_input, "181");
    EXPECT_LE(w.latitude_input->value(), 90);
    EXPECT_LE(w.longitude_input->value(), 180);

    // Surrounding blanks in the zone are dropped before the check, and those around the English
    // name before storing. The input fields themselves are left alone.
    w.timezone_input->setEditText("  Europe/London ");
    w.city_ar_input->setText(QString::fromUtf8("قرية"));
    w.city_en_input->setText(" Village ");
    w.country_ar_input->setText(QString::fromUtf8("بلد"));
    w.country_en_input->setText("Land");
    w.latitude_input->setValue(51.5);
    w.longitude_input->setValue(-0.12);
    w.add_city_button->click();
    w.add_city_button->click();  // the same city twice is two entries
    const AppSettings stored = stored_settings();
    ASSERT_EQ(stored.custom_cities.size(), 2u);
    EXPECT_EQ(stored.custom_cities[0].name_en, "Village");
    EXPECT_EQ(stored.custom_cities[0].timezone, "Europe/London");
    EXPECT_TRUE(stored.custom_cities[0].custom);
    // Adding a city must not move the prayer times; that takes the separate button for using a
    // city.
    EXPECT_EQ(stored.location, AppSettings{}.location);
    // The group of own cities comes first in the country list once there is something in it.
    EXPECT_EQ(w.country_choice_combo->itemData(0).toString(), "__CUSTOM__");
    EXPECT_EQ(w.city_en_input->text(), " Village ");  // the form keeps what was typed
}

// One click has to reach the document, the scheduler's day, the zone of its clock and the header.
// A second window then shows that the document alone is enough to bring the city back.
TEST_F(SettingsHandlersTest, UsingACityMovesTheDayTheDashboardAndTheNextStart) {
    const Location city{QString::fromUtf8("قرية"), "Village", QString::fromUtf8("بلد"), "Land", 51.5, -0.12,
                        "Europe/London", 0.0, true};
    MainWindow& w = start([&](AppSettings& s) {
        s.language = "en";
        s.custom_cities = {city};
    });
    // Picking the group fills the second combo with its cities. With a single entry there, the
    // button below has just one city it can use.
    w.country_choice_combo->setCurrentIndex(w.country_choice_combo->findData("__CUSTOM__"));
    ASSERT_EQ(w.city_choice_combo->count(), 1);
    w.use_city_button->click();
    EXPECT_EQ(dialogs->warnings, QStringList{});
    EXPECT_EQ(stored_settings().location, city);
    EXPECT_EQ(w.scheduler->today->location, city);
    EXPECT_EQ(w.scheduler->now().zone().id(), "Europe/London");
    EXPECT_EQ(w.header_city->text(), "Village, Land");
    EXPECT_EQ(w.country_choice_combo->currentData().toString(), "__CUSTOM__");

    // The first window has to be gone before the next reads the document. The reference w and the
    // dialogs pointer die with it and must not be used from here on.
    window.reset();
    MainWindow& again = open(nullptr, clock);  // the document as the handler left it
    EXPECT_EQ(again.settings.location, city);
    EXPECT_EQ(again.scheduler->today->location, city);
}

// Covers the two ways that a change of city can fail, the calculation and the write. In both, the
// scheduler has to stay on the old city.
TEST_F(SettingsHandlersTest, ACityTheCalculatorRefusesOrThatCannotBeSavedChangesNothing) {
    const Location beyond{"x", "Beyond", "y", "Nowhere", 60.0, 10.0, "UTC", 0.0, true};
    MainWindow& w = start([&](AppSettings& s) { s.custom_cities = {beyond}; });
    w.settings.custom_cities[0].latitude = 91.0;  // as a hand-edited document may hold it
    w._refresh_cities();
    // Refilling the combos can move the selection, so the group is picked again after each
    // refresh.
    w.country_choice_combo->setCurrentIndex(w.country_choice_combo->findData("__CUSTOM__"));
    const Location before = w.settings.location;
    w.use_city_button->click();
    ASSERT_EQ(dialogs->warnings.size(), 1);
    // The calculator's own message is passed on to the user as it is.
    EXPECT_EQ(dialogs->warnings[0], "Latitude must be between -90 and 90");
    EXPECT_EQ(w.settings.location, before);
    EXPECT_EQ(stored_settings().location, before);

    // A write that fails leaves the day's times on the old city.
    w.settings.custom_cities[0].latitude = 60.0;
    w._refresh_cities();
    w.country_choice_combo->setCurrentIndex(w.country_choice_combo->findData("__CUSTOM__"));
    // The earlier refusal left a warning behind, so the failed write is counted as one more.
    const std::size_t shown = dialogs->warnings.size();
    break_the_store();
    w.use_city_button->click();
    EXPECT_EQ(dialogs->warnings.size(), shown + 1);
    EXPECT_EQ(w.scheduler->today->location.name_en, before.name_en);
}

// ---- Power schedule and the hourly chime ---------------------------------------------------

class PowerScheduleTest : public SettingsHandlersTest {
protected:
    // Opens the window by hand instead of through start(), because the fake programs have to be in
    // place before it is constructed. The two status values are the exit codes of the fakes, so a
    // nonzero one plays a command that fails.
    MainWindow& start_power(const std::function<void(AppSettings&)>& change, int systemctl_status = 0,
                            int systemd_run_status = 0) {
        AppSettings stored;
        change(stored);
        // Saved before the window is constructed, so a pending schedule is found at start just as
        // after a restart.
        SettingsStore(settings_path()).save(stored);
        WindowLayers layers = computer.layers();
        layers.programs = SystemPrograms{fakes.make("shutdown"), fakes.make("systemctl", systemctl_status),
                                         fakes.make("systemd-run", systemd_run_status), fakes.make("pactl")};
        window = std::make_unique<MainWindow>(nullptr, clock, layers);
        window->complete_start();
        auto scripted = std::make_unique<HandlerDialogs>();
        dialogs = scripted.get();
        window->dialogs = std::move(scripted);
        // Drops calls made while the window started, so calls() afterwards shows just what the
        // test itself set off.
        fakes.clear();
        return *window;
    }
    // Puts a schedule in place without the controls. The target is taken as text and not checked,
    // which lets a test store a past or unreadable one.
    static void pending(AppSettings& s, const char* action, const QString& target) {
        s.power_automation.action = action;
        s.power_automation.target_iso = target;
        s.power_automation.enabled = true;
    }

    test_support::FakePrograms fakes;
};

// Goes through a refused input, a declined confirmation and an accepted one, and expects the
// document to change at the last of them.
TEST_F(PowerScheduleTest, ASchedulingIsConfirmedAndStoredForTheNextClockTime) {
    // The computer's zone is UTC: 10:00:00 now.
    MainWindow& w = start_power([](AppSettings& s) { s.language = "en"; });
    w.power_schedule_mode_combo->setCurrentIndex(w.power_schedule_mode_combo->findData("countdown"));
    w.power_countdown_hours_spin->setValue(0);
    w.power_countdown_minutes_spin->setValue(0);
    const QByteArray before = document();
    // A duration of zero is turned down with an information box, which is recorded in asked and
    // not in warnings.
    w.power_schedule_button->click();
    EXPECT_EQ(dialogs->asked, (QStringList{"Computer power and wake scheduler: Choose a duration of at least one minute."}));
    dialogs->answer = false;
    w.power_schedule_mode_combo->setCurrentIndex(w.power_schedule_mode_combo->findData("clock"));
    w.power_fixed_time_edit->setTime(QTime(10, 0));
    w.power_schedule_button->click();
    // Covers both attempts so far: neither the refused duration nor the declined question may
    // leave a trace.
    EXPECT_EQ(document(), before);
    EXPECT_TRUE(dialogs->asked.last().contains("2026-12-17 10:00")) << qPrintable(dialogs->asked.last());  // the minute now: tomorrow

    dialogs->answer = true;
    w.power_action_combo->setCurrentIndex(w.power_action_combo->findData("hibernate"));
    w.power_fixed_time_edit->setTime(QTime(23, 0));
    w.power_schedule_button->click();
    const PowerAutomationConfig stored = stored_settings().power_automation;
    EXPECT_EQ(stored.action, "hibernate");
    // 23:00 is still ahead at 10:00, so the target is the same day. It is stored with its UTC
    // offset, which keeps the instant fixed.
    EXPECT_EQ(stored.target_iso, "2026-12-16T23:00:00+00:00");
    EXPECT_TRUE(stored.enabled);
    EXPECT_EQ(stored.fixed_time, "23:00");
    EXPECT_TRUE(fakes.calls().isEmpty());  // carried out by the program itself when due
    EXPECT_EQ(w.power_status_label->property("powerState").toString(), "scheduled");
    EXPECT_EQ(w.statusBar()->currentMessage(), "The power schedule was saved and enabled.");
}

TEST_F(PowerScheduleTest, AWakeIsRegisteredFirstAndAReplacedWakeIsRemoved) {
    // The failing systemd-run stands for a wake timer that cannot be registered.
    MainWindow& w = start_power([](AppSettings&) {}, 0, 1);
    w.power_action_combo->setCurrentIndex(w.power_action_combo->findData("wake"));
    const QByteArray before = document();
    w.power_schedule_button->click();
    EXPECT_EQ(dialogs->warnings.size(), 1);  // the timer could not be registered
    // Registration comes before the save. Stored first, the document would promise a wake that
    // nothing carries out.
    EXPECT_EQ(document(), before);

    window.reset();
    MainWindow& again = start_power([](AppSettings& s) { pending(s, "wake", "2026-12-17T06:00:00+00:00"); });
    again.power_action_combo->setCurrentIndex(again.power_action_combo->findData("sleep"));
    again.power_schedule_button->click();
    const QStringList calls = fakes.calls();
    // The single call takes back the old wake timer. The new sleep needs no command now, since the
    // program runs it when it is due.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].startsWith("systemctl [--no-ask-password] [stop]")) << qPrintable(calls[0]);
    EXPECT_EQ(stored_settings().power_automation.action, "sleep");
}

// systemctl fails here, so the removal of the wake timer does not succeed, yet the schedule must
// still be switched off.
TEST_F(PowerScheduleTest, CancellingTriesBothRemovalsAndReportsAWakeThatStays) {
    MainWindow& w = start_power([](AppSettings& s) { pending(s, "wake", "2026-12-17T06:00:00+00:00"); }, 1);
    w.power_cancel_button->click();
    const QStringList calls = fakes.calls();
    // Both removals are tried whatever was pending, and a failure of one does not keep the other
    // from running.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0], "shutdown [-c]");
    EXPECT_EQ(dialogs->warnings.size(), 1);  // the wake timer would still wake the computer
    const PowerAutomationConfig stored = stored_settings().power_automation;
    EXPECT_FALSE(stored.enabled);
    EXPECT_EQ(stored.target_iso, "");
    // The action is kept, so the page can go on showing the last choice; what ends the schedule is
    // the cleared flag and target.
    EXPECT_EQ(stored.action, "wake");
    EXPECT_EQ(w.power_status_label->property("powerState").toString(), "none");
}

TEST_F(PowerScheduleTest, TheTickRunsADueActionOnceWithinTenMinutes) {
    struct Case {
        const char* action;
        const char* target;
        const char* program;  // the call made, or none
    };
    // Now is 10:00:00 UTC.
    for (const Case& c : {Case{"sleep", "2026-12-16T09:50:00+00:00", "systemctl [--no-ask-password] [suspend]"},
                          Case{"sleep", "2026-12-16T09:49:59+00:00", nullptr},
                          Case{"wake", "2026-12-16T09:59:00+00:00", nullptr},
                          Case{"shutdown", "2026-12-16T13:00:00", nullptr},  // local, not yet due
                          Case{"sleep", "not a time", nullptr}}) {
        MainWindow& w = start_power([&](AppSettings& s) { pending(s, c.action, c.target); });
        // Ten minutes is inclusive: 09:50:00 is 600 seconds late and still runs, 09:49:59 is 601
        // and does not. A due wake calls no program, as the computer is plainly awake. A target
        // without an offset counts as local time, so 13:00 is still ahead in the UTC zone used
        // here.
        w._power_automation_tick();
        const QStringList calls = fakes.calls();
        EXPECT_EQ(calls, c.program ? QStringList{c.program} : QStringList{}) << c.target;
        // Of the five targets, just this one stays enabled. The others are switched off whether or
        // not a program ran, so a later tick cannot repeat or revive them.
        const bool future = QString(c.target).startsWith("2026-12-16T13");
        EXPECT_EQ(stored_settings().power_automation.enabled, future) << c.target;
        // Ends the old window before the next is built. Assigning over it would construct the new
        // one first, and two would share the document for a moment.
        window.reset();
    }
}

TEST_F(PowerScheduleTest, TheChimeSwitchAndVolumeAreStoredAtOnce) {
    MainWindow& w = start_power([](AppSettings&) {});
    w.hourly_chime_enabled_check->setChecked(true);
    w.hourly_chime_volume_slider->setValue(50);
    const AppSettings stored = stored_settings();
    EXPECT_TRUE(stored.hourly_chime.enabled);
    EXPECT_EQ(stored.hourly_chime.volume, 50);
    EXPECT_EQ(w.hourly_chime_volume_value->text(), "50%");
    // The slider's 50 percent reaches the player as a factor of 0.5, and the sound is played
    // during the test without waiting for the hour.
    EXPECT_TRUE(computer.sounds.contains("hourly-short.wav volume 0.5"));
}

}  // namespace
