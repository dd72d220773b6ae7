#include "raravu_rarive/audio/computer_audio.h"

#include "raravu_rarive/platform/pulse_audio_system.h"
#include "support/audio_fixtures.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <mutex>

using namespace raravu_rarive;
using test_support::read_file;
using test_support::write_file;

namespace {

using Results = std::vector<std::pair<QString, AudioResultValue>>;

// Takes results until `count` have arrived or two seconds have passed, then waits a little
// longer to catch any result that should not be there.
Results take(ComputerAudio& audio, std::size_t count, int settle_ms = 60) {
    Results out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
        if (auto r = audio.take_result()) {
            out.emplace_back(r->kind, r->value);
        } else {
            QThread::msleep(2);
        }
    }
    QThread::msleep(settle_ms);
    while (auto r = audio.take_result()) out.emplace_back(r->kind, r->value);
    return out;
}

std::pair<QString, AudioResultValue> volume(int n) { return {"volume", AudioResultValue(n)}; }
std::pair<QString, AudioResultValue> isolated(bool on) { return {"isolated", AudioResultValue(on)}; }
bool is_error(const std::pair<QString, AudioResultValue>& r) {
    return r.first == "error" && std::holds_alternative<QString>(r.second) && !std::get<QString>(r.second).isEmpty();
}

const qint64 OWN = QCoreApplication::applicationPid();

class ComputerAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        system = std::make_shared<FakeAudioSystem>();
        system->add_device("speakers", 0.5);
        system->set_default("speakers");
    }
    std::shared_ptr<FakeAudioSystem> system;
};

}  // namespace

TEST_F(ComputerAudioTest, VolumeIsSetClampedAndReportedHalfToEven) {
    ComputerAudio audio(system);
    struct Case {
        double requested;
        double scalar;
        int reported;
    };
    for (const Case& c : {Case{150, 1.0, 100}, Case{-5, 0.0, 0}, Case{37, 0.37, 37}}) {
        audio.request("volume", c.requested);
        EXPECT_EQ(take(audio, 1), Results{volume(c.reported)}) << c.requested;
        EXPECT_DOUBLE_EQ(system->volume("speakers"), c.scalar);
    }
    for (const auto& [scalar, reported] : {std::pair{0.125, 12}, std::pair{0.375, 38}}) {
        system->set_master_volume("speakers", scalar);
        audio.request("poll");
        EXPECT_EQ(take(audio, 1), Results{volume(reported)});
    }
    audio.request("volume", true);  // not a number
    const Results failed = take(audio, 1);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_TRUE(is_error(failed[0]));
}

TEST_F(ComputerAudioTest, ResultOrderOfEachCommand) {
    ComputerAudio audio(system);
    audio.request("poll");
    audio.request("anything");
    EXPECT_EQ(take(audio, 2), (Results{volume(50), volume(50)}));
    audio.request("isolate", false);
    EXPECT_EQ(take(audio, 2), (Results{isolated(false), volume(50)}));
    audio.request("isolate", true);
    EXPECT_EQ(take(audio, 2), (Results{isolated(true), volume(50)}));
}

TEST_F(ComputerAudioTest, WithoutAnOutputDeviceCommandsFail) {
    system->set_default("");
    ComputerAudio audio(system);
    for (const char* command : {"poll", "volume"}) {
        audio.request(command, 40.0);
        const Results got = take(audio, 1);
        ASSERT_EQ(got.size(), 1u) << command;
        EXPECT_TRUE(is_error(got[0]));
    }
    audio.request("isolate", true);
    const Results got = take(audio, 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], isolated(false));
    EXPECT_TRUE(is_error(got[1]));
}

TEST_F(ComputerAudioTest, CloseEndsTheWorker) {
    auto audio = std::make_unique<ComputerAudio>(system);
    audio->request("volume", 20.0);  // put while the worker is still starting
    EXPECT_EQ(take(*audio, 1), Results{volume(20)});
    audio->close();
    audio->request("volume", 90.0);
    EXPECT_TRUE(take(*audio, 0, 200).empty());
    EXPECT_DOUBLE_EQ(system->volume("speakers"), 0.2);
    const auto started = std::chrono::steady_clock::now();
    audio->close();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));
}

