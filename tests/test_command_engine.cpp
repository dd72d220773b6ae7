/*
 * Tests the engine that turns a command rule into a media key press or a started program. The
 * fixture points the system programs at fakes that log their arguments, and the key presser at a
 * vector, so no shutdown or key press reaches the machine. A test builds an engine, attaches
 * signal spies, then calls execute, which reports executed or failed before it returns, or
 * schedule, which leaves the work to timers on the event loop.
 */
#include "raravu_rarive/computer/command_engine.h"

#include "support/fake_programs.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

using namespace raravu_rarive;
using raravu_rarive::test_support::FakePrograms;

namespace {

// Holds a reference to the caller's vector, which must outlive the engine that owns this object.
// Presses stay readable after the engine is gone.
class RecordingKeys : public MediaKeys {
public:
    explicit RecordingKeys(std::vector<int>& pressed) : pressed_(pressed) {}
    void press(int key) override { pressed_.push_back(key); }

private:
    std::vector<int>& pressed_;
};

class CommandEngineTest : public ::testing::Test {
protected:
    CommandEngineTest() {
        programs.shutdown = fakes.make(QStringLiteral("shutdown"));
        programs.systemctl = fakes.make(QStringLiteral("systemctl"));
        programs.pactl = fakes.make(QStringLiteral("pactl"));
        programs.systemd_run = fakes.make(QStringLiteral("systemd-run"));
    }

    // Passes on programs as it stands at the call, so a test that swaps a program must do so
    // first.
    std::unique_ptr<CommandEngine> engine() {
        return std::make_unique<CommandEngine>(nullptr, programs, std::make_unique<RecordingKeys>(pressed));
    }

    static CommandRule rule(const QString& action, int delay = 0, const QString& command = QString()) {
        return CommandRule{action, delay, command};
    }

