/*
 * Drives a real main window through its saving, quitting, factory reset, pickers and settings
 * pages, and checks what reaches the disk, the journal and the screen. SettingsFinishTest is the
 * common ground: start() stores the wanted settings, opens a window on a clock set to a known
 * moment, then swaps the window's boxes for a recorder that the tests read. QuitTest,
 * FactoryResetTest and PickerTest add a slow sound system, the reset's files and a tiny city index
 * to it. A test makes its obstacle, such as a full disk or a folder in the way of the temporary
 * file, then acts. Where a save has to have ended first, settle_saves() comes before the checks.
 */
#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/audio/computer_audio.h"
#include "raravu_rarive/cities/world_cities.h"
#include "raravu_rarive/computer/command_engine.h"
#include "raravu_rarive/platform/autostart.h"
#include "raravu_rarive/process/watchdog.h"
#include "raravu_rarive/programme/broadcast_log.h"
#include "raravu_rarive/settings/translations.h"
#include "raravu_rarive/time/hijri.h"
#include "raravu_rarive/time/scheduler.h"
#include "support/small_file_system.h"
#include "support/wav_writer.h"
#include "support/window_fixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QThread>
#include <QThreadPool>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace raravu_rarive;
using test_support::read_file;

namespace {

// Used both for the wall times the tests write and for the clock's own zone, so no offset comes
// between an expected time and a shown one.
const QTimeZone FINISH_UTC = QTimeZone::utc();

// Answers the window's boxes as a test tells it and records what they said.
class FinishDialogs : public WindowDialogs {
public:
    // The entry is recorded before the callback runs, so a callback that looks at the record
    // already finds the box it was called for. Tests compare the joined form whole, for example
    // "warning|Error|Custom command is empty".
    void warning(QWidget*, const QString& title, const QString& text) override {
        shown << QStringLiteral("warning|") + title + QLatin1Char('|') + text;
        if (on_warning) on_warning();
    }
    // A box that would stay open beside the window is recorded under the same prefix as one that
    // waits, so warnings() counts both. Null goes back because no box was made, and with none on
    // the screen two failures give two entries instead of one box with a count.
    QMessageBox* open_warning(QWidget* parent, const QString& title, const QString& text) override {
        warning(parent, title, text);
        return nullptr;
    }
    // The callback runs while the caller is still inside its call, which is the moment the
    // operator would be looking at the box. The reset tests use this to read the journal or to let
    // a build end at exactly that point.
    void information(QWidget*, const QString& title, const QString& text) override {
        shown << QStringLiteral("information|") + title + QLatin1Char('|') + text;
        if (on_information) on_information();
    }
    // The prefix keeps apart a question asked as a warning and a plain one, so a test also proves
    // which kind was chosen. The answer is yes unless the test sets it otherwise.
    bool ask(QWidget*, const QString& title, const QString& text, bool warning) override {
        shown << QString(warning ? "ask-warning|" : "ask|") + title + QLatin1Char('|') + text;
        return answer;
    }
    // The pattern is anchored at the start, so a question recorded as "ask-warning|..." is not
    // counted as a warning.
    QStringList warnings() const { return shown.filter(QRegularExpression("^warning\\|")); }

    bool answer = true;
    QStringList shown;
    std::function<void()> on_warning;
    std::function<void()> on_information;
};

// The fixture's members are built before the test body runs, so the configuration folder and the
// clock are in place before a window opens and can read them.
class SettingsFinishTest : public test_support::WindowTest {
protected:
    // Wednesday 18 March 2026, 10:00 on a computer that keeps UTC.
    SettingsFinishTest() : clock(DateTime::from_wall(QDate(2026, 3, 18), QTime(10, 0), FINISH_UTC), FINISH_UTC) {}

    // May be called more than once in a test. Each call opens a window on freshly prepared
    // settings and points dialogs to that window's recorder, so the record begins empty again.
    MainWindow& start(const std::function<void(AppSettings&)>& change = [](AppSettings&) {}) {
        MainWindow& w = open_with(
            [&](AppSettings& s) {
                s.language = "en";
                // Applied after the language, so a test can override English, as the one that
                // loops over three languages does.
                change(s);
            },
            clock);
        auto scripted = std::make_unique<FinishDialogs>();
        // The raw pointer is taken before ownership moves to the window. It stays good only as
        // long as the window keeps this recorder.
        dialogs = scripted.get();
        w.dialogs = std::move(scripted);
        return w;
    }
    QString status() const { return window->statusBar()->currentMessage(); }
    // Expected texts come from the same table the window reads, so a reworded translation does not
    // break the tests that use this.
    QString en(const char* key, const QVariantMap& values = {}) const { return raravu_rarive::tr("en", key, values); }