namespace {

// A sound system whose every call hangs until the test lets it go.
class HangingAudioSystem : public FakeAudioSystem {
public:
    QString default_output() override {
        std::unique_lock lock(mutex_);
        entered_ = true;
        released_.wait(lock, [this] { return free_; });
        return FakeAudioSystem::default_output();
    }
    bool entered() {
        std::lock_guard lock(mutex_);
        return entered_;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            free_ = true;
        }
        released_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool entered_ = false;
    bool free_ = false;
};

}  // namespace

TEST(ComputerAudioHang, CloseReturnsWithinItsBoundWhenTheSoundSystemHangs) {
    auto hanging = std::make_shared<HangingAudioSystem>();
    hanging->add_device("speakers", 0.5);
    hanging->set_default("speakers");
    {
        ComputerAudio audio(hanging);
        const auto asked = std::chrono::steady_clock::now();
        audio.request("poll");  // the owner never waits for the answer
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(50));
        for (int i = 0; i < 200 && !hanging->entered(); ++i) QThread::msleep(5);
        ASSERT_TRUE(hanging->entered());
        const auto started = std::chrono::steady_clock::now();
        audio.close();
        const auto waited = std::chrono::steady_clock::now() - started;
        EXPECT_GE(waited, std::chrono::milliseconds(2900));
        EXPECT_LT(waited, std::chrono::milliseconds(3500));
    }
    // The worker, left behind, ends by itself once the call returns.
    hanging->release();
    for (int i = 0; i < 200 && hanging.use_count() > 1; ++i) QThread::msleep(5);
    EXPECT_EQ(hanging.use_count(), 1);
}

TEST_F(ComputerAudioTest, IsolationMutesOthersAndGivesBackTheirStates) {
    system->add_stream("speakers", {"own-1", OWN, false});
    system->add_stream("speakers", {"own-2", OWN, false});
    system->add_stream("speakers", {"player", 4000, false});
    system->add_stream("speakers", {"player-2", 4000, false});  // same program, second stream
    system->add_stream("speakers", {"quiet", 4100, true});      // muted before isolation
    ComputerAudio audio(system);
    audio.request("isolate", true);
    EXPECT_EQ(take(audio, 2), (Results{isolated(true), volume(50)}));
    EXPECT_FALSE(system->muted("own-1"));
    EXPECT_FALSE(system->muted("own-2"));
    EXPECT_TRUE(system->muted("player"));
    EXPECT_TRUE(system->muted("player-2"));
    EXPECT_TRUE(system->muted("quiet"));

    // The user unmutes a stream: the next poll mutes it again. A stream that appears without
    // a notification is caught by the next command, here a volume change.
    system->set_stream_muted("player", false);
    audio.request("poll");
    take(audio, 1);
    EXPECT_TRUE(system->muted("player"));
    system->add_stream("speakers", {"late", 4200, false});
    audio.request("volume", 60.0);
    take(audio, 1);
    EXPECT_TRUE(system->muted("late"));

    // A notified stream is muted at once; one that ended before the restore is ignored.
    system->start_stream("speakers", {"notified", 4300, false});
    EXPECT_TRUE(system->muted("notified"));
    system->end_stream("player-2");

    audio.request("isolate", false);
    EXPECT_EQ(take(audio, 2), (Results{isolated(false), volume(60)}));
    EXPECT_FALSE(system->muted("player"));
    EXPECT_FALSE(system->muted("late"));
    EXPECT_FALSE(system->muted("notified"));
    EXPECT_TRUE(system->muted("quiet"));
    EXPECT_EQ(system->active_watches(), 0);

    // While off, a new stream is left alone.
    system->start_stream("speakers", {"after", 4400, false});
    EXPECT_FALSE(system->muted("after"));
    // On again on the same device: the notification is registered anew.
    audio.request("isolate", true);
    take(audio, 2);
    EXPECT_EQ(system->watches_made(), 2);
    EXPECT_TRUE(system->muted("after"));
    audio.close();
    EXPECT_FALSE(system->muted("after"));
    EXPECT_EQ(system->active_watches(), 0);
}