    FakePrograms fakes;
    SystemPrograms programs;
    std::vector<int> pressed;
};

TEST_F(CommandEngineTest, MediaActionsPressTheirKeyOnceAndReportTheAction) {
    const std::vector<std::pair<QString, int>> cases = {
        {"media_play_pause", 179}, {"media_stop", 178}, {"media_next", 176}, {"media_previous", 177}, {"media_mute", 173}};
    for (const auto& [action, key] : cases) {
        // The vector belongs to the fixture and outlives each engine, so presses of the previous
        // case must be cleared before comparing.
        pressed.clear();
        auto e = engine();
        QSignalSpy executed(e.get(), &CommandEngine::executed);
        QSignalSpy failed(e.get(), &CommandEngine::failed);
        e->execute(rule(action));
        EXPECT_EQ(pressed, std::vector<int>{key}) << action.toStdString();
        ASSERT_EQ(executed.count(), 1);
        EXPECT_EQ(executed.first().first().toString(), action);
        EXPECT_EQ(failed.count(), 0);
    }
    EXPECT_TRUE(fakes.calls().isEmpty());
}

TEST_F(CommandEngineTest, PowerActionsStartTheirProgramWithoutWaitingOrCheckingIt) {
    // A refusing program (status 1, as when no shutdown is pending) still counts as started.
    programs.shutdown = fakes.make(QStringLiteral("shutdown"), 1);
    const std::vector<std::pair<QString, QString>> cases = {
        {"shutdown", "shutdown [-P] [+1]"},
        {"restart", "shutdown [-r] [+1]"},
        {"hibernate", "systemctl [hibernate]"},
        {"cancel_shutdown", "shutdown [-c]"},
    };
    auto e = engine();
    QSignalSpy executed(e.get(), &CommandEngine::executed);
    QSignalSpy failed(e.get(), &CommandEngine::failed);
    QStringList expected;
    for (const auto& [action, line] : cases) {
        e->execute(rule(action, 3600));  // the delay means nothing to execute
        // The signal is counted right after execute, with no event loop in between, so it must be
        // sent during the call.
        ASSERT_EQ(executed.count(), int(expected.size()) + 1) << action.toStdString();
        EXPECT_EQ(executed.last().first().toString(), action);
        expected << line;
        // The program writes its log in its own time, so the test waits here. Waiting in each
        // round also keeps the lines in the order of the cases.
        EXPECT_EQ(fakes.wait_for_calls(int(expected.size())), expected);
    }
    EXPECT_EQ(failed.count(), 0);
    EXPECT_TRUE(pressed.empty());
}

TEST_F(CommandEngineTest, RefusedRulesReportTheirTextAndRunNothing) {
    // Actions are matched with regard to case. Even none is refused by execute, though schedule
    // ignores it silently. A command of blanks alone counts as empty.
    const std::vector<std::pair<CommandRule, QString>> cases = {
        {rule("none"), "Unknown command action: none"},
        {rule("Shutdown"), "Unknown command action: Shutdown"},
        {rule("MEDIA_STOP"), "Unknown command action: MEDIA_STOP"},
        {rule(""), "Unknown command action: "},
        {rule("custom", 0, ""), "Custom command is empty"},
        {rule("custom", 0, " \t\n "), "Custom command is empty"},
    };
    for (const auto& [bad, text] : cases) {
        auto e = engine();
        QSignalSpy executed(e.get(), &CommandEngine::executed);
        QSignalSpy failed(e.get(), &CommandEngine::failed);
        EXPECT_NO_THROW(e->execute(bad));
        ASSERT_EQ(failed.count(), 1) << bad.action.toStdString();
        EXPECT_EQ(failed.first().first().toString(), text);
        EXPECT_EQ(executed.count(), 0);
    }
    // Program starts are not waited for, so one started by mistake would log itself a little
    // later; the pause gives it time to show up.
    QThread::msleep(100);
    EXPECT_TRUE(fakes.calls().isEmpty());
    EXPECT_TRUE(pressed.empty());
}

TEST_F(CommandEngineTest, CustomCommandIsSplitButNeverGivenToAShell) {
    const QString program = fakes.make(QStringLiteral("tool with space"));
    auto e = engine();
    QSignalSpy executed(e.get(), &CommandEngine::executed);
    // Double quotes group words and are removed, which lets the program path hold spaces. Single
    // quotes, $HOME, backticks and | carry no meaning and arrive as typed; blanks at both ends
    // vanish.
    const QString command = QStringLiteral("  \"%1\" plain \"two words\" 'a;b' $HOME `id` |x  ").arg(program);
    e->execute(rule("custom", 0, command));
    ASSERT_EQ(executed.count(), 1);
    EXPECT_EQ(executed.first().first().toString(), QStringLiteral("custom"));
    EXPECT_EQ(fakes.wait_for_calls(1),
              QStringList{"tool with space [plain] [two words] ['a;b'] [$HOME] [`id`] [|x]"});
}

TEST_F(CommandEngineTest, ProgramsThatCannotStartReportTheSystemReason) {
    // This file exists but cannot be executed, which gives a different reason from a missing one.
    const QString plain = fakes.path(QStringLiteral("plain.txt"));
    ASSERT_TRUE(test_support::write_file(plain, "not a program"));
    const std::vector<std::pair<CommandRule, QString>> cases = {
        {rule("custom", 0, fakes.missing("nothing") + QStringLiteral(" --flag")), "No such file or directory"},
        {rule("custom", 0, QStringLiteral("dazaro-no-such-program-anywhere")), "No such file or directory"},
        {rule("custom", 0, plain), "Permission denied"},
        // Quotes around nothing name no program.
        {rule("custom", 0, QStringLiteral("\"\"")), "no program given"},
    };
    for (const auto& [bad, reason] : cases) {
        auto e = engine();
        QSignalSpy executed(e.get(), &CommandEngine::executed);
        QSignalSpy failed(e.get(), &CommandEngine::failed);
        e->execute(bad);
        ASSERT_EQ(failed.count(), 1) << bad.command.toStdString();
        EXPECT_TRUE(failed.first().first().toString().contains(reason)) << failed.first().first().toString().toStdString();
        EXPECT_EQ(executed.count(), 0);
    }

    programs.shutdown = fakes.missing("shutdown");
    auto e = engine();
    QSignalSpy executed(e.get(), &CommandEngine::executed);
    QSignalSpy failed(e.get(), &CommandEngine::failed);
    e->execute(rule("restart"));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_TRUE(failed.first().first().toString().contains(programs.shutdown));
    EXPECT_EQ(executed.count(), 0);
}

TEST_F(CommandEngineTest, ScheduleRunsAfterTheDelayOnTheEventLoop) {
    auto e = engine();
    QSignalSpy executed(e.get(), &CommandEngine::executed);
    QSignalSpy failed(e.get(), &CommandEngine::failed);

    // A rule with action none creates no timer, whatever its delay. An unknown action such as
    // Restart does get one and fails only when it runs.
    e->schedule(rule("none", 0));
    e->schedule(rule("none", 5));
    EXPECT_TRUE(e->findChildren<QTimer*>().isEmpty());

    // A negative delay counts as none, and even none never runs inside schedule.
    e->schedule(rule("media_next", -5));
    e->schedule(rule("media_next", -5));
    e->schedule(rule("Restart", 0));
    EXPECT_TRUE(pressed.empty());
    EXPECT_EQ(executed.count(), 0);
    const auto pending = e->findChildren<QTimer*>();
    ASSERT_EQ(pending.size(), 3);
    for (QTimer* timer : pending) EXPECT_EQ(timer->interval(), 0);

    // Returns as soon as the counts are right; the 30 seconds are an upper bound for a slow
    // machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return executed.count() == 2 && failed.count() == 1; }, 30000));
    EXPECT_EQ(pressed, (std::vector<int>{176, 176}));  // the same rule twice runs twice
    EXPECT_EQ(executed.count(), 2);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.first().first().toString(), QStringLiteral("Unknown command action: Restart"));
}

