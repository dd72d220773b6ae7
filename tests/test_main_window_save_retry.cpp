// What the window does when its data folder misbehaves: a save that failed is written once the
// folder takes it again, a quit on a signal waits for no box, and a file found out of place is
// journalled and shown.

#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/settings/translations.h"
#include "support/small_file_system.h"
#include "support/window_fixtures.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace raravu_rarive;
using test_support::read_file;

namespace {

class SaveRetryTest : public test_support::WindowTest {};

TEST_F(SaveRetryTest, ASaveThatFailedIsWrittenOnceTheDiskHasRoomAndThatIsSaidOnce) {
    test_support::SmallFileSystem disk;
    if (const QString refused = disk.mount("size=64k"); !refused.isEmpty())
        GTEST_SKIP() << "cannot mount a small file system here: " << refused.toStdString();
    const QString path = disk.filePath("settings.json");
    {
        AppSettings stored;
        stored.language = "en";
        SettingsStore(path).save(stored);
    }
    MainWindow& w = open(std::make_unique<SettingsStore>(path));
    test_support::ScriptedDialogs& dialogs = script_dialogs();
    {
        QFile filler(disk.filePath("filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(1024, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    w.settings.sidebar_collapsed = true;
    w._autosave();
    settle_saves();
    ASSERT_EQ(dialogs.warnings.size(), 1);
    ASSERT_NE(w.save_retry_timer, nullptr);
    EXPECT_TRUE(w.save_retry_timer->isActive());
    EXPECT_LE(w.save_retry_timer->interval(), 60000);

    // Tried again while the disk is still full: no second box.
    w.save_retry_timer->setInterval(10);
    QTest::qWait(200);
    settle_saves();
    EXPECT_EQ(dialogs.warnings.size(), 1);
    EXPECT_FALSE(SettingsStore(path).load().sidebar_collapsed);

    ASSERT_TRUE(QFile::remove(disk.filePath("filler")));
    const QString saved = raravu_rarive::tr("en", "saved");
    EXPECT_TRUE(QTest::qWaitFor([&] {
        settle_saves();
        return w.statusBar()->currentMessage() == saved;
    }, 10000));
    EXPECT_TRUE(SettingsStore(path).load().sidebar_collapsed);
    EXPECT_FALSE(w.save_retry_timer->isActive());
    EXPECT_EQ(dialogs.warnings.size(), 1);
}

TEST_F(SaveRetryTest, AQuitOnASignalWithAFailingSaveShowsNoBoxAndStillJournalsAndEnds) {
    MainWindow& w = open();
    test_support::ScriptedDialogs& dialogs = script_dialogs();
    w.show();
    // A save of the start still on its way would fail on the folder below and tell it in a box.
    settle_saves();
    // A folder where the temporary file goes: every save from now on fails.
    ASSERT_TRUE(QDir().mkpath(w.store->temporary_path()));
    QTimer::singleShot(0, &w, [&w] {
        w._quit_unattended();
        w._quit_unattended();  // a second signal while the first quits
    });
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(dialogs.warnings.isEmpty()) << dialogs.warnings.join('\n').toStdString();
    EXPECT_EQ(journal_events(), QStringList{"application-exit"});
}

TEST_F(SaveRetryTest, AFileFoundOutOfPlaceIsJournalledAndShown) {
    MainWindow& w = open();
    test_support::ScriptedDialogs& dialogs = script_dialogs();
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath("victim");
    ASSERT_TRUE(test_support::write_file(victim, "precious"));
    ASSERT_TRUE(QFile::link(victim, w.store->temporary_path()));
    w._autosave();
    settle_saves();
    EXPECT_TRUE(QTest::qWaitFor([&] { return journal_events().contains("unsafe-file"); }, 5000));
    ASSERT_EQ(dialogs.warnings.size(), 1);
    EXPECT_TRUE(dialogs.warnings[0].contains(w.store->temporary_path())) << dialogs.warnings[0].toStdString();
    EXPECT_EQ(read_file(victim), "precious");
}

}  // namespace