TEST_F(ComputerAudioTest, DefaultDeviceChangeRegistersOnBoth) {
    system->add_device("headphones", 0.3);
    system->add_stream("speakers", {"a", 4000, false});
    system->add_stream("headphones", {"b", 4001, false});
    ComputerAudio audio(system);
    audio.request("isolate", true);
    take(audio, 2);
    system->set_default("headphones");
    audio.request("poll");
    EXPECT_EQ(take(audio, 1), Results{volume(30)});
    EXPECT_EQ(system->active_watches(), 2);
    EXPECT_TRUE(system->muted("a"));
    EXPECT_TRUE(system->muted("b"));
    system->start_stream("speakers", {"c", 4002, false});  // the old device's watch still works
    EXPECT_TRUE(system->muted("c"));
    audio.request("isolate", false);
    take(audio, 2);
    EXPECT_EQ(system->active_watches(), 0);
    EXPECT_FALSE(system->muted("a"));
    EXPECT_FALSE(system->muted("b"));
    EXPECT_FALSE(system->muted("c"));
}

TEST_F(ComputerAudioTest, FailingStreamsFailTheCommand) {
    system->add_stream("speakers", {"stubborn", 4000, false});
    system->add_stream("speakers", {"after", 4001, false});
    system->fail_mute_of("stubborn");
    ComputerAudio audio(system);
    // "isolate" that fails switches isolation off again.
    audio.request("isolate", true);
    Results got = take(audio, 3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], isolated(true));
    EXPECT_EQ(got[1], isolated(false));
    EXPECT_TRUE(is_error(got[2]));
    EXPECT_FALSE(system->muted("after"));  // the pass stopped at the failing stream

    // Once on, a failing poll reports only the error and isolation stays on; a failing
    // notification does the same.
    auto working = std::make_shared<FakeAudioSystem>();
    working->add_device("speakers", 0.5);
    working->set_default("speakers");
    ComputerAudio second(working);
    second.request("isolate", true);
    take(second, 2);
    working->add_stream("speakers", {"broken", 4000, false});
    working->fail_mute_of("broken");
    second.request("poll");
    got = take(second, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(is_error(got[0]));
    working->start_stream("speakers", {"broken-2", 4001, false});
    working->fail_mute_of("broken-2");
    working->start_stream("speakers", {"fine", 4002, false});
    EXPECT_TRUE(working->muted("fine"));
}

