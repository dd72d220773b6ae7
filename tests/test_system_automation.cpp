/*
 * Checks the power controller and the program runner against fake executables, so no real
 * shutdown, suspend or timer is triggered. The fixture fills a set of program paths with fakes; a
 * test may swap some of them, then builds the controller, calls it and compares the logged command
 * lines or the error text. Keep-awake requests take another path: they go to a recorder that
 * writes into a list owned by the fixture. The last test leaves the controller out and runs small
 * shell scripts directly.
 */
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/platform/processes.h"
#include "raravu_rarive/computer/system_automation.h"

#include "support/fake_programs.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace raravu_rarive;
using raravu_rarive::test_support::FakePrograms;

namespace {

// Holds references to the fixture's list and flag rather than its own copies. The controller takes
// ownership of this object, yet the test can still read the requests and switch refusal on
// afterwards.
class RecordingKeepAwake : public KeepAwake {
public:
    RecordingKeepAwake(std::vector<bool>& requests, bool& refuse) : requests_(requests), refuse_(refuse) {}
    void set_held(bool held) override {
        // Recorded before the refusal check, so a refused request is in the list too.
        requests_.push_back(held);
        if (refuse_) throw OSError(QStringLiteral("Windows refused the prevent-sleep request"));
    }

private:
    std::vector<bool>& requests_;
    bool& refuse_;
};

class PowerControllerTest : public ::testing::Test {
protected:
    PowerControllerTest() : clock(DateTime::from_wall(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc())) {
        programs.shutdown = fakes.make(QStringLiteral("shutdown"));
        programs.systemctl = fakes.make(QStringLiteral("systemctl"));
        programs.systemd_run = fakes.make(QStringLiteral("systemd-run"));
        programs.pactl = fakes.make(QStringLiteral("pactl"));
    }

    // Programs must be swapped in the fixture before this call, as the tests below do. The
    // controller returned holds a recorder that refers to fixture members, so it must not outlive
    // the test.
    SystemPowerController controller() {
        return SystemPowerController(programs, std::make_unique<RecordingKeepAwake>(keep_awake, refuse_keep_awake),
                                     clock);
    }

    FakePrograms fakes;
    SystemPrograms programs;
    ManualClock clock;
    std::vector<bool> keep_awake;
    bool refuse_keep_awake = false;
};

// The fakes log a call as the program name followed by each argument in brackets. The brackets
// show where an argument ends, which plain spaces would hide.
const QString STOP_WAKE = QStringLiteral("systemctl [--no-ask-password] [stop] [DAZARO-Automatic-Wake.timer]");

// The stamp contains a space between date and time but must arrive as one argument, hence one pair
// of brackets around the whole --on-calendar option.
QString register_wake(const QString& stamp) {
    return QStringLiteral("systemd-run [--no-ask-password] [--collect] [--unit=DAZARO-Automatic-Wake] "
                          "[--description=DAZARO automatic wake] [--on-calendar=%1] "
                          "[--timer-property=WakeSystem=true] [--timer-property=AccuracySec=1s] [/bin/true]")
        .arg(stamp);
}

TEST_F(PowerControllerTest, ActionsRunTheirProgramAndWaitForIt) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"shutdown", "shutdown [-P] [+1]"},
        {"hibernate", "systemctl [--no-ask-password] [hibernate]"},
        {"sleep", "systemctl [--no-ask-password] [suspend]"},
    };
    auto power = controller();
    for (const auto& [action, line] : cases) {
        // Emptied for each action, so the comparison below also proves that no second program ran.
        fakes.clear();
        power.execute(action);
        // Waited for: the program has run when execute returns.
        EXPECT_EQ(fakes.calls(), QStringList{line}) << action.toStdString();
    }
}