    // The start-with-the-session entry lives in this test's own configuration folder.
    test_support::TemporaryFolderVariable config{"XDG_CONFIG_HOME"};
    ManualClock clock;
    FinishDialogs* dialogs = nullptr;
};

// ---- Saving, errors and quitting -----------------------------------------------------------

TEST_F(SettingsFinishTest, FullOrReadOnlyDiskShowsTheSystemsMessageAndKeepsTheChangeForLater) {
    // The disk is a real file system of 64 KiB, so the errors come from the system itself. Where
    // mounting is refused, the returned text is not empty and the test is skipped, not failed.
    test_support::SmallFileSystem disk;
    if (const QString refused = disk.mount("size=64k"); !refused.isEmpty())
        GTEST_SKIP() << "cannot mount a small file system here: " << refused.toStdString();
    const QString path = disk.filePath("settings.json");
    {
        AppSettings stored;
        stored.language = "en";
        SettingsStore(path).save(stored);
    }
    // The store has to lie on the small disk, so the window is opened directly and the recorder
    // put in by hand, as start() would do it.
    MainWindow& w = open(std::make_unique<SettingsStore>(path), clock);
    auto scripted = std::make_unique<FinishDialogs>();
    dialogs = scripted.get();
    w.dialogs = std::move(scripted);
    // The reference for both failures below: a save that fails has to leave these bytes exactly as
    // they are.
    const QByteArray before = read_file(path);

    // Full: a document larger than the disk.
    for (int i = 0; i < 4000; ++i) w.settings.rejected_audio_files << QStringLiteral("/audio/rejected-%1.mp3").arg(i);
    // The paths alone come to 94,890 characters, 4000 times 20 fixed ones and 14,890 digits,
    // against the 65,536 bytes of the disk. The write therefore has to run out of room part of the
    // way through.
    w._autosave();
    settle_saves();
    ASSERT_EQ(dialogs->warnings().size(), 1);
    EXPECT_TRUE(dialogs->warnings()[0].startsWith("warning|Error|")) << dialogs->warnings()[0].toStdString();
    // The expected words are taken from the system at run time, so the check does not depend on
    // the language the computer speaks.
    EXPECT_TRUE(dialogs->warnings()[0].contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << dialogs->warnings()[0].toStdString();
    EXPECT_EQ(read_file(path), before);

    // Read-only: the same box, and the change is still written once the disk takes it.
    w.settings.rejected_audio_files.clear();
    // The document is small again by now, so the next failure can come only from the read-only
    // disk. The flag is set to true here and the click below turns it back to false.
    w.settings.sidebar_collapsed = true;
    if (const QString refused = disk.make_read_only(); !refused.isEmpty())
        GTEST_SKIP() << "cannot make the file system read-only: " << refused.toStdString();
    w.sidebar_toggle_button->click();  // a handler's own save
    settle_saves();
    ASSERT_EQ(dialogs->warnings().size(), 2);
    EXPECT_TRUE(dialogs->warnings()[1].contains(QString::fromLocal8Bit(std::strerror(EROFS))));
    EXPECT_EQ(read_file(path), before);
    // An empty text means success here, as with the mount.
    ASSERT_TRUE(disk.make_writable().isEmpty());
    w._autosave();
    settle_saves();
    EXPECT_EQ(dialogs->warnings().size(), 2);
    EXPECT_FALSE(SettingsStore(path).load().sidebar_collapsed);  // toggled twice: back open
    // Compares the whole document, so the emptied list of files counts too, not just the flag of
    // the side bar.
    EXPECT_EQ(SettingsStore(path).load(), w.settings);
}

TEST_F(SettingsFinishTest, RepeatedSaveFailuresShowOneBoxThatCountsTheOthers) {
    // The real boxes that stay open beside the window; a box that would wait is only recorded.
    class OperatorBoxes : public WindowDialogs {
    public:
        // Only the waiting kind is replaced. open_warning stays the base class's own, so real
        // message boxes appear as children of the window, where the test can find, read and close
        // them.
        void warning(QWidget*, const QString&, const QString& text) override { waiting << text; }
        QStringList waiting;
    };
    MainWindow& w = start();
    auto boxes = std::make_unique<OperatorBoxes>();
    // The reference is taken before the move and stays good after it, because moving the pointer
    // leaves the object where it is.
    const OperatorBoxes& operator_boxes = *boxes;
    w.dialogs = std::move(boxes);
    // A folder where the temporary file goes: every save from now on fails.
    ASSERT_TRUE(QDir().mkpath(w.store->temporary_path()));
    const auto open_boxes = [&w] {
        QList<QMessageBox*> open;
        for (QMessageBox* box : w.findChildren<QMessageBox*>()) {
            // A closed box can still be a child of the window until it is destroyed, so only the
            // visible ones are counted.
            if (box->isVisible()) open << box;
        }
        return open;
    };
    // Each save is settled before the next is asked for, so three calls give three separate
    // failures.
    const auto save = [&](int times) {
        for (int i = 0; i < times; ++i) {
            w._autosave();
            settle_saves();
        }
    };
    save(3);
    EXPECT_EQ(operator_boxes.waiting, QStringList());  // nothing holds the broadcast up
    ASSERT_EQ(open_boxes().size(), 1);
    QMessageBox* box = open_boxes()[0];
    EXPECT_EQ(box->windowTitle(), "Error");
    EXPECT_TRUE(box->text().startsWith("Cannot write")) << box->text().toStdString();
    // The first of the three failures opens the box and the other two are added to its text, so
    // the count is 3 - 1 = 2. An empty line separates it from the message.
    EXPECT_TRUE(box->text().endsWith("\n\n" + en("saves_failed_while_open", {{"count", 2}}))) << box->text().toStdString();
    // The status line says it as long as the saves fail, naming the folder.
    const auto* problem = w.findChild<QLabel*>("save_problem_label");
    ASSERT_NE(problem, nullptr);
    EXPECT_FALSE(problem->isHidden());
    EXPECT_TRUE(problem->text().contains(QFileInfo(w.store->path()).absolutePath())) << problem->text().toStdString();

    // Once it is closed, the next failure has a box of its own, with nothing counted yet.
    box->button(QMessageBox::Ok)->click();
    save(1);
    ASSERT_EQ(open_boxes().size(), 1);
    EXPECT_TRUE(open_boxes()[0]->text().startsWith("Cannot write"));
    // The empty line comes only with a count, so its absence shows that the count started again
    // with the new box.
    EXPECT_FALSE(open_boxes()[0]->text().contains("\n\n")) << open_boxes()[0]->text().toStdString();

    // A save that writes again takes the warning off the status line.
    ASSERT_TRUE(QDir().rmdir(w.store->temporary_path()));
    // With the folder gone the same save goes through, and a single success is enough to hide the
    // label.
    save(1);
    EXPECT_TRUE(problem->isHidden());
    EXPECT_EQ(stored_settings(), w.settings);
}

TEST_F(SettingsFinishTest, AStartInAFolderThatTakesNoFileSaysSoOnceTheStoreHasTriedIt) {
    AppSettings stored;
    stored.language = "en";
    // The document is written before the obstacle is made, since no store could write it
    // afterwards. The window then starts from readable settings in a folder that takes no save.
    SettingsStore(settings_path()).save(stored);
    // A folder where the temporary file goes: no save can write.
    ASSERT_TRUE(QDir().mkpath(SettingsStore(settings_path()).temporary_path()));
    MainWindow& w = open(nullptr, clock);
    // The test asks for no save of its own: the label has to come from what the window tries while
    // it starts.
    settle_saves();
    const auto* problem = w.findChild<QLabel*>("save_problem_label");
    ASSERT_NE(problem, nullptr);
    EXPECT_FALSE(problem->isHidden());
    EXPECT_TRUE(problem->text().contains(QFileInfo(w.store->path()).absolutePath())) << problem->text().toStdString();
}

TEST_F(SettingsFinishTest, QuitWithAFailingSaveShowsOneBoxAndStillEnds) {
    MainWindow& w = start();
    w.tray->setVisible(true);
    w.show();
    // A folder where the temporary file goes: every save from now on fails.
    ASSERT_TRUE(QDir().mkpath(w.store->temporary_path()));
    // A timer of zero fires once the loop below runs, so the quit's exit meets a running loop and
    // gives exec() its code.
    QTimer::singleShot(0, &w, [&w] { w.tray_quit_action->trigger(); });
    QTimer guard;
    // A quit that never ends the loop would hang the whole run. After five seconds the guard ends
    // it with 99, which the check for 0 then reports as a failure.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(w.isVisible());
    // One save for the quit, so one box; the close that follows does not write again.
    EXPECT_EQ(dialogs->warnings().size(), 1) << dialogs->shown.join('\n').toStdString();
    EXPECT_EQ(journal_events(), QStringList{"application-exit"});
}

TEST_F(SettingsFinishTest, CustomCommandIsHandedOnAsTypedAndItsFailuresShown) {
    MainWindow& w = start();
    // An empty line and one of blanks are refused with the same words, so the text is judged
    // without the blanks around it.
    for (const QString& typed : {QString(), QStringLiteral("   ")}) {
        dialogs->shown.clear();
        w.custom_command_input->setText(typed);
        w.run_command_button->click();
        EXPECT_EQ(dialogs->shown, QStringList{"warning|Error|Custom command is empty"}) << typed.toStdString();
    }
    dialogs->shown.clear();
    w.custom_command_input->setText("  /nonexistent/dazaro-test/program --flag  ");
    w.run_command_button->click();
    ASSERT_EQ(dialogs->warnings().size(), 1);
    // Any other error text shows that the command got past the check for an empty line and that
    // the failure to run it was passed on to the operator.
    EXPECT_NE(dialogs->warnings()[0], "warning|Error|Custom command is empty");
}

// ---- Quitting while the station works ------------------------------------------------------

// Holds every master-volume change for a while, as a sound server that answers slowly.
class SlowAudioSystem : public FakeAudioSystem {
public:
    void set_master_volume(const QString& device, double level) override {
        // Raised before the pause, so a test can tell that a change is under way while its level
        // has not yet reached the fake.
        entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        FakeAudioSystem::set_master_volume(device, level);
    }
    // Atomic because the thread that carries out the volume change writes it while the test's
    // thread polls it.
    std::atomic<bool> entered = false;
};

// Adds a slow sound system with one playing stream to the fixture. Each test starts some work,
// quits in the middle of it and checks that the stream is audible again and the settings document
// whole.
class QuitTest : public SettingsFinishTest {
protected:
    QuitTest() {
        slow->add_device("speakers", 1.0);
        slow->set_default("speakers");
        slow->add_stream("speakers", AudioStream{"player-7", 4242, false});
        // Done in the constructor, so the slow system is in place before start() opens a window
        // that takes its audio from the computer.
        computer.audio = slow;
    }

    // Runs the tray's quit in a running event loop and the window's teardown after it; the
    // milliseconds the whole took.
    qint64 quit_and_tear_down(MainWindow& w) {
        // The measured time covers both the event loop and the destruction of the window, since
        // background work can hold up either one.
        QElapsedTimer took;
        took.start();
        QTimer::singleShot(0, &w, [&w] { w.tray_quit_action->trigger(); });
        QTimer guard;
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(10000);
        EXPECT_EQ(QApplication::exec(), 0);
        // Read before the window is destroyed, so the later checks speak of what the quit itself
        // journalled.
        journal_at_exit = journal_events();
        // The caller's reference to the window is dead after this. What follows may look only at
        // the files, the fake sound system and journal_at_exit.
        window.reset();
        return took.elapsed();
    }
    // Lets the studio tick hand the worker its commands and take its results.
    void isolate(MainWindow& w) {
        w._computer_audio->request("isolate", true);
        // Waits at most 200 times 5 ms, one second, without an event loop, so the muting has to be
        // done on another thread. A failed assertion here leaves only this helper and not the test
        // that called it.
        for (int i = 0; i < 200 && !slow->muted("player-7"); ++i) QThread::msleep(5);
        ASSERT_TRUE(slow->muted("player-7"));
    }
    // To be called after the window is gone and journal_at_exit is filled. It reads the document
    // as text first, so a half-written one fails as broken JSON before it is read as settings.
    void expect_whole_and_restored() {
        const QByteArray text = read_file(settings_path());
        ASSERT_FALSE(text.isEmpty());
        EXPECT_TRUE(Json::accept(text.toStdString()));
        EXPECT_EQ(stored_settings().language, "en");
        EXPECT_FALSE(slow->muted("player-7"));
        // Exactly one: a quit followed by the window's teardown must not journal the end twice.
        EXPECT_EQ(journal_at_exit.count("application-exit"), 1);
    }

    // Shared with the computer's fake, so it outlives the window and can still be asked about the
    // stream after the teardown. Member initialisers run before the constructor's body, which
    // already uses it.
    std::shared_ptr<SlowAudioSystem> slow = std::make_shared<SlowAudioSystem>();
    QStringList journal_at_exit;
};

TEST_F(QuitTest, DuringAnAdhanEndsInTimeWithTheDocumentWholeAndStreamsRestored) {
    MainWindow& w = start();
    isolate(w);
    w._begin_adhan("dhuhr");
    // Makes sure that there is something to interrupt. Without it a refused Adhan would let the
    // test pass on an idle window.
    ASSERT_TRUE(w.adhan_coordinator->is_active());
    const qint64 took = quit_and_tear_down(w);
    // Tighter than the ten-second guard inside the helper, so a quit that ends by itself but
    // slowly still fails.
    EXPECT_LT(took, 5000);
    expect_whole_and_restored();
}

TEST_F(QuitTest, DuringAGenerationEndsInTimeAndAppliesNoResult) {
    const QString content = folder.filePath("content");
    QDir().mkpath(content);
    for (int i = 0; i < 60; ++i)
        test_support::write_wav(content + QStringLiteral("/track-%1.wav").arg(i), std::vector<qint16>(600, 0), 10, 1);
    MainWindow& w = start([&](AppSettings& s) {
        s.daily_broadcast.enabled = true;
        s.daily_broadcast.refresh_mode = "clock";
        // The clock stands at 10:00, before this time, and the start begins a build all the same,
        // as the assertion below confirms.
        s.daily_broadcast.refresh_time = "23:00";
        s.daily_broadcast.content_folders = {content};
    });
    // Quit before the build's result can reach the window; the teardown meets the build still
    // running or just ended, never applied.
    ASSERT_TRUE(w._generation_in_progress);
    QElapsedTimer took;
    took.start();
    // Triggered straight from the test, with no event loop around it, so a result that the build
    // posts to the window is not delivered before the window is destroyed.
    w.tray_quit_action->trigger();
    journal_at_exit = journal_events();
    window.reset();
    EXPECT_LT(took.elapsed(), 20000);  // the quit does not hang on the build
    expect_whole_and_restored();
    // The stored day of the last build is still empty and no rundown is journalled: two separate
    // signs that the result was dropped.
    EXPECT_TRUE(stored_settings().daily_broadcast.last_generated_on.isEmpty());
    EXPECT_FALSE(journal_at_exit.contains("rundown-generated"));
}

TEST_F(QuitTest, DuringASystemAudioCommandEndsInTimeAndStreamsRestored) {
    MainWindow& w = start();
    isolate(w);
    w._computer_audio->request("volume", 30.0);
    // The quit has to meet the command while it is being carried out. The poll lasts at most a
    // second, and the change itself then holds its thread for 1.5 seconds, well within the limit
    // of five.
    for (int i = 0; i < 200 && !slow->entered; ++i) QThread::msleep(5);
    ASSERT_TRUE(slow->entered);
    const qint64 took = quit_and_tear_down(w);
    EXPECT_LT(took, 5000);
    expect_whole_and_restored();
}

// ---- Factory reset -------------------------------------------------------------------------

class FactoryResetTest : public SettingsFinishTest {
public:
    // These helpers are public because the table of failures below reaches them through a
    // FactoryResetTest reference. From a test's derived class, protected access would not allow
    // that.
    QString archive_folder() const { return data_directory() + "/factory-reset-backups"; }
    // A folder that does not exist lists as empty, so this also serves before the first reset has
    // made it.
    QStringList archives() const { return QDir(archive_folder()).entryList(QDir::Files); }
    QString autostart_entry() const { return config.filePath("autostart/" + AUTOSTART_FILE_NAME); }
    // The exact bytes a reset must leave, made with the program's own writer, so the comparison
    // covers the layout as well as the values.
    QByteArray defaults() const { return QByteArray::fromStdString(settings_document_text(AppSettings().to_dict())); }
    // The reset as the program runs it, from its event loop, with the code of the exit that ends
    // the loop. Run outside a loop, its exit would end every loop that a later test starts (a
    // dialog's, the application's) as soon as it starts.
    static int reset_from_the_event_loop(MainWindow& w) {
        QTimer::singleShot(0, &w, [&w] { w._factory_reset(); });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        // Longer than the other guards, because one test waits up to ten seconds for a build while
        // the completion box is open.
        guard.start(30000);
        return QApplication::exec();
    }
};

TEST_F(FactoryResetTest, DeclinedChangesNothing) {
    MainWindow& w = start([](AppSettings& s) { s.theme = "violet"; });
    QDir().mkpath(config.filePath("autostart"));
    ASSERT_TRUE(test_support::write_file(autostart_entry(), "[Desktop Entry]\n"));
    const QByteArray before = read_file(settings_path());
    dialogs->answer = false;
    // Called without an event loop, which is enough here: a declined reset goes back to its caller
    // and asks for no exit.
    w._factory_reset();
    EXPECT_EQ(dialogs->shown, QStringList{"ask-warning|Factory reset|" + en("factory_reset_confirmation")});
    EXPECT_EQ(read_file(settings_path()), before);
    EXPECT_TRUE(QFileInfo::exists(autostart_entry()));
    EXPECT_TRUE(archives().isEmpty());
    EXPECT_FALSE(journal_events().contains("factory-reset"));
    EXPECT_FALSE(w._quitting);
    EXPECT_TRUE(computer.copies.empty());
}

TEST_F(FactoryResetTest, ArchivesResetsJournalsStartsANewCopyAndEndsWith23) {
    MainWindow& w = start([](AppSettings& s) { s.theme = "violet"; });
    QDir().mkpath(config.filePath("autostart"));
    ASSERT_TRUE(test_support::write_file(autostart_entry(), "[Desktop Entry]\n"));
    const QByteArray before = read_file(settings_path());
    // The journal holds the reset before the operator is told.
    QStringList journal_at_information;
    // Takes the journal at the moment of the completion box. Reading it after the loop could not
    // tell whether the record or the box came first.
    dialogs->on_information = [&] { journal_at_information = journal_events(); };

    QTimer::singleShot(0, &w, [&w] { w._factory_reset(); });
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(5000);
    EXPECT_EQ(QApplication::exec(), FACTORY_RESET_EXIT_CODE);

    EXPECT_EQ(dialogs->shown, (QStringList{"ask-warning|Factory reset|" + en("factory_reset_confirmation"),
                                           "information|Factory reset|" + en("factory_reset_completed")}));
    EXPECT_FALSE(QFileInfo::exists(autostart_entry()));
    ASSERT_EQ(archives().size(), 1);
    // The name carries eight digits, six and six more, so two resets close together still get
    // names of their own.
    EXPECT_TRUE(QRegularExpression("^settings-before-reset-\\d{8}-\\d{6}-\\d{6}\\.json$").match(archives()[0]).hasMatch());
    // The archive has to be a copy byte for byte of the old document, not the settings written out
    // afresh.
    EXPECT_EQ(read_file(archive_folder() + "/" + archives()[0]), before);
    EXPECT_EQ(read_file(settings_path()), defaults());
    EXPECT_EQ(journal_at_information, QStringList{"factory-reset"});
    const std::vector<Json> records = journal();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(test_support::keys_of(records[0]), (std::vector<std::string>{"at", "event", "archived_settings"}));
    EXPECT_EQ(QString::fromStdString(records[0]["archived_settings"]), archive_folder() + "/" + archives()[0]);
    EXPECT_TRUE(w._quitting);
    // Not supervised: a new copy of the program, with this process's arguments.
    ASSERT_EQ(computer.copies.size(), 1);
    // The first argument is the program itself. It is left out here and compared below as a
    // canonical path, since the same file may be spelled in different ways.
    EXPECT_EQ(computer.copies[0].mid(1), QCoreApplication::arguments().mid(1));
    EXPECT_EQ(QFileInfo(computer.copies[0][0]).canonicalFilePath(),
              QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());

    // Whatever still runs until the process ends writes nothing: not a handler's save, not a
    // direct save, not the close of the window.
    w.settings.theme = "blue";
    w._autosave();
    w.store->save(w.settings);
    w.show();
    w.close();
    EXPECT_EQ(read_file(settings_path()), defaults());
    EXPECT_EQ(SettingsStore(settings_path()).load(), AppSettings());
}

TEST_F(FactoryResetTest, WithoutADocumentNothingIsArchived) {
    MainWindow& w = start();
    // Removed after the window has opened, so the reset finds nothing to copy. It still writes the
    // defaults and journals an empty path for the archive.
    QFile::remove(settings_path());
    EXPECT_EQ(reset_from_the_event_loop(w), FACTORY_RESET_EXIT_CODE);
    EXPECT_TRUE(archives().isEmpty());
    EXPECT_EQ(read_file(settings_path()), defaults());
    const std::vector<Json> records = journal();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0]["archived_settings"], "");
}

