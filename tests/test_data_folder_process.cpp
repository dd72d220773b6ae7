// The real program on a data folder of its own: one copy per folder, a lock left by a killed copy,
// and the signals a logout or a shut-down sends. The built program runs offscreen with a city and
// a zone of its own; the test reads the start-up trace, the journal and the processes.

#include "raravu_rarive/settings/settings.h"
#include "support/own_moment.h"
#include "support/program_processes.h"
#include "support/small_file_system.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sys/stat.h>

using namespace raravu_rarive;
using test_support::gone;
using test_support::processes_of;
using test_support::read_file;

namespace {

// Gives each test a data folder with saved settings and starts the real program on it. The program
// finds that folder through its environment, so start and data_folder must agree on appdata. Trace
// and journal are kept from one start to the next within a test, which makes counts taken from
// them cumulative.
class DataFolderProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFileInfo(program()).isExecutable()) << "build the dazaro target";
        AppSettings stored;
        stored.language = "en";
        // The same moment supplies the stored settings here and the zone in the program's
        // environment, so the two stay consistent.
        moment.apply_to(stored);
        ASSERT_TRUE(QDir().mkpath(data_folder()));
        SettingsStore(settings_path()).save(stored);
    }
    // Runs after a failed ASSERT too, and before the temporary folders are removed. It looks
    // processes up by data folder and program, so it also finds ones that no QProcess of the test
    // started directly.
    void TearDown() override {
        for (const test_support::Running& process : processes_of(appdata.path(), program()))
            test_support::end_process(process.pid);
    }

    QString data_folder() const { return appdata.filePath("DAZARO/ZizareVurud"); }
    QString settings_path() const { return data_folder() + "/settings.json"; }
    QString program() const { return QDir(QCoreApplication::applicationDirPath()).filePath("dazaro"); }
    QString trace() const { return QString::fromUtf8(read_file(data_folder() + "/logs/startup.log")); }
    // Joins all journal files, so an event is counted even if the program has moved on to another
    // file.
    QString journal() const {
        QString text;
        for (const QString& name : QDir(data_folder() + "/logs").entryList({"broadcast-*.jsonl"}, QDir::Files))
            text += QString::fromUtf8(read_file(data_folder() + "/logs/" + name));
        return text;
    }

    // As a void helper it can use ASSERT, but a failure returns only from here. The caller notices
    // through its own wait that follows.
    void start(QProcess& process, const QStringList& arguments = {}) const {
        process.setProcessEnvironment(
            test_support::program_environment(appdata.path(), config.path(), home.path(), runtime.path(), moment.zone));
        process.start(program(), arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }
    // Until the trace shows `count` windows up and the last start's event loop running.
    bool wait_for_windows(int count) const {
        // Counts over all starts on this folder: a test that starts a second copy waits for 2, not
        // for 1 again.
        return wait_for([&] { return trace().count(" main-window-shown") >= count; });
    }
    // Tests the condition before the time limit, so it is tried at least once, and once more after
    // the sleep in which the limit passes. A slow condition can stretch the wait beyond the limit.
    static bool wait_for(const std::function<bool()>& done, int milliseconds = 60000) {
        QElapsedTimer waited;
        waited.start();
        while (!done()) {
            if (waited.elapsed() > milliseconds) return false;
            QThread::msleep(50);
        }
        return true;
    }

    // Separate folders for data, configuration, home and runtime keep the program away from those
    // of whoever runs the tests.
    QTemporaryDir appdata, config, home, runtime;
    const test_support::OwnMoment moment = test_support::own_moment();
};