TEST_F(PowerControllerTest, UnknownActionsAreRefusedWithoutRunningAnything) {
    auto power = controller();
    // Near misses: "Sleep" shows that case matters, and "cancel_shutdown" that the name of a
    // controller method is not an action.
    for (const QString action : {"restart", "wake", "Sleep", "cancel_shutdown", ""}) {
        try {
            power.execute(action);
            ADD_FAILURE() << action.toStdString();
        } catch (const ValueError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Unknown power action: ") + action);
        }
    }
    EXPECT_TRUE(fakes.calls().isEmpty());
}

TEST_F(PowerControllerTest, RefusalsOfCheckedProgramsAreChildProcessErrorsNamingCommandAndStatus) {
    // The second argument is the exit status and the third is shell text the fake runs. The
    // expected messages end without the newline that echo adds, so the error text has to be
    // trimmed.
    programs.shutdown = fakes.make(QStringLiteral("shutdown"), 1, QStringLiteral("echo 'Access denied' >&2"));
    programs.systemctl = fakes.make(QStringLiteral("systemctl"), 4, QStringLiteral("echo 'Hibernation not possible.' >&2"));
    programs.systemd_run =
        fakes.make(QStringLiteral("systemd-run"), 1, QStringLiteral("echo 'Interactive authentication required.' >&2"));
    auto power = controller();

    // Turns the outcome into text, so that a wrong exception type or a missing one shows up in the
    // comparison instead of ending the test. The specific handler stands first because the general
    // one could take its exceptions.
    const auto child_error = [](const std::function<void()>& call) -> QString {
        try {
            call();
        } catch (const ChildProcessError& error) {
            return error.message();
        } catch (const std::exception& other) {
            return QStringLiteral("other error: ") + QString::fromUtf8(other.what());
        }
        return QStringLiteral("no error");
    };
    EXPECT_EQ(child_error([&] { power.execute(QStringLiteral("shutdown")); }),
              QStringLiteral("Command %1 -P +1 returned exit status 1: Access denied").arg(programs.shutdown));
    EXPECT_EQ(child_error([&] { power.execute(QStringLiteral("hibernate")); }),
              QStringLiteral("Command %1 --no-ask-password hibernate returned exit status 4: Hibernation not possible.")
                  .arg(programs.systemctl));
    // The systemctl fake fails here as well, and scheduling stops the old timer through it first.
    // The error must still name systemd-run: a failed stop does not prevent the new registration.
    const QString wake = child_error([&] { power.schedule_wake(DateTime::naive(QDate(2026, 3, 1), QTime(7, 30))); });
    EXPECT_TRUE(wake.startsWith(QStringLiteral("Command ") + programs.systemd_run)) << wake.toStdString();
    EXPECT_TRUE(wake.endsWith(QStringLiteral("returned exit status 1: Interactive authentication required.")))
        << wake.toStdString();

    // A refused suspend is the fixed system refusal.
    try {
        power.execute(QStringLiteral("sleep"));
        ADD_FAILURE();
    } catch (const OSError& error) {
        // Hibernate runs the same systemctl fake and reports status 4 with its output; for sleep
        // neither of them appears in the message.
        EXPECT_EQ(error.message(), QStringLiteral("Windows refused the sleep request"));
    }

    // Cancelling a shutdown when none is pending: the refusal is not an error.
    EXPECT_NO_THROW(power.cancel_shutdown());
}