TEST_F(FactoryResetTest, FailuresShowTheSystemsMessageAndTheProgramGoesOn) {
    // Each row puts a different obstacle in the way of the reset: one stops the removal of the
    // autostart entry, the other the copy of the settings.
    const struct {
        const char* name;
        std::function<void(FactoryResetTest&)> break_it;
    } cases[] = {
        // The entry is a non-empty folder: it cannot be removed.
        {"autostart", [](FactoryResetTest& t) { QDir().mkpath(t.autostart_entry() + "/inside"); }},
        // The archive folder is a file: the copy cannot be made.
        {"settings", [](FactoryResetTest& t) { test_support::write_file(t.archive_folder(), "x"); }},
    };
    for (const auto& c : cases) {
        MainWindow& w = start([](AppSettings& s) { s.theme = "violet"; });
        c.break_it(*this);
        // No event loop is needed, as a reset that fails returns without asking for an exit.
        w._factory_reset();
        ASSERT_EQ(dialogs->warnings().size(), 1) << c.name;
        EXPECT_TRUE(dialogs->warnings()[0].startsWith("warning|Error|")) << c.name;
        EXPECT_FALSE(dialogs->shown.join('\n').contains("information|")) << c.name;
        EXPECT_FALSE(journal_events().contains("factory-reset")) << c.name;
        EXPECT_FALSE(w._quitting) << c.name;
        EXPECT_TRUE(computer.copies.empty()) << c.name;
        // A reset that breaks off has to leave the stored document as it was, with the theme the
        // test put there.
        EXPECT_EQ(stored_settings().theme, "violet") << c.name;
        // The program keeps saving as before.
        w.settings.theme = "blue";
        w._autosave();
        EXPECT_EQ(stored_settings().theme, "blue") << c.name;
        // Both obstacles are cleared in each round, so the first case leaves nothing that could
        // make the second one fail for the wrong reason.
        QDir(autostart_entry()).removeRecursively();
        QFile::remove(archive_folder());
    }
}

