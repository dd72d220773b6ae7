/*
 * Checks that starting at login is registered as a single desktop entry in the autostart folder,
 * and that its Exec line survives unusual paths. The fixture points XDG_CONFIG_HOME at a temporary
 * folder, works out the target for the running program, and then turns the entry on and off
 * through set_start_with_windows. Results are read back from the disk, and failures must arrive as
 * OSError.
 */
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/platform/autostart.h"
#include "raravu_rarive/process/startup.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>

using namespace raravu_rarive;
using test_support::read_file;
using test_support::ScopedVariable;
using test_support::TemporaryFolderVariable;

namespace {

class AutostartTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so the variable already names the temporary folder
    // when the target below is worked out.
    TemporaryFolderVariable config{"XDG_CONFIG_HOME"};
    QString entry() const { return config.filePath(QStringLiteral("autostart/dazaro-rodiri-duver.desktop")); }
    const AutostartTarget target = running_autostart_target();
};

}  // namespace

TEST(AutostartCommand, QuotesThePathForTheExecLine) {
    EXPECT_EQ(executable_command(running_autostart_target().executable),
              QLatin1Char('"') + QString::fromStdString(executable_path()) + QStringLiteral("\" --background"));
    // The quotes alone take care of spaces. Inside them a dollar sign, backtick, quote or
    // backslash gains a backslash, and a percent sign is doubled because a single one starts a
    // field code in an Exec line.
    const struct {
        const char* path;
        const char* quoted;
    } cases[] = {
        {"/opt/DAZARO Rodiri/dazaro", "\"/opt/DAZARO Rodiri/dazaro\""},
        {"/opt/$HOME/`x`/\"q\"/a\\b", "\"/opt/\\$HOME/\\`x\\`/\\\"q\\\"/a\\\\b\""},
        {"/opt/100%/dazaro", "\"/opt/100%%/dazaro\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quoted_exec_argument(QString::fromUtf8(c.path)).toStdString(), c.quoted);
    // The file's own escapes come on top of the Exec quoting.
    EXPECT_EQ(entry_value(QStringLiteral("\"a\\\\b\"\n")), QStringLiteral("\"a\\\\\\\\b\"\\n"));
}

TEST_F(AutostartTest, EnableWritesOneEntryAndDisableRemovesIt) {
    EXPECT_EQ(autostart_entry_path(target.home_folder), entry());
    // Off with nothing registered is no error, and creates nothing.
    set_start_with_windows(false, target);
    EXPECT_FALSE(QDir(config.filePath(QStringLiteral("autostart"))).exists());

    set_start_with_windows(true, target);
    // Enabling twice must leave the same single entry, not a second one or an appended text.
    set_start_with_windows(true, target);
    const QByteArray expected = "[Desktop Entry]\nType=Application\nName=DAZARO Rodiri Duver\nExec=" +
                                entry_value(executable_command(target.executable)).toUtf8() + "\nTerminal=false\n";
    EXPECT_EQ(read_file(entry()), expected);
    // The temporary file went into the entry; nothing else is left in the folder.
    EXPECT_EQ(QDir(config.filePath(QStringLiteral("autostart"))).entryList(QDir::Files),
              QStringList{QStringLiteral("dazaro-rodiri-duver.desktop")});

    set_start_with_windows(false, target);
    EXPECT_FALSE(QFile::exists(entry()));
    // This time the folder exists and only the entry is gone, unlike the first call, and it must
    // still be no error.
    set_start_with_windows(false, target);
}

TEST_F(AutostartTest, AHandEditedEntryIsReplaced) {
    QDir().mkpath(config.filePath(QStringLiteral("autostart")));
    QFile file(entry());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nExec=/old/place/dazaro\nHidden=true\n");
    file.close();
    // The old text goes as a whole: a surviving Hidden=true would make the desktop treat the entry
    // as deleted.
    set_start_with_windows(true, target);
    EXPECT_EQ(read_file(entry()), autostart_entry_text(target.executable).toUtf8());
}

TEST_F(AutostartTest, FailuresAreRaisedAsOSError) {
    // A file where the autostart folder belongs.
    QFile blocker(config.filePath(QStringLiteral("autostart")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(set_start_with_windows(true, target), OSError);
    ASSERT_TRUE(QFile::remove(blocker.fileName()));
    // A folder where the entry belongs cannot be removed as an entry.
    ASSERT_TRUE(QDir().mkpath(entry()));
    EXPECT_THROW(set_start_with_windows(false, target), OSError);
    // Enabling fails as well, since a file cannot take the place of the folder at that path.
    EXPECT_THROW(set_start_with_windows(true, target), OSError);
}

TEST(AutostartFolder, RelativeOrMissingConfigHomeFallsBackToHome) {
    // Relative, unset and empty values must all end in the same fallback, .config under HOME.
    for (const std::optional<QByteArray>& configured : {std::optional<QByteArray>("relative/config"),
                                                        std::optional<QByteArray>(), std::optional<QByteArray>("")}) {
        ScopedVariable config("XDG_CONFIG_HOME", configured);
        // A fixed HOME keeps the expected path independent of the account that runs the test.
        ScopedVariable home("HOME", QByteArray("/home/operator"));
        EXPECT_EQ(autostart_folder(running_autostart_target().home_folder),
                  QStringLiteral("/home/operator/.config/autostart"));
    }
}
