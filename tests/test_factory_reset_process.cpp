// The factory reset of the real program: the built program runs offscreen on a data folder, a
// city and a zone of its own, a driver loaded into it presses the button and answers the boxes,
// and the test looks at what is left on disk and at the processes that run afterwards.

#include "raravu_rarive/platform/autostart.h"
#include "raravu_rarive/process/watchdog.h"
#include "raravu_rarive/settings/settings.h"
#include "support/own_moment.h"
#include "support/program_processes.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

using namespace raravu_rarive;
using test_support::end_process;
using test_support::gone;
using test_support::processes_of;
using test_support::read_file;
using test_support::Running;
using test_support::write_file;

namespace {

// `expected` with the clips a copy of the program has played meanwhile: it runs on the real
// clock, and within the half hour before Maghrib or at the other reminders and Adhans it plays
// them and records what it played, with the lengths of the clips it measured for them. The new
// copy runs on the defaults, whose city's prayers may fall at any moment of a run.
AppSettings with_stamps_of(AppSettings expected, const AppSettings& run) {
    expected.playlist.durations_ms = run.playlist.durations_ms;
    DailyBroadcastConfig& daily = expected.daily_broadcast;
    const DailyBroadcastConfig& ran = run.daily_broadcast;
    daily.last_evening_file = ran.last_evening_file;
    daily.last_evening_on = ran.last_evening_on;
    daily.last_morning_file = ran.last_morning_file;
    daily.last_morning_on = ran.last_morning_on;
    daily.last_night_file = ran.last_night_file;
    daily.last_night_on = ran.last_night_on;
    expected.audio.last_random_adhan = run.audio.last_random_adhan;
    expected.audio.last_transition_file = run.audio.last_transition_file;
    return expected;
}

class FactoryResetProcessTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The supervisor first, so that it cannot start the program again.
        std::vector<Running> left = processes_of(appdata.path(), program());
        std::stable_partition(left.begin(), left.end(),
                              [](const Running& p) { return p.arguments.contains("--watchdog"); });
        for (const Running& process : left) end_process(process.pid);
    }

    QString data_folder() const { return appdata.filePath("DAZARO/ZizareVurud"); }
    QString settings_path() const { return data_folder() + "/settings.json"; }
    QString autostart_entry() const { return config.filePath("autostart/" + AUTOSTART_FILE_NAME); }
    QString program() const { return QDir(QCoreApplication::applicationDirPath()).filePath("dazaro"); }

    void prepare() {
        ASSERT_TRUE(QDir().mkpath(data_folder()));
        stored.language = "en";
        stored.theme = "violet";
        stored.start_with_windows = true;
        // Nothing the first program could play on the real clock and record before the reset.
        stored.daily_broadcast.evening_folder.clear();
        stored.daily_broadcast.morning_folder.clear();
        stored.daily_broadcast.night_folder.clear();
        stored.audio.transition_folder.clear();
        moment.apply_to(stored);
        SettingsStore(settings_path()).save(stored);
        ASSERT_TRUE(QDir().mkpath(config.filePath("autostart")));
        ASSERT_TRUE(write_file(autostart_entry(), "[Desktop Entry]\n"));
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env =
            test_support::program_environment(appdata.path(), config.path(), home.path(), runtime.path(), moment.zone);
        env.insert("LD_PRELOAD", FACTORY_RESET_DRIVER);
        return env;
    }

    // The windows shown since the start, from the start-up trace.
    int windows_shown() const {
        return QString::fromUtf8(read_file(data_folder() + "/logs/startup.log")).count(" main-window-shown");
    }
    bool wait_for(const std::function<bool()>& done, int milliseconds = 60000) const {
        QElapsedTimer waited;
        waited.start();
        while (!done()) {
            if (waited.elapsed() > milliseconds) return false;
            QThread::msleep(100);
        }
        return true;
    }

    void expect_reset_on_disk() const {
        const QStringList archives = QDir(data_folder() + "/factory-reset-backups").entryList(QDir::Files);
        ASSERT_EQ(archives.size(), 1);
        // The document as it was at the reset: the test's, with whatever the first copy recorded
        // before it (nothing, unless a moment is tried on it).
        const QString archive = data_folder() + "/factory-reset-backups/" + archives[0];
        const QByteArray archived = read_file(archive);
        EXPECT_EQ(archived, document_of(with_stamps_of(stored, SettingsStore(archive).load())));
        const AppSettings loaded = SettingsStore(settings_path()).load();
        const AppSettings defaults = with_stamps_of(AppSettings(), loaded);
        EXPECT_EQ(loaded, defaults);
        EXPECT_EQ(read_file(settings_path()), document_of(defaults));
        EXPECT_FALSE(QFileInfo::exists(autostart_entry()));
        QString journal;
        for (const QString& name : QDir(data_folder() + "/logs").entryList({"broadcast-*.jsonl"}, QDir::Files))
            journal += QString::fromUtf8(read_file(data_folder() + "/logs/" + name));
        EXPECT_EQ(journal.count("\"event\": \"factory-reset\""), 1) << journal.toStdString();
    }

    static QByteArray document_of(const AppSettings& settings) {
        return QByteArray::fromStdString(settings_document_text(settings.to_dict()));
    }

    QTemporaryDir appdata, config, home, runtime;
    const test_support::OwnMoment moment = test_support::own_moment();
    AppSettings stored;
};