TEST_F(FactoryResetTest, WhileAGenerationRunsItsResultSavesNothing) {
    const QString content = folder.filePath("content");
    QDir().mkpath(content);
    for (int i = 0; i < 6; ++i)
        test_support::write_wav(content + QStringLiteral("/track-%1.wav").arg(i), std::vector<qint16>(600, 0), 10, 1);
    MainWindow& w = start([&](AppSettings& s) {
        s.daily_broadcast.enabled = true;
        s.daily_broadcast.refresh_mode = "clock";
        s.daily_broadcast.refresh_time = "23:00";
        s.daily_broadcast.content_folders = {content};
    });
    ASSERT_TRUE(w._generation_in_progress);
    // The build ends while the completion box is open.
    dialogs->on_information = [&w] {
        // Waiting for the pool ends the build, but its result is still an event for the window.
        // Handling the events delivers it while the reset is inside its box, the moment when a
        // save would spoil the fresh defaults.
        w.rundown_thread_pool->waitForDone(10000);
        QCoreApplication::processEvents();
    };
    EXPECT_EQ(reset_from_the_event_loop(w), FACTORY_RESET_EXIT_CODE);
    EXPECT_EQ(read_file(settings_path()), defaults());
    window.reset();
    // Checked a second time because the destruction of the window is one more moment at which
    // something could be written.
    EXPECT_EQ(read_file(settings_path()), defaults());
}