TEST_F(ComputerAudioTest, SavedStatesSurviveACrash) {
    QTemporaryDir dir;
    const QString path = dir.filePath("isolation.json");
    system->add_stream("speakers", {"player", 4000, false});
    {
        ComputerAudio audio(system, path);
        audio.request("isolate", true);
        take(audio, 2);
        ASSERT_TRUE(QFile::exists(path));
        EXPECT_TRUE(read_file(path).contains("\"player\""));
        audio.request("isolate", false);
        take(audio, 2);
        EXPECT_FALSE(QFile::exists(path));
    }

    // A run that crashed left two streams muted; one of them now belongs to another program.
    system->set_stream_muted("player", true);
    system->add_stream("speakers", {"reused", 9999, true});
    ASSERT_TRUE(write_file(path, R"([{"id": "player", "process_id": 4000, "muted": false},
                   {"id": "reused", "process_id": 4001, "muted": false}])"));
    ComputerAudio audio(system, path);
    audio.request("poll");
    take(audio, 1);
    EXPECT_FALSE(system->muted("player"));
    EXPECT_TRUE(system->muted("reused"));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ComputerAudioTest, SavedStatesWaitForTheSoundSystem) {
    QTemporaryDir dir;
    const QString path = dir.filePath("isolation.json");
    system->add_stream("speakers", {"player", 4000, true});
    ASSERT_TRUE(write_file(path, R"([{"id": "player", "process_id": 4000, "muted": false}])"));
    system->set_default("");  // the sound server is not up yet
    ComputerAudio audio(system, path);
    audio.request("poll");
    ASSERT_EQ(take(audio, 1).size(), 1u);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(system->muted("player"));
    system->set_default("speakers");
    audio.request("poll");
    EXPECT_EQ(take(audio, 1), Results{volume(50)});
    EXPECT_FALSE(system->muted("player"));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ComputerAudioTest, SavedStatesOutliveIsolationAndCloseWhileTheSoundSystemIsAway) {
    QTemporaryDir dir;
    const QString path = dir.filePath("isolation.json");
    system->add_stream("speakers", {"player", 4000, true});
    const QByteArray record = R"([{"id": "player", "process_id": 4000, "muted": false}])";
    ASSERT_TRUE(write_file(path, record));
    system->set_default("");
    {
        ComputerAudio audio(system, path);
        audio.request("isolate", false);
        take(audio, 2);
        audio.close();
    }
    EXPECT_EQ(read_file(path), record);
    // The next run, with the server up, gives the stream back and only then drops the record.
    system->set_default("speakers");
    ComputerAudio audio(system, path);
    audio.request("poll");
    take(audio, 1);
    EXPECT_FALSE(system->muted("player"));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ComputerAudioTest, DamagedSavedStatesDoNotStopTheWorker) {
    QTemporaryDir dir;
    const QString path = dir.filePath("isolation.json");
    system->add_stream("speakers", {"player", 4000, true});
    ASSERT_TRUE(write_file(path, R"([7, {"id": 3}, {"id": "player", "process_id": "4000"}, {"id": "player", "process_id": 4000.5},
                   {"id": "player", "process_id": 4000, "muted": "no"}])"));
    ComputerAudio audio(system, path);
    audio.request("poll");
    EXPECT_EQ(take(audio, 1), Results{volume(50)});
    EXPECT_FALSE(system->muted("player"));  // the one readable entry was restored
    EXPECT_FALSE(QFile::exists(path));
}

// ---- against a real sound server (the private null sink of the test command) ----

using test_support::SinkStateGuard;
using test_support::sound_server_reachable;

namespace {

// Another program playing silence, ended when the test ends.
class SilencePlayer {
public:
    SilencePlayer() { process_.start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("/dev/zero")}); }
    ~SilencePlayer() {
        process_.kill();
        process_.waitForFinished(2000);
    }
    qint64 pid() const { return process_.processId(); }

private:
    QProcess process_;
};

// The stream of process `pid` on the default sink, waiting at most three seconds for it.
std::optional<AudioStream> stream_of(PulseAudioSystem& system, qint64 pid, std::optional<bool> muted = std::nullopt) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const AudioStream& stream : system.streams(system.default_output())) {
            if (stream.process_id == pid && (!muted || stream.muted == *muted)) return stream;
        }
        QThread::msleep(30);
    }
    return std::nullopt;
}

