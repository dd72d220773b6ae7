/*
 * Checks what the program leaves behind when it starts, fails to start or crashes: trace lines,
 * failure reports, exit codes and messages on standard error. The first tests call the formatting
 * and logging functions directly, inside the test process. The later ones start a built program as
 * a child with a chosen environment, wait for it and read the logs it wrote. The log tests find
 * their files through APPDATA, which the fixtures point at a temporary folder, and runs within one
 * test append to the same files unless the test removes them in between.
 */
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/process/startup.h"
#include "raravu_rarive/settings/settings.h"
#include "support/own_moment.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

using namespace raravu_rarive;
using test_support::read_file;
using test_support::ScopedVariable;
using test_support::TemporaryFolderVariable;

namespace {

// Matches a local time to the second with a signed offset such as +03:00. It has no anchors, so it
// can be placed inside longer patterns that add their own.
const QString STAMP = QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d");

// The trace's lines without their time stamps; fails the test on a line of the wrong form.
QStringList trace_events(const QString& path) {
    const QString text = QString::fromUtf8(read_file(path));
    // An empty trace passes; otherwise the last line must be finished too, so a line cut short is
    // noticed.
    EXPECT_TRUE(text.isEmpty() || text.endsWith(QLatin1String("\r\n")));
    QStringList events;
    // The \S right after the single space rejects a second space between stamp and event.
    const QRegularExpression line(QLatin1Char('^') + STAMP + QStringLiteral(" (\\S.*)$"));
    for (const QString& each : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const auto match = line.match(each);
        EXPECT_TRUE(match.hasMatch()) << each.toStdString();
        // After a failed match the captured text is empty, so a bad line still takes its place and
        // the later indexes stay right.
        events.append(match.captured(1));
    }
    return events;
}

class StartupLogTest : public ::testing::Test {
protected:
    // Set in the test process itself because the write functions called directly look it up there;
    // ProbeTest hands the same path to its child.
    TemporaryFolderVariable appdata{"APPDATA"};
    QString logs() const { return appdata.filePath(QStringLiteral("DAZARO/ZizareVurud/logs")); }
};

}  // namespace

TEST(QuotedText, RendersLikeTheTraceExpects) {
    const struct {
        QString text;
        const char* expected;
    } cases[] = {
        {QStringLiteral("x"), "'x'"},
        {QString(), "''"},
        {QStringLiteral("it's"), "\"it's\""},
        {QStringLiteral("both ' and \""), "'both \\' and \"'"},
        {QStringLiteral("say \"hi\""), "'say \"hi\"'"},
        {QStringLiteral("C:\\Apps\\X.exe"), "'C:\\\\Apps\\\\X.exe'"},
        {QStringLiteral("a\tb\nc\rd"), "'a\\tb\\nc\\rd'"},
        {QStringLiteral("bell\x07 nbsp\u00a0 zwsp\u200b"), "'bell\\x07 nbsp\\xa0 zwsp\\u200b'"},
        {QString::fromUcs4(U"private\U000F0000"), "'private\\U000f0000'"},
        {QStringLiteral("مكة المكرمة"), "'مكة المكرمة'"},
    };
    for (const auto& c : cases) EXPECT_EQ(quoted_text(c.text).toStdString(), c.expected) << c.expected;
    EXPECT_EQ(list_text({}), QStringLiteral("[]"));
    EXPECT_EQ(list_text({QStringLiteral("--background"), QStringLiteral("x")}), QStringLiteral("['--background', 'x']"));
}