// ---- Pickers -------------------------------------------------------------------------------

CityRecord record(const char* name, const char* country, const char* admin, double latitude) {
    CityRecord city;
    city.countrycode.set_text(country);
    city.name.set_text(name);
    city.admin1code.set_text(admin);
    city.latitude.set(latitude);
    // The same longitude that at() uses by default, so in the tests with indexed cities the
    // latitude alone decides whether a location matches.
    city.longitude.set(10.0);
    city.timezone.set_text("Asia/Amman");
    return city;
}

// Replaces the world's cities by six records, so the expected rows of the three pickers can be
// written out in full.
class PickerTest : public SettingsFinishTest {
protected:
    // Aland has two regions, Bland one, Cland none of its own; Zland's code has no country row.
    MainWindow& pick(const std::function<void(AppSettings&)>& change) {
        MainWindow& w = start(change);
        std::vector<BilingualPlace> countries{{"AA", "Aland", "ألاند"}, {"BB", "Bland", "بلاند"}, {"CC", "Cland", "كلاند"}};
        std::vector<CityRecord> cities{record("Alpha", "AA", "01", 1.0), record("Beta", "AA", "02", 2.0),
                                       record("Gamma", "AA", "02", 3.0), record("Gamma Twin", "AA", "02", 3.00005),
                                       record("Delta", "BB", "01", 4.0), record("Omega", "ZZ", "01", 5.0)};
        // The index is swapped after the window has filled its pickers from its own one, so they
        // have to be refreshed before a test reads them.
        w.world_city_index = std::make_unique<WorldCityIndex>(countries, std::move(cities));
        w._refresh_cities();
        return w;
    }
    static QStringList data(const QComboBox* combo) {
        QStringList out;
        // A city's row carries a map and gives its English name. The data of a row without such a
        // map, for example a plain code, is returned as it stands.
        for (int i = 0; i < combo->count(); ++i) out << combo->itemData(i).toMap().value("name_en", combo->itemData(i)).toString();
        return out;
    }
};

// Starts from the default location, so the fields a test does not name keep ordinary values. A
// latitude that equals a record's, with the longitude left out, makes it that city.
Location at(double latitude, double longitude = 10.0, const QString& name = "Here") {
    Location location = AppSettings::default_location();
    location.name_en = name;
    location.latitude = latitude;
    location.longitude = longitude;
    return location;
}

}  // namespace

TEST_F(PickerTest, IndexedLocationSelectsItsCountryRegionAndLastMatchingCity) {
    // 3.00003 lies 0.00003 from Gamma and 0.00002 from Gamma Twin, so both match and the choice
    // between them is put to the test.
    MainWindow& w = pick([](AppSettings& s) { s.location = at(3.00003); });
    EXPECT_EQ(w.country_choice_combo->currentData(), "AA");
    EXPECT_EQ(w.region_choice_combo->currentData(), "02");
    EXPECT_EQ(data(w.city_choice_combo), (QStringList{"Beta", "Gamma", "Gamma Twin"}));
    // Both Gammas lie within 0.0001 degrees; the later row wins.
    EXPECT_EQ(w.city_choice_combo->currentIndex(), 2);
    EXPECT_EQ(w.city_choice_combo->itemText(1), QString("Gamma — ") + w.city_choice_combo->itemData(1).toMap()["name_ar"].toString());
    const std::optional<Location> chosen = MainWindow::_city_row_location(w.city_choice_combo->currentData());
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->name_en, "Gamma Twin");
    EXPECT_EQ(chosen->latitude, 3.00005);
    EXPECT_FALSE(chosen->custom);
    // A row without data gives no location, so callers have to look before they use the result.
    EXPECT_FALSE(MainWindow::_city_row_location(QVariant()));
}

TEST_F(PickerTest, LocationOutsideTheIndexShowsTheCustomCitiesInFoldedOrder) {
    MainWindow& w = pick([](AppSettings& s) {
        s.custom_cities = {at(40, 40, "Cairo"), at(41, 41, "beirut"), at(42, 42, "Amman")};
        for (Location& city : s.custom_cities) city.custom = true;
        // No record lies beyond latitude 5, so 41 cannot be found in the index and the custom row
        // has to be chosen.
        s.location = s.custom_cities[1];
    });
    EXPECT_EQ(w.country_choice_combo->itemData(0), "__CUSTOM__");
    EXPECT_EQ(w.country_choice_combo->itemText(0), QString::fromUtf8("Custom cities — المدن المخصصة"));
    EXPECT_EQ(w.country_choice_combo->currentIndex(), 0);
    ASSERT_EQ(w.region_choice_combo->count(), 1);
    EXPECT_EQ(w.region_choice_combo->itemText(0), QString::fromUtf8("Custom entries — الإدخالات المخصصة"));
    // By plain character codes "beirut" would come last, as capitals sort before small letters.
    // Folded, it stands between Amman and Cairo, so its index is 1.
    EXPECT_EQ(data(w.city_choice_combo), (QStringList{"Amman", "beirut", "Cairo"}));
    EXPECT_EQ(w.city_choice_combo->currentIndex(), 1);
    EXPECT_TRUE(MainWindow::_city_row_location(w.city_choice_combo->currentData())->custom);
    EXPECT_EQ(w.city_count_label->text(), en("world_city_count", {{"count", QString::number(w.world_city_index->count())}}));
}

TEST_F(PickerTest, CountriesWithoutRegionsOrRowsFallBackToTheFirstRows) {
    // Not indexed and no custom cities: the first rows all the way down.
    MainWindow& w = pick([](AppSettings& s) { s.location = at(60); });
    EXPECT_EQ(w.country_choice_combo->currentData(), "AA");
    EXPECT_EQ(w.region_choice_combo->currentData(), "01");
    EXPECT_EQ(data(w.city_choice_combo), QStringList{"Alpha"});
    // A city whose country has no row: the first country row, and its cascade.
    w.settings.location = at(5.0);
    w._refresh_cities();
    EXPECT_EQ(w.country_choice_combo->currentData(), "AA");
    EXPECT_EQ(w.city_choice_combo->currentIndex(), 0);
    // A country without cities of its own: empty region and city pickers, no current row.
    w.country_choice_combo->setCurrentIndex(w.country_choice_combo->findData("CC"));
    // Called directly, so the regions and cities are those of the country just selected, whether
    // or not the change of the index has filled them already.
    w._populate_regions();
    EXPECT_EQ(w.region_choice_combo->count(), 0);
    EXPECT_EQ(w.city_choice_combo->count(), 0);
    EXPECT_FALSE(MainWindow::_city_row_location(w.city_choice_combo->currentData()));
    // Exactly 0.0001 degrees away is not the location.
    w.settings.location = at(1.0001);
    w._refresh_cities();
    EXPECT_EQ(w.country_choice_combo->currentData(), "AA");
}

TEST_F(PickerTest, CountGroupsDigitsInEveryLanguage) {
    MainWindow& w = pick([](AppSettings&) {});
    std::vector<CityRecord> many;
    // The step of 0.001 degrees keeps the towns apart, and 1245 of them make the shortest kind of
    // number that needs a separator.
    for (int i = 0; i < 1245; ++i) many.push_back(record("Town", "AA", "01", 1.0 + i * 0.001));
    w.world_city_index = std::make_unique<WorldCityIndex>(std::vector<BilingualPlace>{{"AA", "Aland", "ألاند"}}, std::move(many));
    const QString count = QString::number(w.world_city_index->count());
    ASSERT_EQ(count.size(), 4);
    // Puts the separator after the first of four digits, so 1245 is expected as "1,245", with the
    // same comma in English and Arabic.
    const QString grouped = count.left(1) + "," + count.mid(1);
    for (const char* language : {"en", "ar"}) {
        w.settings.language = language;
        w._refresh_cities();
        EXPECT_EQ(w.city_count_label->text(), raravu_rarive::tr(language, "world_city_count", {{"count", grouped}})) << language;
    }
}