void volume_and_isolation_on(const QString& sink) {
    PulseAudioSystem system;
    ComputerAudio audio(std::make_shared<PulseAudioSystem>());
    audio.request("volume", 37.0);
    EXPECT_EQ(take(audio, 1), Results{volume(37)});
    EXPECT_NEAR(system.master_volume(sink), 0.37, 0.0005);
    // A poll reads the default device's loudest channel in one question, as the sink list gives it.
    // A change made elsewhere reaches the worker's connection as the server's notification,
    // a moment after the program that made it has ended: a poll soon after shows it.
    PulseAudioSystem::pactl({"--", "set-sink-volume", sink, "30%", "45%"});
    EXPECT_EQ(system.default_master_volume(), system.master_volume(sink));
    Results polled;
    for (int i = 0; i < 50 && polled != Results{volume(45)}; ++i) {
        audio.request("poll");
        polled = take(audio, 1, 0);
        if (polled != Results{volume(45)}) QThread::msleep(20);
    }
    EXPECT_EQ(polled, Results{volume(45)});
    // With no change since, polls are answered from what the connection last read.
    for (int i = 0; i < 3; ++i) {
        audio.request("poll");
        EXPECT_EQ(take(audio, 1, 0), Results{volume(45)});
    }
    audio.request("volume", 37.0);
    EXPECT_EQ(take(audio, 1), Results{volume(37)});

    SilencePlayer first;
    ASSERT_TRUE(stream_of(system, first.pid(), false)) << "pacat's stream did not appear";
    audio.request("isolate", true);
    EXPECT_EQ(take(audio, 2), (Results{isolated(true), volume(37)}));
    EXPECT_TRUE(stream_of(system, first.pid(), true)) << "the running stream was not muted";

    SilencePlayer second;  // started later: muted by the notification, without a poll
    EXPECT_TRUE(stream_of(system, second.pid(), true)) << "the new stream was not muted";

    audio.request("isolate", false);
    EXPECT_EQ(take(audio, 2), (Results{isolated(false), volume(37)}));
    EXPECT_TRUE(stream_of(system, first.pid(), false));
    EXPECT_TRUE(stream_of(system, second.pid(), false));
    audio.close();
}

}  // namespace

// The sink is shared with the other test programs: it is put back exactly as it was, also
// when the test fails half-way (the binary runs serially under ctest for the same reason).
TEST(ComputerAudioPulse, VolumeAndIsolationOnTheServer) {
    if (!sound_server_reachable()) GTEST_SKIP() << "no PulseAudio server is reachable (pactl info failed)";
    QStringList before;
    {
        SinkStateGuard guard;
        before = guard.channel_volumes();
        volume_and_isolation_on(guard.sink());
    }
    EXPECT_EQ(SinkStateGuard().channel_volumes(), before);
}

TEST(ComputerAudioPulse, UnreachableServerReportsErrors) {
    const QByteArray previous = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/dazaro-no-server");
    {
        ComputerAudio audio(std::make_shared<PulseAudioSystem>());
        audio.request("poll");
        audio.request("volume", 50.0);
        const Results got = take(audio, 2);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_TRUE(is_error(got[0]));
        EXPECT_TRUE(is_error(got[1]));
        audio.close();
    }
    if (previous.isNull()) {
        qunsetenv("PULSE_SERVER");
    } else {
        qputenv("PULSE_SERVER", previous);
    }
}

// `pactl subscribe` ends with the server it follows: after a restart of the sound server no new
// stream was seen again, and the isolation left every later program audible.
TEST(ComputerAudioPulse, NewStreamsAreSeenAgainAfterTheServerRestarts) {
    test_support::PrivateSoundServer server;
    if (!server.start()) GTEST_SKIP() << "pulseaudio could not be started";
    const QByteArray previous = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", server.address().toUtf8());
    {
        PulseAudioSystem system;
        std::mutex lock;
        std::vector<qint64> seen;
        const auto watch = system.watch_new_streams(system.default_output(), [&](const AudioStream& stream) {
            const std::lock_guard<std::mutex> hold(lock);
            seen.push_back(stream.process_id);
        });
        const auto sees = [&](qint64 pid) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (std::chrono::steady_clock::now() < deadline) {
                {
                    const std::lock_guard<std::mutex> hold(lock);
                    if (std::find(seen.begin(), seen.end(), pid) != seen.end()) return true;
                }
                QThread::msleep(50);
            }
            return false;
        };
        for (int restart = 0; restart < 2; ++restart) {
            SCOPED_TRACE(restart);
            server.kill();
            ASSERT_TRUE(server.start());
            SilencePlayer player;
            EXPECT_TRUE(sees(player.pid()));
        }
        watch->stop();
    }
    if (previous.isNull()) {
        qunsetenv("PULSE_SERVER");
    } else {
        qputenv("PULSE_SERVER", previous);
    }
}