TEST_F(CommandEngineTest, LongDelaysWaitPreciselyAndDieWithTheEngine) {
    auto e = engine();
    QSignalSpy executed(e.get(), &CommandEngine::executed);
    e->schedule(rule("media_stop", 3600));
    e->schedule(rule("media_stop", 2));
    const auto pending = e->findChildren<QTimer*>();
    ASSERT_EQ(pending.size(), 2);
    std::vector<int> intervals;
    for (QTimer* timer : pending) {
        EXPECT_TRUE(timer->isSingleShot());
        EXPECT_EQ(timer->timerType(), Qt::PreciseTimer);
        intervals.push_back(timer->interval());
    }
    // The order in which the children are found does not matter here, so the intervals are sorted.
    // Delays are in seconds and timers in milliseconds: 2 becomes 2000.
    std::sort(intervals.begin(), intervals.end());
    EXPECT_EQ(intervals, (std::vector<int>{2000, 3600000}));

    // The timers are children of the engine and are deleted with it. Waiting 2300 ms passes the
    // moment when the 2-second one would have fired.
    e.reset();
    QTest::qWait(2300);
    EXPECT_EQ(executed.count(), 0);
    EXPECT_TRUE(pressed.empty());
}

// Input that is not a map gives the default rule, and a field that is missing or of the wrong type
// gives that field's default. A fractional delay is cut off, 12.9 to 12. Too large values differ:
// 1e12 is held at INT_MAX, while 1e30 gives 0.
TEST(CommandRule, ReadsStoredMapsLeniently) {
    EXPECT_EQ(CommandRule::from_dict(nullptr), CommandRule());
    EXPECT_EQ(CommandRule::from_dict(Json::array()), CommandRule());
    EXPECT_EQ(CommandRule::from_dict(Json::object()), CommandRule());
    const CommandRule after{"custom", 90, " /usr/bin/notify x "};
    EXPECT_EQ(CommandRule::from_dict(after.to_dict()), after);
    EXPECT_EQ(CommandRule::from_dict(Json::parse(R"({"action": "shutdown"})")), (CommandRule{"shutdown", 0, ""}));
    EXPECT_EQ(CommandRule::from_dict(Json::parse(R"({"action": 3, "delay_seconds": "x", "command": null})")),
              CommandRule());
    EXPECT_EQ(CommandRule::from_dict(Json::parse(R"({"delay_seconds": 12.9})")).delay_seconds, 12);
    EXPECT_EQ(CommandRule::from_dict(Json::parse(R"({"delay_seconds": 1e12})")).delay_seconds, INT_MAX);
    EXPECT_EQ(CommandRule::from_dict(Json::parse(R"({"delay_seconds": 1e30})")).delay_seconds, 0);
    // The fields must come out in this order, not alphabetically, where command would precede
    // delay_seconds. The blanks around the command survive.
    EXPECT_EQ(after.to_dict().dump(), R"({"action":"custom","delay_seconds":90,"command":" /usr/bin/notify x "})");
}

}  // namespace