TEST_F(PowerControllerTest, RemovingTheWakeTimerFailsOnlyWhenTheSystemRefuses) {
    struct Case {
        int status;
        const char* says;
        const char* error;  // empty: no error
    };
    // Status 5 with "not loaded" means there was no timer to stop, so the wanted state already
    // holds. The other nonzero statuses leave it open whether a timer still runs and are reported.
    const std::vector<Case> cases = {
        {0, "", ""},
        {5, "Failed to stop DAZARO-Automatic-Wake.timer: Unit DAZARO-Automatic-Wake.timer not loaded.", ""},
        {1, "Failed to stop DAZARO-Automatic-Wake.timer: Interactive authentication required.",
         "returned exit status 1: Failed to stop DAZARO-Automatic-Wake.timer: Interactive authentication required."},
        {4, "Failed to stop DAZARO-Automatic-Wake.timer: Access denied",
         "returned exit status 4: Failed to stop DAZARO-Automatic-Wake.timer: Access denied"},
        {1, "System has not been booted with systemd as init system (PID 1). Can't operate.",
         "returned exit status 1: System has not been booted with systemd as init system (PID 1). Can't operate."},
    };
    for (const Case& c : cases) {
        // Double quotes around the echoed text, because the last message contains an apostrophe
        // that would end a single-quoted string.
        programs.systemctl =
            fakes.make(QStringLiteral("systemctl"), c.status, QStringLiteral("echo \"%1\" >&2").arg(c.says));
        auto power = controller();
        const QString error = QString::fromUtf8(c.error);
        try {
            power.cancel_wake();
            // Reached only when nothing was thrown, so the case must be one that expects no error.
            EXPECT_TRUE(error.isEmpty()) << c.status << " " << c.says;
        } catch (const ChildProcessError& failure) {
            EXPECT_FALSE(error.isEmpty()) << failure.message().toStdString();
            EXPECT_EQ(failure.message(), QStringLiteral("Command %1 --no-ask-password stop DAZARO-Automatic-Wake.timer ")
                                                 .arg(programs.systemctl) +
                                             error);
        }
    }
}

TEST_F(PowerControllerTest, MissingProgramsFailEveryOperationThatRunsThem) {
    programs.shutdown = fakes.missing("shutdown");
    programs.systemctl = fakes.missing("systemctl");
    programs.systemd_run = fakes.missing("systemd-run");
    auto power = controller();
    // Sleep and cancel_shutdown treat a nonzero exit in their own way in the earlier tests, but a
    // program that cannot be started gives the same error as for the others.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"shutdown", [&] { power.execute(QStringLiteral("shutdown")); }},
        {"hibernate", [&] { power.execute(QStringLiteral("hibernate")); }},
        {"sleep", [&] { power.execute(QStringLiteral("sleep")); }},
        {"cancel_shutdown", [&] { power.cancel_shutdown(); }},
        {"cancel_wake", [&] { power.cancel_wake(); }},
        {"schedule_wake", [&] { power.schedule_wake(DateTime::naive(QDate(2026, 3, 1), QTime(7, 30))); }},
    };
    for (const auto& [name, call] : calls) {
        try {
            call();
            ADD_FAILURE() << name;
        } catch (const OSError& error) {
            // missing("") yields the leading part that the paths of the missing programs share, so
            // one check fits whichever program the call tried to start.
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("Cannot start ") + fakes.missing(""))) << name;
            EXPECT_TRUE(error.message().contains(QStringLiteral("No such file or directory"))) << name;
        }
    }
}

TEST_F(PowerControllerTest, WakeTimerTakesTheLocalWallTimeAndReplacesTheLastOne) {
    clock.set_zone(QTimeZone("Europe/Moscow"));  // +03:00 all year
    auto power = controller();

    // Without an offset the reading is local already; the fraction is dropped.
    power.schedule_wake(DateTime::naive(QDate(2026, 3, 1), QTime(7, 30), 250000));
    // With an offset it becomes the computer's local time.
    power.schedule_wake(DateTime::from_wall(QDate(2026, 3, 1), QTime(4, 30), QTimeZone::utc()));
    // A target in the past is passed on unchanged.
    power.schedule_wake(DateTime::from_wall(QDate(1999, 12, 31), QTime(23, 59, 59), QTimeZone("Asia/Tokyo")));
    // With the clock at +03:00, 04:30 UTC becomes 07:30, and 23:59:59 in Tokyo (+09:00) is
    // 14:59:59 UTC and so 17:59:59. Each registration follows a stop, even the first, because a
    // unit name can be used by one timer at a time.
    EXPECT_EQ(fakes.calls(), (QStringList{STOP_WAKE, register_wake("2026-03-01 07:30:00"), STOP_WAKE,
                                          register_wake("2026-03-01 07:30:00"), STOP_WAKE,
                                          register_wake("1999-12-31 17:59:59")}));

    fakes.clear();
    power.cancel_wake();
    power.cancel_shutdown();
    EXPECT_EQ(fakes.calls(), (QStringList{STOP_WAKE, "shutdown [-c]"}));
}

