/*
 * Runs the supervisor against real child processes, but with a scripted clock and with pauses that
 * are recorded instead of slept. A shell script plays the application: its exit codes come from
 * one file and it notes its arguments in another, so each test can compare the supervisor's
 * result, log, pauses and starts. Files for a case must be written before run_supervisor is
 * called, since the children read them as they run. The command line that a supervised child
 * receives is also checked by itself.
 */
#include "raravu_rarive/process/watchdog.h"

#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>


using namespace raravu_rarive;

namespace {

using Strings = std::vector<std::string>;

// Stands in for the application: each start appends its arguments to "args" and ends as the
// matching line of "codes" says (a number, or TERM to die by that signal).
const char* const CHILD_SCRIPT = R"(#!/bin/sh
dir=$(dirname "$0")
echo "$*" >> "$dir/args"
run=$(wc -l < "$dir/args")
code=$(sed -n "${run}p" "$dir/codes")
[ "$code" = TERM ] && kill -TERM $$
exit "$code"
)";

// Fixture that replaces the supervisor's three hooks: the command to start, the clock and the
// pause. APPDATA points into the temporary directory, which is where the log is then read from.
class SupervisorTest : public ::testing::Test {
protected:
    void SetUp() override {
        script = dir.filePath(QStringLiteral("child.sh"));
        write(script, CHILD_SCRIPT);
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The script's full path becomes its $0, from which it finds the directory holding "args"
        // and "codes".
        environment.application_command = [this] { return Strings{"/bin/sh", script.toStdString()}; };
        // Relies on two readings per run, one at the start and one at the end. With runtimes
        // {10.0} the first run reads 1000.0 and 1010.0, and the next starts at 1010.0, as pauses
        // take no time on this clock. A short list is reused from its beginning.
        environment.monotonic_seconds = [this] {
            // Odd readings end a run: the run took the scripted time.
            if (clock_readings_++ % 2 == 1) now_ += runtimes.empty() ? 1.0 : runtimes[runs_++ % runtimes.size()];
            return now_;
        };
        environment.pause = [this](double seconds) { pauses.push_back(seconds); };
    }
    // Replaces any earlier content. The file is closed on return, so a child started afterwards
    // sees all of it. A failed open ends only this function, not the calling test.
    static void write(const QString& path, const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // Must come before each case of a table. The script takes its run number from the lines in
    // "args", so leftovers would make it pick a later code, and old log lines would mix with the
    // new ones. The clock keeps its value, as only differences count, but its reading count must
    // be even again.
    void next_case() {
        QFile::remove(dir.filePath(QStringLiteral("DAZARO/ZizareVurud/logs/watchdog.log")));
        QFile::remove(dir.filePath(QStringLiteral("args")));
        pauses.clear();
        clock_readings_ = 0;
        runs_ = 0;
    }
    void codes(const QByteArray& lines) { write(dir.filePath(QStringLiteral("codes")), lines); }

    // One entry per start, in order; an empty list if no child ever ran.
    QStringList child_arguments() const {
        QFile file(dir.filePath(QStringLiteral("args")));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The log's messages; every line must carry a time stamp and end with CR LF.
    QStringList log_messages() const {
        QFile file(dir.filePath(QStringLiteral("DAZARO/ZizareVurud/logs/watchdog.log")));
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QString text = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(text.endsWith(QLatin1String("\r\n")));
        // The time stamp must carry a UTC offset; the captured group is the message after it.
        const QRegularExpression line(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d (.+)$"));
        QStringList messages;
        for (const QString& each : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            const auto match = line.match(each);
            EXPECT_TRUE(match.hasMatch()) << each.toStdString();
            messages.append(match.captured(1));
        }
        return messages;
    }

    QTemporaryDir dir;
    // Initialised from dir, so it has to be declared after it.
    test_support::ScopedVariable appdata{"APPDATA", dir.path().toUtf8()};
    QString script;
    SupervisorEnvironment environment;
    // Seconds each run appears to take; empty means 1.0 for every run.
    std::vector<double> runtimes;
    std::vector<double> pauses;

private:
    // Its parity tells a start reading from an end reading.
    int clock_readings_ = 0;
    std::size_t runs_ = 0;
    double now_ = 1000.0;
};

}  // namespace

// Only exact matches are dropped, so other spellings and the "=abc" form stay. A flag's value is
// not dropped with it: "v" remains after "--watchdog-token" is gone. However often the flags
// occur, "--supervised" ends up once, at the end.
TEST(SupervisedCommand, DropsEveryWholeSupervisorFlag) {
    const std::string program = executable_path();
    ASSERT_FALSE(program.empty());
    const struct {
        Strings arguments;
        Strings expected;
    } cases[] = {
        {{}, {program, "--supervised"}},
        {{"--watchdog", "--background"}, {program, "--background", "--supervised"}},
        {{"--watched", "a", "--watched", "--watchdog-token", "v"}, {program, "a", "v", "--supervised"}},
        {{"--supervised", "--watchdog"}, {program, "--supervised"}},
        {{"--watchdog-token=abc", "--Watchdog", "-watched"}, {program, "--watchdog-token=abc", "--Watchdog", "-watched", "--supervised"}},
    };
    for (const auto& c : cases) EXPECT_EQ(supervised_command(c.arguments), c.expected);
}

// The pause grows by 2 seconds with each failure in a series: 2, 4, 6, 8. The fifth failure has no
// pause, because the supervisor gives up and returns the child's last code. The run of 600 seconds
// still counts as a failure, but as the first of a new series, so its pause is 2 again. Code 23
// restarts with no pause, and code 70 ends everything at once. SIGTERM is 15, hence 128 + 15 =
// 143.
TEST_F(SupervisorTest, RestartsByThePolicyAndLogsEachEnd) {
    const struct {
        const char* name;
        QByteArray codes;
        std::vector<double> runtimes;
        int result;
        QStringList messages;
        std::vector<double> pauses;
    } cases[] = {
        {"five quick failures end it",
         "1\n1\n1\n1\n1\n",
         {10.0},
         1,
         {"abnormal-exit code=1 runtime_seconds=10.0 retry=1", "abnormal-exit code=1 runtime_seconds=10.0 retry=2",
          "abnormal-exit code=1 runtime_seconds=10.0 retry=3", "abnormal-exit code=1 runtime_seconds=10.0 retry=4",
          "abnormal-exit code=1 runtime_seconds=10.0 retry=5", "restart-limit-reached"},
         {2, 4, 6, 8}},
        {"a long run starts a new series",
         "1\n1\n1\n1\n0\n",
         {1.0, 1.0, 12.34, 600.0, 1.0},
         0,
         {"abnormal-exit code=1 runtime_seconds=1.0 retry=1", "abnormal-exit code=1 runtime_seconds=1.0 retry=2",
          "abnormal-exit code=1 runtime_seconds=12.3 retry=3", "abnormal-exit code=1 runtime_seconds=600.0 retry=1",
          "normal-exit"},
         {2, 4, 6, 2}},
        {"a factory reset restarts at once and clears the series",
         "1\n1\n23\n1\n0\n",
         {1.0},
         0,
         {"abnormal-exit code=1 runtime_seconds=1.0 retry=1", "abnormal-exit code=1 runtime_seconds=1.0 retry=2",
          "factory-reset-restart", "abnormal-exit code=1 runtime_seconds=1.0 retry=1", "normal-exit"},
         {2, 4, 2}},
        {"factory resets never reach the limit",
         "23\n23\n23\n23\n23\n23\n0\n",
         {3.0},
         0,
         {"factory-reset-restart", "factory-reset-restart", "factory-reset-restart", "factory-reset-restart",
          "factory-reset-restart", "factory-reset-restart", "normal-exit"},
         {}},
        {"a failed start-up is never retried", "70\n", {1.0}, 70, {"startup-failure code=70 restart-disabled"}, {}},
        {"a child killed by a signal counts as 128 + N",
         "TERM\nTERM\nTERM\nTERM\nTERM\n",
         {0.0},
         143,
         {"abnormal-exit code=143 runtime_seconds=0.0 retry=1", "abnormal-exit code=143 runtime_seconds=0.0 retry=2",
          "abnormal-exit code=143 runtime_seconds=0.0 retry=3", "abnormal-exit code=143 runtime_seconds=0.0 retry=4",
          "abnormal-exit code=143 runtime_seconds=0.0 retry=5", "restart-limit-reached"},
         {2, 4, 6, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        next_case();
        codes(c.codes);
        runtimes = c.runtimes;
        EXPECT_EQ(run_supervisor({"--watchdog", "--background"}, environment), c.result);
        EXPECT_EQ(log_messages(), c.messages);
        EXPECT_EQ(pauses, c.pauses);
        // Every start gets the same arguments, the supervisor's flags replaced by "--supervised".
        const QStringList arguments = child_arguments();
        // Each line in "codes" stands for one start, so this catches both a restart too many and
        // one too few.
        EXPECT_EQ(arguments.size(), c.codes.count('\n'));
        for (const QString& each : arguments) EXPECT_EQ(each, QStringLiteral("--background --supervised"));
    }
}

TEST_F(SupervisorTest, AChildThatCannotStartEndsItWith1) {
    // No such file exists, so the launch itself fails and there is no exit code to judge; one log
    // line and the result 1 are all that remain.
    environment.application_command = [] { return Strings{"/nonexistent/dazaro"}; };
    EXPECT_EQ(run_supervisor({}, environment), 1);
    EXPECT_EQ(log_messages(),
              QStringList{QStringLiteral("launch-failed error=[Errno 2] No such file or directory: /nonexistent/dazaro")});
}

TEST_F(SupervisorTest, AnExecutableGoneByTheRestartIsNotRetried) {
    const QString vanishing = dir.filePath(QStringLiteral("vanishing.sh"));
    // The script deletes itself while running, so the first start works and ends with 1, and the
    // restart finds nothing.
    write(vanishing, "#!/bin/sh\nrm -f \"$0\"\nexit 1\n");
    // This script is started directly, without /bin/sh in front, so it needs the execute
    // permission. With a shell in front, the shell would still start and the missing file would
    // show up as an exit code instead of a failed launch.
    QFile::setPermissions(vanishing, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.application_command = [vanishing] { return Strings{vanishing.toStdString()}; };
    EXPECT_EQ(run_supervisor({}, environment), 1);
    const QStringList messages = log_messages();
    // Stops here on a wrong count, since the lines below index the list.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0], QStringLiteral("abnormal-exit code=1 runtime_seconds=1.0 retry=1"));
    EXPECT_TRUE(messages[1].startsWith(QLatin1String("launch-failed error=[Errno 2] "))) << messages[1].toStdString();
}

TEST_F(SupervisorTest, AnUnwritableLogChangesNothingElse) {
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    write(blocker, "");
    // APPDATA now names a regular file, so no log directory can be created beneath it.
    qputenv("APPDATA", blocker.toUtf8());
    codes("1\n1\n0\n");
    EXPECT_EQ(run_supervisor({}, environment), 0);
    // Restarts go on as usual: two failures of 1.0 second each bring pauses of 2 and 4, and the
    // third start ends normally.
    EXPECT_EQ(pauses, (std::vector<double>{2, 4}));
    EXPECT_EQ(child_arguments().size(), 3);
    EXPECT_FALSE(QFileInfo::exists(blocker + QStringLiteral("/DAZARO")));
}