// ---- Automation commands and the power status ----------------------------------------------

TEST_F(SettingsFinishTest, AutomationAndPowerControlsLoadTheStoredValuesWithoutSaving) {
    MainWindow& w = start();
    EXPECT_EQ(w.before_action_combo->currentData(), "none");
    EXPECT_EQ(w.after_action_combo->currentData(), "none");
    EXPECT_EQ(w.after_delay_spin->value(), 0);
    EXPECT_EQ(w.power_action_combo->currentData(), "sleep");
    EXPECT_EQ(w.power_schedule_mode_combo->currentData(), "clock");
    EXPECT_EQ(w.power_fixed_time_edit->time(), QTime(23, 0));
    EXPECT_EQ(w.power_countdown_hours_spin->value(), 1);
    EXPECT_FALSE(w.hourly_chime_enabled_check->isChecked());
    EXPECT_EQ(w.hourly_chime_volume_slider->value(), 45);
    EXPECT_EQ(w.hourly_chime_volume_value->text(), "45%");
    EXPECT_EQ(w.power_status_label->text(), "No power action is scheduled.");
    EXPECT_EQ(w.power_status_label->property("powerState"), "none");

    // The inner window takes the place of the first, and the function hands back its stored bytes.
    // From here on the test goes through window and no longer through w.
    const QByteArray stored = [&] {
        MainWindow& v = start([](AppSettings& s) {
            // The stored rules go beyond what the page can show: a power action before the Adhan,
            // a delay over the limit and commands with blanks around them.
            s.automation = Json{{"before", {{"action", "shutdown"}, {"delay_seconds", 30}, {"command", " b "}}},
                                {"after", {{"action", "custom"}, {"delay_seconds", 5000}, {"command", "  run me  "}}}};
            s.power_automation.action = "wake";
            s.power_automation.schedule_mode = "countdown";
            s.power_automation.fixed_time = "25:99";
            s.power_automation.countdown_hours = 3;
            s.hourly_chime.volume = 70;
        });
        EXPECT_EQ(v.before_action_combo->currentData(), "none");  // the page offers no power action before
        EXPECT_EQ(v.before_command_input->text(), " b ");
        EXPECT_EQ(v.after_action_combo->currentData(), "custom");
        EXPECT_EQ(v.after_command_input->text(), "  run me  ");
        // The stored 5000 seconds are shown as 3600, the most the field takes.
        EXPECT_EQ(v.after_delay_spin->value(), 3600);
        EXPECT_EQ(v.power_action_combo->currentData(), "wake");
        // "25:99" is not a time of day, so the field falls back to 23:00.
        EXPECT_EQ(v.power_fixed_time_edit->time(), QTime(23, 0));
        EXPECT_TRUE(v.power_fixed_time_edit->isHidden());
        EXPECT_FALSE(v.power_countdown_hours_spin->isHidden());
        EXPECT_EQ(v.hourly_chime_volume_value->text(), "70%");
        return read_file(settings_path());
    }();
    // Loading wrote nothing; saving stores the shown, bounded and trimmed rules.
    AppSettings written;
    written.language = "en";
    window->_save_automation();
    EXPECT_NE(read_file(settings_path()), stored);
    // The rule for before was stored as shutdown after 30 seconds and comes back as none with 0,
    // since saving takes what the page shows. The blanks around both commands, still there after
    // loading, are gone.
    EXPECT_EQ(stored_settings().automation,
              (Json{{"before", {{"action", "none"}, {"delay_seconds", 0}, {"command", "b"}}},
                    {"after", {{"action", "custom"}, {"delay_seconds", 3600}, {"command", "run me"}}}}));
    EXPECT_EQ(status(), "Settings saved");
}

TEST_F(SettingsFinishTest, PowerActionAfterTheAdhanIsStoredOnlyOnYes) {
    for (const char* language : {"en", "ar", "fr"}) {
        MainWindow& w = start([&](AppSettings& s) { s.language = language; });
        const QByteArray before = read_file(settings_path());
        // A copy, to show that a declined question leaves the settings in memory alone as well as
        // the file.
        const Json automation = w.settings.automation;
        select_by_data(w.after_action_combo, "restart");
        dialogs->answer = false;
        w.save_commands_button->click();
        // The question has an Arabic wording and an English one for the other languages, so French
        // gets a French title over an English question.
        const QString question = QString(language) == "ar" ? QString::fromUtf8("هل تريد فعلاً ربط أمر طاقة ويندوز بانتهاء الأذان؟")
                                                            : QString("Do you really want to run a Windows power action after Adhan?");
        EXPECT_EQ(dialogs->shown, QStringList{"ask|" + raravu_rarive::tr(language, "confirm") + "|" + question}) << language;
        EXPECT_EQ(w.settings.automation, automation) << language;
        EXPECT_EQ(read_file(settings_path()), before) << language;
        EXPECT_TRUE(status().isEmpty()) << language;
        dialogs->answer = true;
        w.save_commands_button->click();
        EXPECT_EQ(stored_settings().automation["after"]["action"], "restart") << language;
        EXPECT_EQ(status(), raravu_rarive::tr(language, "saved")) << language;
    }
    // A media key after the Adhan asks nothing.
    MainWindow& w = start();
    // Runs on a window of its own, whose recorder is empty, so a single question would be enough
    // to fail the check below.
    select_by_data(w.after_action_combo, "media_stop");
    w.save_commands_button->click();
    EXPECT_TRUE(dialogs->shown.isEmpty());
    EXPECT_EQ(stored_settings().automation["after"]["action"], "media_stop");
}

TEST_F(SettingsFinishTest, PowerStatusReadsTheTargetInItsOwnOffset) {
    MainWindow& w = start();
    // The 1.4 seconds past the hour make the rounding visible: until 23:00:00 there are 1:59:58.6,
    // shown as 01:59:58, so parts of a second are cut off and not rounded.
    clock.set(DateTime::from_wall(QDate(2027, 1, 31), QTime(21, 0, 1, 400), FINISH_UTC));
    // The date and time are shown in the target's own offset, while the rest is counted between
    // moments: 01:00+03:00 is 22:00 UTC, which leaves 59:58. Hours are not folded into days, so
    // five days read 120:00:00. A target that has passed leaves zero and is still scheduled, and
    // unreadable text counts as none.
    const struct {
        bool enabled;
        const char* target;
        const char* state;
        const char* text;
    } cases[] = {
        {true, "2027-01-31T23:00:00+00:00", "scheduled", "Sleep — 2027-01-31 23:00 — remaining 01:59:58"},
        {true, "2027-01-31T23:00:00", "scheduled", "Sleep — 2027-01-31 23:00 — remaining 01:59:58"},  // local time
        {true, "2027-02-01T01:00:00+03:00", "scheduled", "Sleep — 2027-02-01 01:00 — remaining 00:59:58"},
        {true, "2027-02-05T21:00:01.400000+00:00", "scheduled", "Sleep — 2027-02-05 21:00 — remaining 120:00:00"},
        {true, "2027-01-31T21:01:01.300000+00:00", "scheduled", "Sleep — 2027-01-31 21:01 — remaining 00:00:59"},
        {true, "2027-01-30", "scheduled", "Sleep — 2027-01-30 00:00 — remaining 00:00:00"},
        {true, "tomorrow", "none", "No power action is scheduled."},
        {true, "", "none", "No power action is scheduled."},
        {false, "2027-01-31T23:00:00+00:00", "none", "No power action is scheduled."},
    };
    for (const auto& c : cases) {
        w.settings.power_automation.enabled = c.enabled;
        w.settings.power_automation.target_iso = c.target;
        w._update_power_status();
        EXPECT_EQ(w.power_status_label->property("powerState"), c.state) << c.target;
        EXPECT_EQ(w.power_status_label->text(), c.text) << c.target;
        // Showing the status never changes the schedule.
        EXPECT_EQ(w.settings.power_automation.target_iso, c.target);
    }
}