// The flag must match exactly: other case, a single dash or an added value does not count.
// --supervised wins over --watchdog, so a supervised child cannot become a supervisor itself.
TEST(Roles, SupervisorOnlyWithWatchdogAndNotSupervised) {
    const struct {
        std::vector<std::string> arguments;
        bool supervisor;
    } cases[] = {
        {{}, false},
        {{"--watchdog"}, true},
        {{"--background", "--watchdog"}, true},
        {{"--watchdog", "--supervised"}, false},
        {{"--Watchdog"}, false},
        {{"-watchdog"}, false},
        {{"--watchdog=1"}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(should_use_supervisor(c.arguments), c.supervisor);
}

// An empty APPDATA still counts as set and gives a relative path. HOME is consulted when the
// variable is absent, not when it is blank.
TEST(LogFolder, FollowsAppdataThenHome) {
    {
        ScopedVariable appdata("APPDATA", QByteArray("/srv/roaming"));
        EXPECT_EQ(_startup_log_path().value(), "/srv/roaming/DAZARO/ZizareVurud/logs/startup-crash.log");
        EXPECT_EQ(_startup_trace_path().value(), "/srv/roaming/DAZARO/ZizareVurud/logs/startup.log");
    }
    {
        ScopedVariable appdata("APPDATA", QByteArray());
        EXPECT_EQ(startup_log_folder().value(), "DAZARO/ZizareVurud/logs");
    }
    {
        ScopedVariable appdata("APPDATA", std::nullopt);
        ScopedVariable home("HOME", QByteArray("/home/operator"));
        EXPECT_EQ(startup_log_folder().value(), "/home/operator/DAZARO/ZizareVurud/logs");
    }
}

// The stamp must follow a TZ changed while the process runs. The zones keep one offset all year,
// so the expected suffixes hold in any season; Kolkata shows that the minutes are kept and Lima
// that the sign is.
TEST(LogTimeStamp, CarriesTheLocalOffset) {
    const struct {
        const char* zone;
        const char* suffix;
    } cases[] = {{"Etc/UTC", "+00:00"}, {"Asia/Riyadh", "+03:00"}, {"Asia/Kolkata", "+05:30"}, {"America/Lima", "-05:00"}};
    for (const auto& c : cases) {
        ScopedVariable zone("TZ", QByteArray(c.zone));
        const QString stamp = QString::fromStdString(log_time_stamp());
        EXPECT_TRUE(QRegularExpression(QLatin1Char('^') + STAMP + QLatin1Char('$')).match(stamp).hasMatch())
            << stamp.toStdString();
        EXPECT_TRUE(stamp.endsWith(QLatin1String(c.suffix))) << c.zone << " " << stamp.toStdString();
    }
}

TEST_F(StartupLogTest, TraceLinesAppendWithOneSpaceAndCrLf) {
    const auto path = write_startup_event("main-enter", "arguments=[]");
    ASSERT_TRUE(path);
    EXPECT_EQ(QString::fromStdString(*path), QDir(logs()).filePath(QStringLiteral("startup.log")));
    // Called without details, to show that the second event is appended after the first and does
    // not replace it.
    ASSERT_TRUE(write_startup_event("qt-import-start"));
    EXPECT_EQ(trace_events(QString::fromStdString(*path)),
              QStringList({QStringLiteral("main-enter arguments=[]"), QStringLiteral("qt-import-start")}));
    // No trailing blank when there are no details.
    EXPECT_TRUE(read_file(QString::fromStdString(*path)).endsWith(" qt-import-start\r\n"));
}

TEST_F(StartupLogTest, FailureBlockIsSetOffByEmptyLines) {
    const auto path = write_startup_failure("first line\nsecond line");
    ASSERT_TRUE(path);
    const QString text = QString::fromUtf8(read_file(QString::fromStdString(*path)));
    // Anchored at both ends, so the file holds this block and nothing else. The bare \n inside the
    // message must come out as \r\n, like the line ends around it.
    const QRegularExpression block(QStringLiteral("^\r\n===== DAZARO startup failure ") + STAMP +
                                   QStringLiteral(" =====\r\nfirst line\r\nsecond line\r\n\r\n$"));
    EXPECT_TRUE(block.match(text).hasMatch()) << text.toStdString();
}

// A regular file stands where APPDATA should be a folder, so no logs folder can be made below it.
// Both writers must answer with an empty result; an exception would fail the test.
TEST(StartupLogUnwritable, EveryWriteReturnsNone) {
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("not-a-folder"));
    QFile(blocker).open(QIODevice::WriteOnly);
    ScopedVariable appdata("APPDATA", blocker.toUtf8());
    EXPECT_FALSE(write_startup_event("main-enter"));
    EXPECT_FALSE(write_startup_failure("kind: message"));
}

TEST(StartupFailure, DescriptionAndMessage) {
    EXPECT_EQ(describe_failure(std::make_exception_ptr(OSError(QStringLiteral("disk full")))),
              "raravu_rarive::OSError: disk full");
    // Anything can be thrown, and an int has no what() to ask, so the type name is followed by a
    // fixed text in place of a message.
    EXPECT_EQ(describe_failure(std::make_exception_ptr(42)), "int: (no message)");
    EXPECT_EQ(startup_failure_message(QStringLiteral("/x/startup-crash.log")),
              QStringLiteral("تعذر تشغيل برنامج دازارو. تم حفظ تقرير تشخيصي في:\n/x/startup-crash.log\n\n"
                             "DAZARO could not start. A diagnostic report was saved at the path above."));
}

// ---- The whole entry, in a child process ----

// A fault the processor raised names its address; the same signal sent by a process carries the
// sender in that field instead, which must not pass for an address.
TEST(FatalSignalLine, AddressOnlyForFaultsAndTheSenderForSentSignals) {
    // Fills a siginfo_t by hand the way the kernel would. The address and the sender's process id
    // share storage in that structure, so only the one that fits the code is set. The ids 100 and
    // 101 reappear in head.
    auto line = [](int signal_number, int code, void* address, pid_t sender) {
        siginfo_t info{};
        info.si_signo = signal_number;
        info.si_code = code;
        if (code > 0) {
            info.si_addr = address;
        } else {
            info.si_pid = sender;
        }
        char out[256];
        // The returned length bounds the string, so the test does not count on a terminating zero.
        return std::string(out, format_fatal_signal(out, sizeof out, signal_number, &info, 100, 101));
    };
    void* const address = reinterpret_cast<void*>(0x7f00dead);
    const std::string head = ", process 100, thread 101";
    // The sign of the code decides the tail. SI_KERNEL is above zero, so its row expects the
    // address; SI_USER is zero and SI_QUEUE and SI_TKILL are below it, so theirs expect the
    // sender. SI_TIMER is below zero as well, but a timer has no sending process, so its line ends
    // after the thread.
    const struct {
        int signal_number;
        int code;
        const char* name;
        std::string tail;
    } cases[] = {
        {SIGSEGV, SEGV_MAPERR, "SIGSEGV (segmentation fault), signal 11", ", address 0x7f00dead"},
        {SIGSEGV, SEGV_ACCERR, "SIGSEGV (segmentation fault), signal 11", ", address 0x7f00dead"},
        {SIGSEGV, SI_KERNEL, "SIGSEGV (segmentation fault), signal 11", ", address 0x7f00dead"},
        {SIGBUS, BUS_ADRALN, "SIGBUS (bus error), signal 7", ", address 0x7f00dead"},
        {SIGILL, ILL_ILLOPC, "SIGILL (illegal instruction), signal 4", ", address 0x7f00dead"},
        {SIGFPE, FPE_INTDIV, "SIGFPE (arithmetic error), signal 8", ", address 0x7f00dead"},
        {SIGSEGV, SI_USER, "SIGSEGV (segmentation fault), signal 11", ", sent by process 4242"},
        {SIGBUS, SI_QUEUE, "SIGBUS (bus error), signal 7", ", sent by process 4242"},
        {SIGFPE, SI_TKILL, "SIGFPE (arithmetic error), signal 8", ", sent by process 4242"},
        {SIGILL, SI_USER, "SIGILL (illegal instruction), signal 4", ", sent by process 4242"},
        {SIGABRT, SI_TKILL, "SIGABRT (aborted), signal 6", ", sent by process 4242"},
        {SIGSEGV, SI_TIMER, "SIGSEGV (segmentation fault), signal 11", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(line(c.signal_number, c.code, address, 4242), "Fatal " + std::string(c.name) + head + c.tail)
            << c.name << " code " << c.code;
    }
    // abort() signals the process itself: nothing to add.
    EXPECT_EQ(line(SIGABRT, SI_TKILL, nullptr, 100), "Fatal SIGABRT (aborted), signal 6" + head);
    char out[256];
    // Without signal details the line still gives the name, the process and the thread.
    EXPECT_EQ(std::string(out, format_fatal_signal(out, sizeof out, SIGSEGV, nullptr, 100, 101)),
              "Fatal SIGSEGV (segmentation fault), signal 11" + head);
    // A short buffer cuts the line instead of writing past it.
    char small[12] = "xxxxxxxxxxx";
    // The size given is 8 although the array is larger, so an overrun would show. "Fatal SI" fills
    // all eight places, and the x after it proves that not even a terminating zero was written
    // beyond them.
    EXPECT_EQ(format_fatal_signal(small, 8, SIGSEGV, nullptr, 100, 101), 8u);
    EXPECT_EQ(std::string(small, 9), "Fatal SIx");
}

namespace {

// What one child run left behind. When crashed is true, exit_code holds the number of the signal
// that ended the process, not a code it chose.
struct ProbeRun {
    int exit_code = -1;
    bool crashed = false;
    QString error_output;
};

class ProbeTest : public StartupLogTest {
protected:
    // Runs the program to its end and returns how it ended. The child gets this process's
    // environment with the test's values laid over it, and PROBE_ACTION tells the probe what to
    // do. The call blocks, so it suits only programs that exit by themselves.
    ProbeRun run(const QString& action, const QStringList& arguments, const QString& appdata_path = {}) {
        const QString probe = QDir(QCoreApplication::applicationDirPath()).filePath(program);
        EXPECT_TRUE(QFileInfo(probe).isExecutable()) << "build the " << program.toStdString() << " target";
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // An empty appdata_path means the fixture's folder. trace() and crash_log() read the
        // fixture's folder in either case, so after a run with another path they do not show that
        // run.
        environment.insert(QStringLiteral("APPDATA"), appdata_path.isEmpty() ? appdata.path() : appdata_path);
        environment.insert(QStringLiteral("PROBE_ACTION"), action);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (tray) environment.insert(QStringLiteral("PROBE_TRAY"), QStringLiteral("1"));
        // Applied last, so that a test can replace a value set above, such as the offscreen
        // platform.
        for (const QString& name : changes.keys()) environment.insert(name, changes.value(name));
        process.setProcessEnvironment(environment);
        process.start(probe, arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        ProbeRun result;
        result.crashed = process.exitStatus() == QProcess::CrashExit;
        result.exit_code = process.exitCode();
        result.error_output = QString::fromUtf8(process.readAllStandardError());
        return result;
    }
    QStringList trace() const { return trace_events(QDir(logs()).filePath(QStringLiteral("startup.log"))); }
    QString crash_log() const {
        return QString::fromUtf8(read_file(QDir(logs()).filePath(QStringLiteral("startup-crash.log"))));
    }
    // Read at each run() and kept until changed, so a test with several runs has to reset it
    // itself.
    bool tray = false;
    // The program started (beside the test) and the environment it gets on top of the above.
    QString program = QStringLiteral("startup_probe");
    QProcessEnvironment changes;
};

// Cuts each event at its first space, so "event-loop-exit code=23" becomes "event-loop-exit". The
// list is taken by value and the caller's events keep their details.
QStringList without_arguments(QStringList events) {
    for (QString& event : events) event = event.section(QLatin1Char(' '), 0, 0);
    return events;
}

// The steps up to the point where the window is about to be made. A run whose window fails must
// trace exactly these, and a normal run goes on from here.
const QStringList START_EVENTS{
    "process-start",           "main-enter", "qt-import-start", "qt-import-complete", "qapplication-created",
    "main-window-import-start", "main-window-import-complete"};

}  // namespace

TEST_F(ProbeTest, NormalStartTracesEveryStepAndExitsWithTheLoopsCode) {
    // The code 23 is one that no failure path here uses, so seeing it again shows that the loop's
    // own result was passed on.
    const ProbeRun result = run(QStringLiteral("quit:23"), {});
    EXPECT_FALSE(result.crashed);
    EXPECT_EQ(result.exit_code, 23);
    QStringList expected = START_EVENTS;
    expected << "main-window-created" << "main-window-shown" << "event-loop-exit";
    const QStringList events = trace();
    EXPECT_EQ(without_arguments(events), expected);
    // Stops the test on a wrong count, because the lines below index into the list.
    ASSERT_EQ(events.size(), expected.size());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^process-start executable='/.*/startup_probe'$"))
                    .match(events[0])
                    .hasMatch())
        << events[0].toStdString();
    EXPECT_EQ(events[1], QStringLiteral("main-enter arguments=[]"));
    EXPECT_EQ(events[3], QStringLiteral("qt-import-complete version=4.1.1"));
    EXPECT_EQ(events.last(), QStringLiteral("event-loop-exit code=23"));
    EXPECT_TRUE(crash_log().isEmpty());
}

// Both runs append to one trace: the first with a tray, the second without. The window must stay
// hidden in the first and be shown in the second, although both are given --background.
TEST_F(ProbeTest, BackgroundStartHidesOnlyWhenATrayExists) {
    tray = true;
    EXPECT_EQ(run(QStringLiteral("quit:0"), {QStringLiteral("--background"), QStringLiteral("x")}).exit_code, 0);
    tray = false;
    EXPECT_EQ(run(QStringLiteral("quit:0"), {QStringLiteral("--background")}).exit_code, 0);
    const QStringList events = trace();
    EXPECT_TRUE(events.contains(QStringLiteral("main-enter arguments=['--background', 'x']")));
    const QStringList steps = without_arguments(events);
    // The last process-start marks where the second run begins. The first background-mode must lie
    // before it and the first main-window-shown after it, which proves that the first run never
    // showed its window.
    const qsizetype second = steps.lastIndexOf(QStringLiteral("process-start"));
    EXPECT_EQ(steps.indexOf(QStringLiteral("background-mode")), steps.indexOf(QStringLiteral("main-window-created")) + 1);
    EXPECT_LT(steps.indexOf(QStringLiteral("background-mode")), second);
    EXPECT_GT(steps.indexOf(QStringLiteral("main-window-shown")), second);
}

TEST_F(ProbeTest, WindowFailureReportsAndExitsWith70) {
    const ProbeRun result = run(QStringLiteral("fail-window"), {});
    EXPECT_FALSE(result.crashed);
    EXPECT_EQ(result.exit_code, STARTUP_FAILURE_EXIT_CODE);
    // The trace ends with the import of the window and has no main-window-created, which places
    // the failure in the making of the window.
    EXPECT_EQ(without_arguments(trace()), START_EVENTS);
    const QString crash = crash_log();
    EXPECT_TRUE(crash.startsWith(QLatin1String("\r\n===== DAZARO startup failure "))) << crash.toStdString();
    EXPECT_TRUE(crash.contains(QLatin1String(
        "=====\r\nraravu_rarive::OSError: the settings folder cannot be read\r\n\r\n")))
        << crash.toStdString();
    // Without a display the operator learns from standard error where the report is.
    EXPECT_TRUE(result.error_output.contains(
        QStringLiteral("DAZARO startup error\n") +
        startup_failure_message(QDir(logs()).filePath(QStringLiteral("startup-crash.log")))))
        << result.error_output.toStdString();
}

TEST_F(ProbeTest, FailureOutOfTheRunningLoopIsARestartableCrash) {
    // The crash log is not removed between the two runs, so the count after the loop expects one
    // report from each.
    for (const bool supervised : {true, false}) {
        const ProbeRun result =
            run(QStringLiteral("throw-in-loop"), supervised ? QStringList{QStringLiteral("--supervised")} : QStringList{});
        EXPECT_FALSE(result.crashed);
        // A failure once the loop runs has its own exit code, apart from
        // STARTUP_FAILURE_EXIT_CODE, after which the supervisor does not start the program again.
        EXPECT_EQ(result.exit_code, RUNTIME_FAILURE_EXIT_CODE);
        // Supervised, nothing may wait for an operator; alone, the operator is told.
        EXPECT_EQ(result.error_output.contains(QLatin1String("DAZARO startup error")), !supervised)
            << result.error_output.toStdString();
    }
    EXPECT_EQ(crash_log().count(QLatin1String("std::runtime_error: a handler failed while the window was up")), 2);
}

TEST_F(ProbeTest, FatalSignalWritesAStackAndKillsTheProcessWithIt) {
    const struct {
        const char* action;
        int signal_number;
        const char* header;
    } cases[] = {
        {"segfault", SIGSEGV, "Fatal SIGSEGV"},
        {"abort", SIGABRT, "Fatal SIGABRT"},
        {"thread-throw", SIGABRT, "Uncaught failure: std::logic_error: a worker failed"},
    };
    for (const auto& c : cases) {
        // Reports are appended, so the last case's text has to go first; otherwise an old header
        // or stack could satisfy the checks for this one.
        QFile::remove(QDir(logs()).filePath(QStringLiteral("startup-crash.log")));
        const ProbeRun result = run(QString::fromLatin1(c.action), {});
        EXPECT_TRUE(result.crashed) << c.action;
        // For a process ended by a signal, QProcess gives the signal number here. The handler must
        // therefore let the original signal end the process after writing its report, and not exit
        // by itself.
        EXPECT_EQ(result.exit_code, c.signal_number) << c.action;
        const QString crash = crash_log();
        EXPECT_TRUE(crash.contains(QLatin1String(c.header))) << crash.toStdString();
        EXPECT_TRUE(crash.contains(QLatin1String("Stack (most recent call first):\r\n"))) << crash.toStdString();
        // The stack names the frames that led to the fault.
        EXPECT_TRUE(crash.contains(QLatin1String("startup_probe("))) << crash.toStdString();
    }
}

TEST_F(ProbeTest, UnwritableLogFolderChangesNothing) {
    const QString blocker = appdata.filePath(QStringLiteral("file"));
    QFile(blocker).open(QIODevice::WriteOnly);
    // The child's APPDATA is a regular file, so neither trace nor report can be written, yet the
    // loop's code 5 must still come through.
    const ProbeRun result = run(QStringLiteral("quit:5"), {}, blocker);
    EXPECT_FALSE(result.crashed);
    EXPECT_EQ(result.exit_code, 5);
}

TEST_F(ProbeTest, SupervisorRoleStartsTheChildAndStopsOnItsStartupFailure) {
    // The parent takes the supervisor role and starts a child with --supervised in place of
    // --watchdog. The child's window fails, and the parent must end with the child's code.
    const ProbeRun result = run(QStringLiteral("fail-window"), {QStringLiteral("--watchdog")});
    EXPECT_EQ(result.exit_code, STARTUP_FAILURE_EXIT_CODE);
    const QStringList events = trace();
    ASSERT_GE(events.size(), 4);
    EXPECT_EQ(events[1], QStringLiteral("main-enter arguments=['--watchdog']"));
    EXPECT_EQ(events[2], QStringLiteral("watchdog-start"));
    EXPECT_EQ(events[4], QStringLiteral("main-enter arguments=['--supervised']"));
    const QString watchdog = QString::fromUtf8(read_file(QDir(logs()).filePath(QStringLiteral("watchdog.log"))));
    // Anchored at both ends, so the watchdog log holds this one line and nothing about a restart.
    EXPECT_TRUE(QRegularExpression(QLatin1Char('^') + STAMP + QStringLiteral(" startup-failure code=70 restart-disabled\r\n$"))
                    .match(watchdog)
                    .hasMatch())
        << watchdog.toStdString();
}

TEST_F(ProbeTest, MissingDisplayIsAStartupFailureAloneAndSupervised) {
    // The real program with a stale display, as when autostart runs before the session is up.
    program = QStringLiteral("dazaro");
    // Replaces the offscreen platform that run() sets, since that one needs no display and would
    // let the start succeed.
    changes.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    changes.insert(QStringLiteral("DISPLAY"), QStringLiteral(":4321"));
    const QString crash_path = QDir(logs()).filePath(QStringLiteral("startup-crash.log"));
    const QString watchdog_path = QDir(logs()).filePath(QStringLiteral("watchdog.log"));
    for (const bool supervised : {false, true}) {
        // The crash log and the trace are cleared so that the counts below belong to this pass
        // alone. The watchdog log is left until after the loop, where the single line expected is
        // that of the supervised pass.
        QFile::remove(crash_path);
        QFile::remove(QDir(logs()).filePath(QStringLiteral("startup.log")));
        const ProbeRun result = run({}, supervised ? QStringList{QStringLiteral("--watchdog")} : QStringList{});
        EXPECT_FALSE(result.crashed) << supervised;
        EXPECT_EQ(result.exit_code, STARTUP_FAILURE_EXIT_CODE) << supervised;
        // One report and one message: the supervisor did not start the program again.
        const QString crash = crash_log();
        EXPECT_TRUE(crash.startsWith(QLatin1String("\r\n===== DAZARO startup failure "))) << crash.toStdString();
        EXPECT_EQ(crash.count(QLatin1String("===== DAZARO startup failure ")), 1) << crash.toStdString();
        EXPECT_TRUE(crash.contains(QLatin1String("=====\r\nQt fatal error: "))) << crash.toStdString();
        // A fatal Qt message normally ends in abort(), which would add a second report for the
        // signal. The failure must be reported once, as a startup failure, and end in a normal
        // exit.
        EXPECT_FALSE(crash.contains(QLatin1String("Fatal SIGABRT"))) << crash.toStdString();
        EXPECT_EQ(result.error_output.count(QStringLiteral("DAZARO startup error\n") +
                                            startup_failure_message(crash_path)),
                  1)
            << result.error_output.toStdString();
        const QStringList steps = without_arguments(trace());
        // Supervised, the supervisor and its single child each trace a process-start; a third
        // would mean a restart.
        EXPECT_EQ(steps.count(QStringLiteral("process-start")), supervised ? 2 : 1);
        // No qapplication-created follows, so the start broke off while the application object was
        // being made, which is where Qt connects to the display.
        EXPECT_EQ(steps.last(), QStringLiteral("qt-import-complete"));
    }
    const QString watchdog = QString::fromUtf8(read_file(watchdog_path));
    EXPECT_TRUE(QRegularExpression(QLatin1Char('^') + STAMP + QStringLiteral(" startup-failure code=70 restart-disabled\r\n$"))
                    .match(watchdog)
                    .hasMatch())
        << watchdog.toStdString();
}

// ---- A data folder that cannot be written ---------------------------------------------------

TEST_F(ProbeTest, AReportThatCannotBeWrittenNamesTheFolderItBelongsIn) {
    // A file stands where the data folder must be: no report can be written, even as root.
    const QString blocker = appdata.filePath(QStringLiteral("file"));
    ASSERT_TRUE(QFile(blocker).open(QIODevice::WriteOnly));
    const ProbeRun result = run(QStringLiteral("fail-window"), {}, blocker);
    EXPECT_EQ(result.exit_code, STARTUP_FAILURE_EXIT_CODE);
    // With no report file to point to, the message carries the logs folder where
    // WindowFailureReportsAndExitsWith70 expects the path of the file.
    EXPECT_TRUE(result.error_output.contains(
        startup_failure_message(QDir(blocker).filePath(QStringLiteral("DAZARO/ZizareVurud/logs")))))
        << result.error_output.toStdString();
    EXPECT_FALSE(result.error_output.contains(QLatin1String("%APPDATA%"))) << result.error_output.toStdString();
}

TEST_F(ProbeTest, TheProgramGoesOnTheAirWithADataFolderItCannotWriteAndSaysSo) {
    // The folder holds the test's settings, so that the program runs on its own moment, but
    // takes no file, even from the superuser: a folder stands where the saves write their
    // temporary file and a file where the logs folder goes.
    const QString folder = appdata.filePath(QStringLiteral("DAZARO/ZizareVurud"));
    // The moment has to reach the child in two ways: through the settings file saved here and
    // through TZ in its environment.
    const test_support::OwnMoment moment = test_support::own_moment();
    AppSettings stored;
    moment.apply_to(stored);
    SettingsStore store(QDir(folder).filePath(QStringLiteral("settings.json")));
    // Must come before the next step: once a folder stands at the temporary path, this save would
    // fail like those of the child.
    store.save(stored);
    ASSERT_TRUE(QDir().mkpath(store.temporary_path()));
    // Opening a file creates no parent folders, so this needs the data folder that the steps above
    // have made. The file then takes the place of the logs folder.
    ASSERT_TRUE(QFile(logs()).open(QIODevice::WriteOnly));
    const QString dazaro = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("dazaro"));
    ASSERT_TRUE(QFileInfo(dazaro).isExecutable()) << "build the dazaro target";
    // Started by hand because run() waits for the program to end, and this one is meant to stay
    // up.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("APPDATA"), appdata.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("TZ"), QString::fromUtf8(moment.zone));
    process.setProcessEnvironment(environment);
    // waitForReadyRead() watches the current read channel only. Left on standard output, it would
    // not wake for the message looked for below.
    process.setReadChannel(QProcess::StandardError);
    process.start(dazaro, {});
    ASSERT_TRUE(process.waitForStarted(30000));
    // The window is up and has looked at its folder once it says this.
    const QString said = QStringLiteral("the settings cannot be saved in ") + folder;
    QString error_output;
    // The message may arrive in pieces, so the output is gathered until it holds the whole text.
    // The loop also ends when the process stops or stays silent for 60 seconds, and the checks
    // below then tell what was missing.
    while (!error_output.contains(said) && process.state() == QProcess::Running && process.waitForReadyRead(60000))
        error_output += QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(error_output.contains(said)) << error_output.toStdString();
    EXPECT_FALSE(error_output.contains(QLatin1String("DAZARO startup error"))) << error_output.toStdString();
    // Still running after the complaint: a folder that cannot be written must not stop the
    // program.
    EXPECT_EQ(process.state(), QProcess::Running);
    process.terminate();
    // Asked to end first and killed only if it has not done so in 30 seconds. The last wait lets a
    // killed process finish before the QProcess object is destroyed.
    if (!process.waitForFinished(30000)) process.kill();
    process.waitForFinished(30000);
}