TEST(WakeStamp, FourDigitYearAndTwoDigitFields) {
    const QTimeZone local("Asia/Kolkata");
    EXPECT_EQ(SystemPowerController::wake_stamp(DateTime::naive(QDate(2027, 1, 2), QTime(3, 4, 5)), local),
              QStringLiteral("2027-01-02 03:04:05"));
    // 23:00 in New York on 31 December is 04:00 UTC on 1 January; Kolkata adds 5:30, which gives
    // 09:30 and moves the year on.
    EXPECT_EQ(SystemPowerController::wake_stamp(
                  DateTime::from_wall(QDate(2026, 12, 31), QTime(23, 0), QTimeZone("America/New_York")), local),
              QStringLiteral("2027-01-01 09:30:00"));
}

TEST_F(PowerControllerTest, KeepAwakeRequestsReachTheSystemAndItsRefusalTheCaller) {
    auto power = controller();
    power.prevent_sleep(false);  // without an earlier request, still passed on
    power.prevent_sleep(true);
    power.prevent_sleep(false);
    EXPECT_EQ(keep_awake, (std::vector<bool>{false, true, false}));
    // The recorder reads this flag at each request, so the controller already built starts to be
    // refused.
    refuse_keep_awake = true;
    EXPECT_THROW(power.prevent_sleep(true), OSError);
    EXPECT_TRUE(fakes.calls().isEmpty());
}

TEST(RunProgram, CapturesOutputAndBoundsTheWait) {
    FakePrograms programs;
    const QString talk = programs.script("talk", "echo \"out $1\"; echo 'err' >&2; exit 3");
    // The false turns checking off: exit status 3 comes back in the result instead of as an
    // exception. "a b" reaches the script as one $1, so arguments are not split at spaces.
    const FinishedProcess done = run_program({talk, "a b"}, false);
    EXPECT_EQ(done.exit_code, 3);
    EXPECT_EQ(done.standard_output, QStringLiteral("out a b\n"));
    EXPECT_EQ(done.standard_error, QStringLiteral("err\n"));
    EXPECT_THROW(run_program({talk, "x"}), ChildProcessError);

    // Standard input is closed, so a program that reads it does not wait for the operator.
    const QString reader = programs.script("reader", "read line; exit 0");
    EXPECT_EQ(run_program({reader}).exit_code, 0);

    const QString killed = programs.script("killed", "kill -9 $$");
    // A process killed by a signal has no exit code of its own; unchecked it is reported as -1,
    // checked it throws.
    EXPECT_EQ(run_program({killed}, false).exit_code, -1);
    try {
        run_program({killed});
        ADD_FAILURE();
    } catch (const ChildProcessError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("ended by a signal")));
    }

    // A hung helper is stopped at the limit, checked or not.
    const QString hung = programs.script("hung", "exec sleep 30");
    QElapsedTimer elapsed;
    elapsed.start();
    try {
        run_program({hung}, false, 300);
        ADD_FAILURE();
    } catch (const OSError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("did not finish"))) << error.message().toStdString();
    }
    // Far above the 300 ms limit to allow for a slow machine, yet below the 30 s of the script.
    EXPECT_LT(elapsed.elapsed(), 20000);  // stopped at the limit, long before its 30 s

    // Turning checking off covers exit statuses only: a program that cannot be started throws
    // either way, as does an empty command.
    EXPECT_THROW(run_program({}), OSError);
    EXPECT_THROW(run_program({programs.missing("none")}, false), OSError);
}

}  // namespace