// ---- Manual prayer times -------------------------------------------------------------------

TEST_F(SettingsFinishTest, PastedTimesBecomeTodaysScheduleOrAreRefusedWithTheirText) {
    MainWindow& w = start();
    // The lines are out of order and one hour has a single digit. The labels have to bring each
    // time to its prayer, and "5:07" has to become "05:07".
    w.manual_times_input->setPlainText("Isha 19:25\nFajr 5:07\nSunrise 06:30\nDhuhr 12:15\nAsr 15:40\nMaghrib 18:05");
    w.manual_city_input->setText("  Irbid  ");
    w.apply_manual_times_button->click();
    ASSERT_TRUE(dialogs->shown.isEmpty()) << dialogs->shown.join('\n').toStdString();
    const ManualPrayerSchedule stored = stored_settings().manual_prayer_schedule;
    EXPECT_TRUE(stored.enabled);
    // The day is not pasted: it is the date on the test's clock.
    EXPECT_EQ(stored.day, "2026-03-18");
    EXPECT_EQ(stored.city_name, "Irbid");
    EXPECT_EQ(stored.times, (std::vector<std::pair<QString, QString>>{
                                {"fajr", "05:07"}, {"sunrise", "06:30"}, {"dhuhr", "12:15"},
                                {"asr", "15:40"}, {"maghrib", "18:05"}, {"isha", "19:25"}}));
    EXPECT_EQ(w.scheduler->manual_schedule, stored);
    // The running scheduler has to follow at once, without a restart, not just the stored
    // document.
    EXPECT_EQ(w.scheduler->today->times.at("fajr").time(), QTime(5, 7));
    EXPECT_EQ(status(), en("manual_times_saved"));
    EXPECT_EQ(w.manual_city_input->text(), "  Irbid  ");  // the fields stay as typed

    const struct {
        const char* text;
        const char* key;
    } refused[] = {
        {"05:10 06:30 12:15 15:40 18:05", "invalid_prayer_times"},
        {"05:10 06:30 12:15 12:15 18:05 19:25", "prayer_times_order_error"},
        {"05:10 06:30 12:15 15:40 18:05 00:30", "prayer_times_order_error"},
    };
    for (const auto& c : refused) {
        dialogs->shown.clear();
        w.manual_times_input->setPlainText(c.text);
        w.apply_manual_times_button->click();
        EXPECT_EQ(dialogs->shown, QStringList{"warning|Error|" + en(c.key)}) << c.text;
        // A refused paste leaves the last good schedule in force.
        EXPECT_EQ(stored_settings().manual_prayer_schedule, stored) << c.text;
        EXPECT_EQ(w.manual_times_input->toPlainText(), c.text);
    }
}

TEST_F(SettingsFinishTest, StoredScheduleShowsOneLinePerPrayer) {
    MainWindow& w = start();
    ManualPrayerSchedule schedule;
    // Isha is left out on purpose: its line has to appear all the same, with nothing after the
    // label.
    schedule.times = {{"fajr", "05:10"}, {"sunrise", "06:30"}, {"dhuhr", "12:15"}, {"asr", "15:40"}, {"maghrib", "18:05"}};
    EXPECT_EQ(w._manual_times_text(schedule),
              "Fajr: 05:10\nSunrise: 06:30\nDhuhr: 12:15\nAsr: 15:40\nMaghrib: 18:05\nIsha: ");
}

// ---- Month rows ----------------------------------------------------------------------------

TEST_F(SettingsFinishTest, GregorianMonthsHaveOneRowPerDayWithWeekdaysInTheLanguage) {
    MainWindow& w = start();
    // 2024 is a leap year. 2100 is not, being divisible by 100 but not by 400, so its February has
    // 28 rows.
    for (const auto& [year, days] : {std::pair{2024, 29}, std::pair{2100, 28}}) {
        const std::vector<QStringList> rows = w._build_print_month_rows("gregorian", year, 2);
        ASSERT_EQ(int(rows.size()), days) << year;
        for (int i = 0; i < days; ++i) {
            const QDate day(year, 2, i + 1);
            // A row holds the weekday, the Gregorian date and the Hijri date, followed by the six
            // times.
            ASSERT_EQ(rows[std::size_t(i)].size(), 9);
            EXPECT_EQ(rows[std::size_t(i)][1], day.toString(Qt::ISODate));
            EXPECT_EQ(rows[std::size_t(i)][0], QLocale(QLocale::English).dayName(day.dayOfWeek()));
        }
    }
    // 2024-02-02 was a Friday.
    w.settings.language = "ar";
    EXPECT_EQ(w._build_print_month_rows("gregorian", 2024, 2)[1][0], QString::fromUtf8("الجمعة"));
    // Languages without weekday names of their own here get the English ones.
    for (const char* other : {"fa", "ur"}) {
        w.settings.language = other;
        EXPECT_EQ(w._build_print_month_rows("gregorian", 2024, 2)[1][0], "Friday") << other;
    }
}

TEST_F(SettingsFinishTest, ManualScheduleReplacesExactlyItsOwnRow) {
    // An adjustment of three minutes is set so that it would show if it were added to the manual
    // times. The replaced row has to read exactly as typed.
    MainWindow& w = start([](AppSettings& s) { s.calculation.adjustments[0].second = 3; });
    const std::vector<QStringList> calculated = w._build_print_month_rows("gregorian", 2026, 3);
    // A reference into the window's own settings, so each change below counts for the next rows
    // that are built.
    ManualPrayerSchedule& manual = w.settings.manual_prayer_schedule;
    manual.enabled = true;
    manual.day = "2026-03-10";
    manual.times = {{"fajr", "04:05"}, {"sunrise", "06:00"}, {"dhuhr", "12:00"}, {"asr", "15:00"}, {"maghrib", "18:00"}, {"isha", "19:30"}};
    std::vector<QStringList> rows = w._build_print_month_rows("gregorian", 2026, 3);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Rows count from zero, so index 9 is the tenth of March. Only its times are replaced: the
        // weekday and both dates stay as calculated.
        if (i == 9) {
            EXPECT_EQ(rows[i].mid(3), (QStringList{"04:05", "06:00", "12:00", "15:00", "18:00", "19:30"}));
            EXPECT_EQ(rows[i].mid(0, 3), calculated[i].mid(0, 3));
        } else {
            EXPECT_EQ(rows[i], calculated[i]) << i;
        }
    }
    // A disabled schedule, one lacking a prayer and one with an extra key change nothing.
    for (const auto& change : std::vector<std::function<void(ManualPrayerSchedule&)>>{
             [](ManualPrayerSchedule& m) { m.enabled = false; },
             [](ManualPrayerSchedule& m) { m.enabled = true; m.times.pop_back(); },
             [](ManualPrayerSchedule& m) { m.times.push_back({"isha", "19:30"}); m.times.push_back({"duha", "08:00"}); },
         }) {
        // The changes build on each other, so their order matters: the second switches the
        // schedule on again and takes Isha away, and the third puts Isha back before it adds a
        // seventh entry.
        change(manual);
        EXPECT_EQ(w._build_print_month_rows("gregorian", 2026, 3), calculated);
    }
}

