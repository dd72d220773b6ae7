// Real playback of generated WAV files through the GStreamer backend into the private
// PulseAudio null sink that the test command starts. Skipped when no sound server answers.

#include "raravu_rarive/audio/audio.h"
#include "raravu_rarive/core/clock.h"
#include "raravu_rarive/settings/resources.h"
#include "support/wav_writer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace raravu_rarive;

namespace {

bool sound_server_reachable() {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    if (!pactl.waitForFinished(3000)) {
        pactl.kill();
        pactl.waitForFinished(1000);
        return false;
    }
    return pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
}

// Runs the event loop until `done` holds or `timeout_ms` has passed.
template <typename Predicate>
bool wait_until(Predicate done, int timeout_ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout_ms) return false;
        QTest::qWait(10);
    }
    return true;
}

struct RealPlayback : ::testing::Test {
    QTemporaryDir dir;
    PlaylistState state;
    AudioConfig config;
    QStringList rejected;
    std::unique_ptr<PlaylistController> playlist;

    void SetUp() override {
        if (!sound_server_reachable()) GTEST_SKIP() << "no PulseAudio server reachable: run under ./test.sh (tools/null_sink.sh)";
    }

    QString tone(const QString& name, double seconds, double frequency = 440.0) {
        QString path = QDir(dir.path()).filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        test_support::write_sine_wav(path, seconds, frequency, -12.0);
        return QFileInfo(path).canonicalFilePath();
    }

    QString garbage(const QString& name) {
        QString path = QDir(dir.path()).filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(8000, 'x'));
        return QFileInfo(path).canonicalFilePath();
    }

    void build() {
        playlist = std::make_unique<PlaylistController>(state, system_clock(), nullptr, &config, &rejected);
    }
};

TEST_F(RealPlayback, StartPositionIsHonouredOnceTheMediaHasLoaded) {
    state.files << tone(QStringLiteral("long.wav"), 6.0);
    build();
    playlist->play_index(0, 3000);
    ASSERT_TRUE(wait_until([&] { return playlist->player->playback_state() == QMediaPlayer::PlayingState &&
                                        playlist->player->position() >= 3100; },
                           5000));
    EXPECT_LT(playlist->player->position(), 5000);  // started near 3 s, not from the beginning
}

TEST_F(RealPlayback, CrossfadeOverlapsTheTwoPlayers) {
    state.files << tone(QStringLiteral("a.wav"), 3.0, 440) << tone(QStringLiteral("b.wav"), 3.0, 660);
    state.repeat_mode = QStringLiteral("off");
    config.fade_mode = QStringLiteral("crossfade");
    config.fade_ms = 1000;
    build();
    QSignalSpy changed(playlist.get(), &PlaylistController::track_changed);
    MediaDeck* first = playlist->player;
    playlist->play_index(0);
    ASSERT_TRUE(wait_until([&] { return changed.count() >= 2; }, 8000));
    EXPECT_EQ(changed[1][0].toInt(), 1);
    EXPECT_NE(playlist->player, first);
    // At the moment of the change the former track still sounds as a tail.
    EXPECT_NE(playlist->_tail_until, 0.0);
    EXPECT_EQ(first->playback_state(), QMediaPlayer::PlayingState);
    EXPECT_EQ(playlist->player->playback_state(), QMediaPlayer::PlayingState);
    ASSERT_TRUE(wait_until([&] { return playlist->_tail_until == 0.0; }, 3000));
    EXPECT_EQ(first->playback_state(), QMediaPlayer::StoppedState);
}

TEST_F(RealPlayback, EndOfMediaMovesToTheNextRow) {
    state.files << tone(QStringLiteral("one.wav"), 1.0) << tone(QStringLiteral("two.wav"), 1.0);
    state.repeat_mode = QStringLiteral("off");
    config.fade_ms = 200;
    build();
    QSignalSpy changed(playlist.get(), &PlaylistController::track_changed);
    playlist->play_index(0);
    ASSERT_TRUE(wait_until([&] { return changed.count() >= 2; }, 6000));
    EXPECT_EQ(changed[1][0].toInt(), 1);
    EXPECT_EQ(state.current_index, 1);
    // The last row ends and, without repeat, the playlist stops there.
    ASSERT_TRUE(wait_until([&] { return playlist->player->playback_state() == QMediaPlayer::StoppedState; }, 6000));
    EXPECT_EQ(state.current_index, 1);
}

TEST_F(RealPlayback, UndecodableFileIsRejectedExactlyOnce) {
    state.files << garbage(QStringLiteral("broken.wav")) << tone(QStringLiteral("fine.wav"), 2.0);
    build();
    QSignalSpy rejected_spy(playlist.get(), &PlaylistController::track_rejected);
    QSignalSpy changed(playlist.get(), &PlaylistController::track_changed);
    playlist->play_index(0);
    ASSERT_TRUE(rejected_spy.wait(5000));
    EXPECT_EQ(rejected_spy[0][1].toString(), QStringLiteral("decoder-error"));
    // The next row plays, and the repeated errors of the one bad load stay unreported.
    ASSERT_TRUE(wait_until([&] { return playlist->player->playback_state() == QMediaPlayer::PlayingState; }, 3000));
    QTest::qWait(700);
    EXPECT_EQ(rejected_spy.count(), 1);
    EXPECT_EQ(state.files.size(), 1);
    EXPECT_EQ(changed.back()[1].toString(), state.files[0]);
}

TEST_F(RealPlayback, AdhanFallsBackToTheBuiltInRecording) {
    const QString app = dir.path() + QStringLiteral("/app");
    ScopedApplicationFolder folder(app);
    // WAV content under the built-in name: the decoder goes by content, not by name.
    const QString builtin = QDir(app).filePath(QStringLiteral("assets/builtin_audio/adhans/fajr.mp3"));
    QDir().mkpath(QFileInfo(builtin).path());
    test_support::write_sine_wav(builtin, 1.0, 550, -12.0);
    const QString broken = garbage(QStringLiteral("assigned.mp3"));
    config.assignments[QStringLiteral("fajr")] = broken;
    build();
    AdhanCoordinator adhan(*playlist, config, system_clock());
    QSignalSpy rejected_spy(&adhan, &AdhanCoordinator::clip_rejected);
    QSignalSpy finished(&adhan, &AdhanCoordinator::adhan_finished);
    adhan.play_adhan(QStringLiteral("fajr"));
    ASSERT_TRUE(finished.wait(8000));
    ASSERT_EQ(rejected_spy.count(), 1);
    EXPECT_EQ(rejected_spy[0][0].toString(), broken);
    EXPECT_EQ(QFileInfo(adhan.player->source().toLocalFile()).canonicalFilePath(),
              QFileInfo(builtin).canonicalFilePath());
    EXPECT_EQ(finished[0][0].toString(), QStringLiteral("fajr"));
}

}  // namespace