TEST_F(DataFolderProcessTest, ASecondStartOnTheFolderAloneSupervisedOrInTheBackgroundEndsAndTouchesNothing) {
    QProcess first;
    start(first);
    ASSERT_TRUE(wait_for_windows(1)) << trace().toStdString();
    // The first copy's own saves and records of its start are done once the window is up.
    QThread::msleep(2000);
    // Snapshots to compare with at the end. Taken any earlier, they could miss writes of the first
    // copy and blame them on the later starts.
    const QByteArray document = read_file(settings_path());
    const QString records = journal();

    for (const QStringList& arguments : {QStringList{}, QStringList{"--background"}, QStringList{"--watchdog"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QProcess second;
        QElapsedTimer took;
        took.start();
        start(second, arguments);
        ASSERT_TRUE(second.waitForFinished(30000));
        // The time is printed for information only; the sole limit is the 30 seconds of the wait
        // above.
        std::printf("[ figure   ] second start '%s': ended after %lld ms\n", qPrintable(arguments.join(' ')),
                    static_cast<long long>(took.elapsed()));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        const QStringList said = QString::fromUtf8(second.readAllStandardError()).split('\n').filter("DAZARO:");
        ASSERT_EQ(said.size(), 1) << said.join('\n').toStdString();
        EXPECT_TRUE(said[0].contains("already running on the data folder " + data_folder())) << said[0].toStdString();
        EXPECT_TRUE(said[0].contains(QString::number(first.processId()))) << said[0].toStdString();
        // Asked for by a start by hand only; the supervisor has no way to ask.
        EXPECT_EQ(said[0].contains("whose window is brought forward"), arguments.isEmpty()) << said[0].toStdString();
        // Only the first copy may be left, so the start with --watchdog must not leave a
        // supervisor or a child behind.
        EXPECT_EQ(processes_of(appdata.path(), program()).size(), 1u);
    }
    EXPECT_EQ(trace().count(" main-window-created"), 1);  // no second window, no second sound
    EXPECT_EQ(read_file(settings_path()), document);
    EXPECT_EQ(journal(), records);
    EXPECT_FALSE(QFileInfo::exists(data_folder() + "/logs/watchdog.log"));
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(DataFolderProcessTest, ALockLeftByAKilledCopyDoesNotStopTheNextStart) {
    QProcess first;
    start(first);
    ASSERT_TRUE(wait_for_windows(1)) << trace().toStdString();
    ::kill(pid_t(first.processId()), SIGKILL);
    // Besides waiting for the end, this collects the dead child. Until then it would linger as a
    // zombie and its process number would still be taken.
    ASSERT_TRUE(first.waitForFinished(10000));
    // SIGKILL cannot be caught, so the copy had no chance to remove its lock. Without this check
    // the test could pass with no leftover lock at all.
    ASSERT_TRUE(QFileInfo::exists(data_folder() + "/dazaro.lock"));

    QProcess next;
    start(next);
    ASSERT_TRUE(wait_for_windows(2)) << trace().toStdString();
    EXPECT_EQ(next.state(), QProcess::Running);
    EXPECT_FALSE(trace().contains("already-running"));
}

TEST_F(DataFolderProcessTest, AReadOnlyDataFolderTakesNoLockAndTheStationStartsAllTheSame) {
    test_support::SmallFileSystem disk;
    // Mounting needs rights that not every machine grants, so a refusal skips the test instead of
    // failing it.
    if (const QString refused = disk.mount("size=1m"); !refused.isEmpty())
        GTEST_SKIP() << "cannot mount a small file system here: " << refused.toStdString();
    const QString folder = disk.filePath("DAZARO/ZizareVurud");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The folder and the settings have to be in place before the next step makes the file system
    // read-only.
    ASSERT_TRUE(QFile::copy(settings_path(), folder + "/settings.json"));
    ASSERT_TRUE(disk.make_read_only().isEmpty());
    QProcess copy;
    // Done by hand instead of through start, which would point the program at appdata rather than
    // at this disk.
    QProcessEnvironment env =
        test_support::program_environment(disk.path(), config.path(), home.path(), runtime.path(), moment.zone);
    copy.setProcessEnvironment(env);
    copy.start(program(), {});
    ASSERT_TRUE(copy.waitForStarted(10000));
    QString said;
    // Watches standard error, since a read-only folder can take no trace. The message may arrive
    // in pieces and each read removes what it returns, so the text is gathered across calls.
    EXPECT_TRUE(wait_for([&] {
        copy.waitForReadyRead(100);
        said += QString::fromUtf8(copy.readAllStandardError());
        return said.contains("no second copy can be kept off the data folder");
    }, 30000)) << said.toStdString();
    // Gives the program another second, so that a copy which prints the message and then gives up
    // is noticed.
    QThread::msleep(1000);
    EXPECT_EQ(copy.state(), QProcess::Running);
    ::kill(pid_t(copy.processId()), SIGTERM);
    ASSERT_TRUE(copy.waitForFinished(90000));
    EXPECT_EQ(copy.exitCode(), 0);
}

TEST_F(DataFolderProcessTest, UnderAnUmaskOfNothingEverythingTheProgramMakesIsTheOperatorsAlone) {
    QProcess copy;
    // Runs in the child before the program is loaded, which inherits the mask. With 0 nothing is
    // masked out, so files get exactly the permissions the program asks for. It must be set before
    // start.
    copy.setChildProcessModifier([] { ::umask(0); });
    start(copy);
    ASSERT_TRUE(wait_for_windows(1)) << trace().toStdString();
    ::kill(pid_t(copy.processId()), SIGTERM);
    ASSERT_TRUE(copy.waitForFinished(90000));
    QStringList seen, open_to_others;
    // Hidden and system entries are included, so dot files and sockets cannot escape the check.
    QDirIterator entries(data_folder(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
    // The data folder itself goes in first, as the iterator returns only what lies inside it.
    for (seen << data_folder(); entries.hasNext();) seen << entries.next();
    for (const QString& path : seen) {
        const QFileInfo info(path);
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                          QFile::WriteOther | QFile::ExeOther;
        // One bit for group or others is enough: mode 0644 is listed, 0600 is not. A symbolic link
        // is listed in any case, because its permissions would be read from the target.
        if (info.isSymLink() || (QFile::permissions(path) & others)) open_to_others << path;
    }
    // An empty folder would pass this check, so the ones after it demand that certain files exist.
    EXPECT_TRUE(open_to_others.isEmpty()) << open_to_others.join('\n').toStdString();
    // The journal, the trace, the crash log, the tones and the document at least.
    for (const char* made : {"/logs/startup.log", "/logs/startup-crash.log", "/system-audio/hourly-short.wav",
                             "/settings.json"})
        EXPECT_TRUE(seen.contains(data_folder() + made)) << made;
    EXPECT_FALSE(seen.filter("/logs/broadcast-").isEmpty());
}

TEST_F(DataFolderProcessTest, ASignalAsSoonAsTheApplicationIsMadeEndsTheProgramInOrder) {
    QProcess copy;
    start(copy);
    // The trace is polled every 50 ms, so the signal lands shortly after this mark, not exactly on
    // it. A main window is not waited for, as the point is a signal during the start.
    ASSERT_TRUE(wait_for([&] { return trace().contains(" qapplication-created"); }, 30000));
    ::kill(pid_t(copy.processId()), SIGTERM);
    ASSERT_TRUE(copy.waitForFinished(90000));
    EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(copy.exitCode(), 0);
    // One exit event, neither missing because the start was cut short nor written twice.
    EXPECT_EQ(journal().count("\"event\": \"application-exit\""), 1);
    EXPECT_TRUE(trace().trimmed().endsWith("event-loop-exit code=0")) << trace().right(200).toStdString();
}

TEST_F(DataFolderProcessTest, EachQuitSignalSavesJournalsTracesAndEndsWithZero) {
    const int quit_signals[] = {SIGTERM, SIGINT, SIGHUP};
    for (int round = 0; round < 3; ++round) {
        const int signal_number = quit_signals[round];
        SCOPED_TRACE(strsignal(signal_number));
        QProcess copy;
        start(copy);
        // The three rounds share one folder, so the third, for example, waits for 3 windows and
        // later expects 3 exit events.
        ASSERT_TRUE(wait_for_windows(round + 1)) << trace().toStdString();
        // A change on disk that only the quit's save takes back: the quit writes the settings
        // the copy holds.
        ASSERT_TRUE(test_support::write_file(settings_path(), "{}"));
        QElapsedTimer took;
        took.start();
        ::kill(pid_t(copy.processId()), signal_number);
        ASSERT_TRUE(copy.waitForFinished(90000));
        std::printf("[ figure   ] %s: %lld ms from the signal to the exit\n", strsignal(signal_number),
                    static_cast<long long>(took.elapsed()));
        EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(copy.exitCode(), 0);
        EXPECT_EQ(journal().count("\"event\": \"application-exit\", \"reason\": \"user\""), round + 1);
        EXPECT_TRUE(trace().trimmed().endsWith("event-loop-exit code=0")) << trace().right(200).toStdString();
        // The file held only "{}" before the signal, so the language has to come from the settings
        // the copy wrote on its way out. The next round starts from that same document.
        EXPECT_EQ(SettingsStore(settings_path()).load().language, "en");
        EXPECT_TRUE(gone(pid_t(copy.processId())));
    }
}

}  // namespace