TEST_F(FactoryResetProcessTest, AloneTheProgramStartsItsNewCopyAndEndsWith23) {
    ASSERT_TRUE(QFileInfo(program()).isExecutable()) << "build the dazaro target";
    prepare();
    QProcess first;
    first.setProcessEnvironment(environment());
    first.start(program(), {});
    ASSERT_TRUE(first.waitForFinished(60000)) << QString::fromUtf8(first.readAllStandardError()).toStdString();
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), FACTORY_RESET_EXIT_CODE);
    expect_reset_on_disk();

    // The new copy comes up on the defaults, and nothing else of the first process remains.
    ASSERT_TRUE(wait_for([&] { return windows_shown() == 2; })) << windows_shown();
    const std::vector<Running> running = processes_of(appdata.path(), program());
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(QFileInfo(running[0].arguments.value(0)).canonicalFilePath(), QFileInfo(program()).canonicalFilePath());
    EXPECT_FALSE(running[0].arguments.contains("--supervised"));
    QThread::msleep(1000);
    EXPECT_FALSE(gone(running[0].pid));
    expect_reset_on_disk();  // the copy does not reset again, and the first wrote nothing after
}

TEST_F(FactoryResetProcessTest, SupervisedTheSupervisorAloneStartsItAgain) {
    ASSERT_TRUE(QFileInfo(program()).isExecutable()) << "build the dazaro target";
    prepare();
    QProcess supervisor;
    supervisor.setProcessEnvironment(environment());
    supervisor.start(program(), {"--watchdog"});
    ASSERT_TRUE(supervisor.waitForStarted(10000));
    ASSERT_TRUE(wait_for([&] { return windows_shown() == 2; })) << windows_shown();
    expect_reset_on_disk();
    QThread::msleep(1000);
    // The supervisor and the one application it restarted; the window started no copy itself.
    std::vector<Running> running = processes_of(appdata.path(), program());
    ASSERT_EQ(running.size(), 2u);
    std::stable_partition(running.begin(), running.end(), [](const Running& p) { return p.arguments.contains("--watchdog"); });
    EXPECT_TRUE(running[0].arguments.contains("--watchdog"));
    EXPECT_TRUE(running[1].arguments.contains("--supervised"));
    TearDown();
    EXPECT_TRUE(supervisor.waitForFinished(10000));
}

}  // namespace