TEST_F(SettingsFinishTest, HijriMonthsFollowTheWindowsHijriDisplay) {
    MainWindow& w = start();
    for (const int month : {1, 2}) {
        const std::vector<QStringList> rows = w._build_print_month_rows("hijri", 1447, month);
        ASSERT_EQ(int(rows.size()), islamic_month_length(1447, month));
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i][2], QString("1447-%1-%2").arg(month, 2, 10, QChar('0')).arg(i + 1, 2, 10, QChar('0')));
    }
    const QStringList plain = w._build_print_month_rows("hijri", 1447, 9).front();
    const QStringList plain_march = w._build_print_month_rows("gregorian", 2026, 3).front();
    w.settings.hijri_display.mode = "adjustment";
    // With the display one day ahead, the first of a Hijri month falls one Gregorian day earlier,
    // hence the -1 below.
    w.settings.hijri_display.adjustment_days = 1;
    const QStringList adjusted = w._build_print_month_rows("hijri", 1447, 9).front();
    EXPECT_EQ(adjusted[2], "1447-09-01");
    EXPECT_EQ(QDate::fromString(adjusted[1], Qt::ISODate), QDate::fromString(plain[1], Qt::ISODate).addDays(-1));
    const HijriDate next = shift_hijri(gregorian_to_hijri(QDate(2026, 3, 1)), 1);
    EXPECT_EQ(w._build_print_month_rows("gregorian", 2026, 3).front()[2],
              QString("%1-%2-%3").arg(next.year, 4, 10, QChar('0')).arg(next.month, 2, 10, QChar('0')).arg(next.day, 2, 10, QChar('0')));
    // Guards against an adjustment that is ignored on both sides of the comparison above.
    EXPECT_NE(plain_march[2], w._build_print_month_rows("gregorian", 2026, 3).front()[2]);

    // A manual Hijri date with a readable anchor counts the month from the anchor.
    w.settings.hijri_display.mode = "manual";
    w.settings.hijri_display.manual_year = 1447;
    w.settings.hijri_display.manual_month = 9;
    w.settings.hijri_display.manual_day = 5;
    w.settings.hijri_display.manual_anchor_gregorian = "2026-03-01";
    const std::vector<QStringList> manual = w._build_print_month_rows("hijri", 1447, 9);
    // The fifth falls on 1 March, so the first lies four days before it: 28, 27, 26 and then 25
    // February.
    EXPECT_EQ(manual.front()[1], "2026-02-25");
    EXPECT_EQ(manual.front()[2], "1447-09-01");
    EXPECT_THROW(w._build_print_month_rows("gregorian", 2026, 13), ValueError);
}

// ---- Wiring --------------------------------------------------------------------------------

TEST_F(SettingsFinishTest, DashboardKeyAndChimeTestsReachTheirReceivers) {
    MainWindow& w = start();
    w._show_page(7);
    w.mini_dashboard_button->click();
    // Clicked twice because the button leads to the first page and does not switch back: from
    // there a second click changes nothing.
    EXPECT_EQ(w.stack->currentIndex(), 0);
    w.mini_dashboard_button->click();
    EXPECT_EQ(w.stack->currentIndex(), 0);
    // Sounds from the start of the window must not count towards the two that the buttons make.
    computer.sounds.clear();
    w.hourly_chime_test_short_button->click();
    w.hourly_chime_test_long_button->click();
    EXPECT_TRUE(computer.sounds.filter(" play").size() == 2) << computer.sounds.join('\n').toStdString();
    select_by_data(w.power_schedule_mode_combo, "countdown");
    EXPECT_TRUE(w.power_fixed_time_edit->isHidden());
    EXPECT_FALSE(w.power_countdown_minutes_spin->isHidden());
}

// ---- Settings page loading -----------------------------------------------------------------

TEST_F(SettingsFinishTest, SettingsPageShowsStoredValuesWithinItsControlsAndStoresNothing) {
    MainWindow& w = start([](AppSettings& s) {
        s.theme = "sepia";                        // no item carries it
        s.calculation.custom_fajr_angle = 3.0;    // below the spin box's range
        s.audio.automatic_volume_target = 75;
        s.hijri_display.mode = "manual";
        s.hijri_display.manual_year = 1447;
        s.hijri_display.manual_month = 9;         // a month of 29 or 30 days
        s.hijri_display.manual_day = 30;
        s.calculation.adjustments = {{"fajr", 4}, {"dhuhr", -2}};
    });
    const QByteArray stored = read_file(settings_path());
    // With no item for the stored theme the list shows emerald, while the setting itself keeps its
    // odd value. Showing a page must not correct what is stored.
    EXPECT_EQ(w.theme_combo->currentData(), "emerald");
    EXPECT_EQ(w.settings.theme, "sepia");
    EXPECT_DOUBLE_EQ(w.custom_fajr_input->value(), 5.0);
    EXPECT_EQ(w.settings.calculation.custom_fajr_angle, 3.0);
    EXPECT_EQ(w.automatic_volume_target_value->text(), "75%");
    const int length = islamic_month_length(1447, 9);
    // The day field ends at the length of the chosen month, so a stored 30 is shown as 29 where
    // the month is that short.
    EXPECT_EQ(w.hijri_manual_day_spin->maximum(), length);
    EXPECT_EQ(w.hijri_manual_day_spin->value(), length);
    EXPECT_EQ(w.adjustment_spins["fajr"]->value(), 4);
    // A prayer without an entry in the stored list is shown as zero.
    EXPECT_EQ(w.adjustment_spins["sunrise"]->value(), 0);
    EXPECT_EQ(w.adjustment_spins["dhuhr"]->value(), -2);
    // Loading again, with the page's handlers wired, runs none of them.
    w._load_settings_controls();
    EXPECT_EQ(read_file(settings_path()), stored);
    EXPECT_TRUE(dialogs->shown.isEmpty());
}

TEST_F(SettingsFinishTest, AutomaticVolumeTargetIsKeptWithinItsRangeShownAndSaved) {
    MainWindow& w = start();
    // Below the range, above it and inside it: 10 becomes 20, 150 becomes 100 and 64 stays, so the
    // limits are 20 and 100.
    for (const auto& [given, kept] : {std::pair{10, 20}, std::pair{150, 100}, std::pair{64, 64}}) {
        w._automatic_volume_target_changed(given);
        EXPECT_EQ(w.settings.audio.automatic_volume_target, kept) << given;
        EXPECT_EQ(w.automatic_volume_target_value->text(), QString::number(kept) + "%") << given;
        EXPECT_EQ(stored_settings().audio.automatic_volume_target, kept) << given;
    }
    // The slider's own moves reach the handler, one save each.
    w.automatic_volume_target_slider->setEnabled(true);
    w.automatic_volume_target_slider->setValue(80);
    EXPECT_EQ(stored_settings().audio.automatic_volume_target, 80);
}
