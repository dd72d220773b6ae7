// Real playback of generated files of every format the program plays, through the GStreamer
// backend into the private PulseAudio null sink that the test command starts (skipped when no
// sound server answers), and a dying sound server of the test's own.

// GStreamer first: its headers use names that Qt's keywords would take.
#include <gst/gst.h>

#include "raravu_rarive/audio/adhan_coordinator.h"
#include "raravu_rarive/audio/playlist_controller.h"
#include "raravu_rarive/audio/seam_probe.h"
#include "raravu_rarive/audio/volume_control.h"
#include "raravu_rarive/core/clock.h"
#include "raravu_rarive/platform/gst_deck.h"
#include "raravu_rarive/programme/broadcast_sequence.h"
#include "raravu_rarive/settings/resources.h"
#include "support/audio_fixtures.h"
#include "support/wav_writer.h"

#include <QAudioDecoder>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace raravu_rarive;
using test_support::sound_server_reachable;
using test_support::write_encoded_tone;

namespace {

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

QString local_file_of(const MediaDeck& deck) { return deck.source().toLocalFile(); }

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

// A row started part-way in, as a synchronisation with the rundown starts one, plays on from its
// place while the GUI thread is still busy with the change of track: the deck sought and started
// only once that thread got round to it, and sounded as late as it had been busy, and as much
// again (its stream had waited paused for as long).
TEST_F(RealPlayback, ARowStartedPartWayInPlaysOnWhileTheGuiThreadIsBusy) {
    for (const bool preloaded : {false, true}) {
        SCOPED_TRACE(preloaded ? "loaded on the standby deck" : "on no deck");
        state = PlaylistState{};
        state.files << tone(QStringLiteral("before.wav"), 20.0) << tone(QStringLiteral("row.wav"), 20.0, 660);
        build();
        if (preloaded) {
            playlist->play_index(0);
            ASSERT_TRUE(wait_until([&] { return playlist->_standby_player->is_loaded(); }, 8000));
            playlist->pause();
        }
        bool busy = true;
        QObject::connect(playlist.get(), &PlaylistController::track_changed, [&busy] {
            if (std::exchange(busy, false)) std::this_thread::sleep_for(std::chrono::milliseconds(4000));
        });
        playlist->play_index(1, 5000);
        QTest::qWait(100);  // the deck hears what its pipeline did meanwhile
        EXPECT_EQ(playlist->player->playback_state(), QMediaPlayer::PlayingState);
        EXPECT_GE(playlist->player->position(), 6500);  // before: 5000, where it waited for the GUI thread
        EXPECT_LT(playlist->player->position(), 9500);
        playlist.reset();
    }
}

// What the station does to the playlist every day: a track that waited loaded (the saved one at
// start-up, the next row on the standby deck), one paused through a protected window, one started
// part-way in by the rundown. A player that reported playing stayed silent for about as long as
// the track had waited loaded, and a resumed one for good; its position moved all the same.
TEST_F(RealPlayback, APlaylistTrackSoundsAtOnceHoweverItWasLeft) {
    struct Case {
        const char* situation;
        std::function<void(PlaylistController&)> leave;
        std::function<void(PlaylistController&)> resume;
    };
    const std::vector<Case> cases{
        {"waited loaded", [](PlaylistController& p) { p.prepare_saved_track(); },
         [](PlaylistController& p) { p.toggle_play_pause(); }},
        {"paused through an Adhan", [this](PlaylistController& p) {
             p.play_index(0);
             QTest::qWait(1000);
             AdhanCoordinator adhan(p, config, system_clock());
             adhan.play_adhan(QStringLiteral("dhuhr"), std::nullopt, true, tone(QStringLiteral("adhan.wav"), 2.0, 1000));
             wait_until([&] { return !adhan.is_active(); }, 6000);
         },
         [](PlaylistController& p) { p.player->play(); }},
        {"started part-way in", [](PlaylistController&) {}, [](PlaylistController& p) { p.play_index(0, 4000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        state = PlaylistState{};
        state.files << tone(QStringLiteral("waiting.wav"), 8.0);
        state.current_index = 0;
        config.fade_ms = 0;
        build();
        c.leave(*playlist);
        QTest::qWait(10000);
        test_support::SinkMonitor monitor;
        c.resume(*playlist);
        // A busy machine may take a few seconds to start any stream; the fault was silence for
        // as long as the track had waited (10 s here), or for good.
        EXPECT_TRUE(monitor.wait_for_sound(6000));
        playlist->stop();
    }
}

// The studio tick loads the next Adhan on its player up to 30 s ahead: the built-in MP3 Adhan,
// loaded so, was digital silence from its start to past its end.
TEST_F(RealPlayback, AnAdhanThatWaitedLoadedSoundsAtItsStart) {
    const QString file = write_encoded_tone(dir.path(), QStringLiteral("adhan.mp3"), QStringLiteral("mp3-cbr"), 44100, 2, 4.0);
    ASSERT_FALSE(file.isEmpty());
    build();
    AdhanCoordinator adhan(*playlist, config, system_clock());
    adhan.player->set_source(QUrl::fromLocalFile(file));
    QTest::qWait(3000);
    test_support::SinkMonitor monitor;
    adhan.play_adhan(QStringLiteral("dhuhr"), std::nullopt, false, file);
    EXPECT_TRUE(monitor.wait_for_sound(2500));  // silent, it stayed so past its 4 s
    adhan.stop_adhan();
}

TEST_F(RealPlayback, TheOnAirDeckTakesTheLevelersVolumeAndTheStandbyLoadsInSilence) {
    state.files << tone(QStringLiteral("a.wav"), 3.0) << tone(QStringLiteral("b.wav"), 3.0);
    config.fade_ms = 0;
    build();
    playlist->play_index(0);
    EXPECT_EQ(playlist->volume_leveler->deck(), playlist->player);
    EXPECT_NEAR(playlist->player->volume(), 0.7, 0.01);  // the leveler's, from the start
    ASSERT_TRUE(wait_until([&] { return playlist->_standby_player->is_loaded(); }, 5000));
    EXPECT_EQ(playlist->_standby_player->volume(), 0.0);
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

// A FLAC cut short whose header still tells its full length, started past the bytes left, as a
// synchronisation starts a row part-way in: its deck played on with its place frozen and never
// told an end, so the air stood silent on it.
TEST_F(RealPlayback, ARowStartedPastTheBytesOfACutFileGoesOnToTheNextRow) {
    // `sought`: started from its beginning, then sent on to its place once a second, as the
    // synchronisation does with a row on the air that lags its plan.
    struct Case { int rate; int channels; qint64 start_ms; bool preloaded; bool sought; };
    const Case cases[] = {{44100, 1, 4000, false, false}, {44100, 1, 7000, false, false}, {22050, 2, 8000, false, false},
                          {44100, 1, 4000, true, false},  {44100, 1, 7000, true, false},  {44100, 1, 5000, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 Hz, %2 channels, from %3 ms%4").arg(c.rate).arg(c.channels).arg(c.start_ms)
                         .arg(c.preloaded ? ", loaded on the standby deck" : c.sought ? ", sought" : "").toStdString());
        state = PlaylistState{};
        const QString name = QStringLiteral("cut-%1-%2.flac").arg(c.rate).arg(c.start_ms);
        const QString cut = write_encoded_tone(dir.path(), name, QStringLiteral("flac"), c.rate, c.channels, 10.0);
        ASSERT_FALSE(cut.isEmpty());
        QFile file(cut);
        ASSERT_TRUE(file.resize(file.size() / 3));
        state.files << tone(QStringLiteral("before.wav"), 20.0) << cut << tone(QStringLiteral("next.wav"), 4.0);
        state.repeat_mode = QStringLiteral("off");
        build();
        if (c.preloaded) {
            playlist->play_index(0);
            ASSERT_TRUE(wait_until([&] { return playlist->_standby_player->is_loaded(); }, 8000));
        }
        playlist->play_index(1, c.sought ? 0 : c.start_ms);
        QTimer sync;
        QObject::connect(&sync, &QTimer::timeout, [&] {
            if (state.current_index == 1 && std::llabs(playlist->player->position() - c.start_ms) > 1000) playlist->seek(c.start_ms);
        });
        if (c.sought) sync.start(1000);
        EXPECT_TRUE(wait_until([&] { return state.current_index == 2 &&
                                            playlist->player->playback_state() == QMediaPlayer::PlayingState; },
                               8000));
        playlist.reset();
    }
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

TEST_F(RealPlayback, ARejectedRowNeverHoldsUpTheGuiThread) {
    const QString next = tone(QStringLiteral("next.wav"), 3.0);
    state.files << garbage(QStringLiteral("broken.mp3")) << next;
    build();
    QSignalSpy rejected_spy(playlist.get(), &PlaylistController::track_rejected);
    // The longest time the event loop went without serving a 10 ms timer.
    QElapsedTimer gap;
    qint64 longest = 0;
    QTimer beat;
    beat.setInterval(10);
    QObject::connect(&beat, &QTimer::timeout, [&] { longest = std::max(longest, gap.restart()); });
    gap.start();
    beat.start();
    playlist->play_index(0);
    ASSERT_TRUE(wait_until([&] { return rejected_spy.count() == 1 && playlist->player->position() >= 500; }, 8000));
    // A probe of the file on the GUI thread held it for seconds; a loaded machine may pause the
    // loop a few hundred milliseconds on its own.
    EXPECT_LT(longest, 1000);
    EXPECT_EQ(state.files, QStringList{next});
}

// A FIFO put in a file's place held the GUI thread in its open until someone wrote to it: the
// deck passes it over like a missing file, at preload and at play, and the Adhan falls back.
TEST_F(RealPlayback, AFifoUnderAnAudioNameNeverHoldsTheGuiThread) {
    const QString app = dir.path() + QStringLiteral("/app");
    ScopedApplicationFolder folder(app);
    const QString builtin = QDir(app).filePath(QStringLiteral("assets/builtin_audio/adhans/dhuhr.mp3"));
    QDir().mkpath(QFileInfo(builtin).path());
    test_support::write_sine_wav(builtin, 1.0, 550, -12.0);
    const QString fifo = QDir(dir.path()).filePath(QStringLiteral("adhan.wav"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString next = tone(QStringLiteral("next.wav"), 3.0);
    state.files << fifo << next;
    config.assignments[QStringLiteral("dhuhr")] = fifo;
    build();
    AdhanCoordinator adhan(*playlist, config, system_clock());
    QSignalSpy started(&adhan, &AdhanCoordinator::adhan_started);
    QElapsedTimer held;
    held.start();
    // Preloaded as the Adhan is near, then played on its minute.
    adhan.player->set_source(QUrl::fromLocalFile(fifo));
    QTest::qWait(200);
    adhan.play_adhan(QStringLiteral("dhuhr"));
    ASSERT_TRUE(wait_until([&] { return adhan.player->playback_state() == QMediaPlayer::PlayingState; }, 1000));
    EXPECT_EQ(QFileInfo(local_file_of(*adhan.player)).canonicalFilePath(), QFileInfo(builtin).canonicalFilePath());
    adhan.stop_adhan();
    // Put on the air directly, the row is passed over for the next one.
    playlist->player->set_source(QUrl::fromLocalFile(fifo));
    playlist->player->play();
    QSignalSpy errors(playlist->player, &MediaDeck::error_occurred);
    ASSERT_TRUE(errors.wait(1000));
    EXPECT_LT(held.elapsed(), 4000);
}

// The meters' audio comes from the deck's streaming thread: a deck deleted while it plays (its
// owner going) must hand nothing on after it, nor to it.
TEST_F(RealPlayback, ADeckDeletedWhilePlayingHandsNoAudioOnAfterIt) {
    auto* deck = new GstDeck;
    int buffers = 0;
    QObject::connect(deck, &MediaDeck::audio_measured, [&buffers](const AudioLevels&) { ++buffers; });
    deck->set_source(QUrl::fromLocalFile(tone(QStringLiteral("tapped.wav"), 5.0)));
    deck->play();
    ASSERT_TRUE(wait_until([&] { return buffers > 0 && deck->position() >= 500; }, 5000));
    delete deck;
    buffers = 0;
    QTest::qWait(400);
    EXPECT_EQ(buffers, 0);
}

// Qt's own decoders start a watch of the sound server's devices, whose PulseAudio provider holds
// on to a request at every event the server sends (a stream started, a volume set): a station's
// memory grew with every row it played. The program names no device, so the provider stays off,
// whatever decoder comes after the first deck.
TEST_F(RealPlayback, NoWatchOfTheServersDevicesStartsBesideTheDecks) {
    GstDeck deck;
    deck.set_source(QUrl::fromLocalFile(tone(QStringLiteral("first.wav"), 1.0)));
    ASSERT_TRUE(wait_until([&] { return deck.is_loaded(); }, 5000));
    QAudioDecoder decoder;
    decoder.setSource(QUrl::fromLocalFile(tone(QStringLiteral("probed.wav"), 1.0)));
    decoder.start();
    GstDeviceProvider* provider = gst_device_provider_factory_get_by_name("pulsedeviceprovider");
    ASSERT_NE(provider, nullptr);
    EXPECT_FALSE(gst_device_provider_is_started(provider));
    gst_object_unref(provider);
}

// A deck woken from rest to play from its start heads for playing before it has prerolled: a
// pause that comes meanwhile must still hold it silent, however long the GUI thread is busy.
TEST_F(RealPlayback, ADeckPausedAsItWakesStaysSilent) {
    GstDeck deck;
    deck.set_source(QUrl::fromLocalFile(tone(QStringLiteral("resting.wav"), 5.0)));
    ASSERT_TRUE(wait_until([&] { return deck.is_loaded(); }, 5000));
    QTest::qWait(300);  // at rest
    test_support::SinkMonitor monitor;
    deck.play();
    deck.pause();
    QThread::msleep(600);
    EXPECT_FALSE(monitor.wait_for_sound(1000));
    EXPECT_EQ(deck.playback_state(), QMediaPlayer::PausedState);
    deck.play();
    EXPECT_TRUE(monitor.wait_for_sound(3000));
}

// A deck told to play from a place as it loads is carried on to its sound by the pipeline; told
// to stop or pause before that, it stays silent, as the GUI thread last told it.
TEST_F(RealPlayback, ADeckStoppedOrPausedAsItLoadsStaysSilent) {
    const QUrl url = QUrl::fromLocalFile(tone(QStringLiteral("loading.wav"), 8.0));
    for (const bool stopped : {true, false}) {
        SCOPED_TRACE(stopped ? "stopped" : "paused");
        GstDeck deck;
        test_support::MonitorLevel monitor;
        ASSERT_TRUE(monitor.wait_for([](double) { return true; }, 1, 5000));  // it records
        deck.set_source(url);
        deck.set_position(3000);
        deck.play();
        stopped ? deck.stop() : deck.pause();
        QThread::msleep(600);  // what the pipeline does meanwhile is its own
        EXPECT_FALSE(monitor.wait_for([](double db) { return db > -40.0; }, 1, 1500)) << monitor.last_db() << " dBFS";
        EXPECT_NE(deck.playback_state(), QMediaPlayer::PlayingState);
    }
}

// A take starts from the fade's silence: the volume set while the deck rests holds from its
// first sample on, not only once its stream has reached the sound server.
TEST_F(RealPlayback, AVolumeSetAtRestHoldsFromTheFirstSample) {
    GstDeck deck;
    deck.set_source(QUrl::fromLocalFile(tone(QStringLiteral("former.wav"), 0.5)));
    deck.play();  // a former take, at full volume to its end
    ASSERT_TRUE(wait_until([&] { return deck.media_status() == QMediaPlayer::EndOfMedia; }, 5000));
    deck.set_source(QUrl::fromLocalFile(tone(QStringLiteral("resting.wav"), 5.0)));
    ASSERT_TRUE(wait_until([&] { return deck.is_loaded(); }, 5000));
    QTest::qWait(300);  // at rest
    deck.set_volume(0.0);
    test_support::SinkMonitor monitor;
    deck.play();
    EXPECT_FALSE(monitor.wait_for_sound(1000));
    deck.set_volume(1.0);
    EXPECT_TRUE(monitor.wait_for_sound(2000));
}

// The deck's volume is what each of its streams sounds at, however the sink came to make it. The
// sink hands a new stream only a volume set while it had none: a volume set on the playing stream
// was lost with it, and the next one (after a stop, a reload, a reconnection) sounded at full
// while the deck still said silent.
TEST_F(RealPlayback, EveryStreamOfADeckSoundsAtTheDecksVolume) {
    GstDeck deck;
    const QUrl url = QUrl::fromLocalFile(tone(QStringLiteral("held.wav"), 60.0));
    deck.set_source(url);
    deck.play();
    test_support::MonitorLevel monitor;
    const auto heard = [](double db) { return db > -20.0; };
    const auto not_silent = [](double db) { return db >= -90.0; };
    ASSERT_TRUE(monitor.wait_for(heard, 4, 5000)) << monitor.last_db();
    const std::vector<std::pair<const char*, std::function<void()>>> remakes = {
        {"pause and play", [&] { deck.pause(); QTest::qWait(200); deck.play(); }},
        {"stop and play", [&] { deck.stop(); QTest::qWait(200); deck.play(); }},
        {"seek", [&] { deck.set_position(20000); }},
        {"stop, then play from a place", [&] { deck.stop(); deck.set_position(5000); deck.play(); }},
        {"reload", [&] { deck.set_source(url); deck.play(); }},
        {"reconnect", [&] { deck.reconnect_output(); }},
    };
    for (const auto& [what, remake] : remakes) {
        deck.set_volume(0.0);  // on the stream that plays now
        remake();
        const qint64 from = deck.position();
        ASSERT_TRUE(wait_until([&] { return deck.playback_state() == QMediaPlayer::PlayingState && deck.position() > from + 500; }, 8000))
            << what;
        EXPECT_FALSE(monitor.wait_for(not_silent, 1, 1000)) << what << ": " << monitor.last_db() << " dBFS";
        deck.set_volume(1.0);
        EXPECT_TRUE(monitor.wait_for(heard, 4, 5000)) << what << ": " << monitor.last_db() << " dBFS";
    }
}

// Every format the program plays, in mono and stereo at 22.05, 44.1 and 48 kHz between them, and
// WAV of the sample sizes that reach the meters as they are decoded (8 bits) or converted (24).
struct Encoding {
    const char* format;
    const char* suffix;
    int rate;
    int channels;
};

const Encoding ENCODINGS[] = {
    {"mp3-cbr", ".mp3", 44100, 2}, {"mp3-vbr", ".mp3", 22050, 1}, {"ogg", ".ogg", 48000, 2},
    {"flac", ".flac", 22050, 2},   {"m4a", ".m4a", 48000, 1},     {"aac", ".aac", 44100, 1},
    {"wma", ".wma", 44100, 2},     {"wav-u8", ".wav", 22050, 1},  {"wav-s24", ".wav", 48000, 2},
};

QString encoded(const QTemporaryDir& dir, const Encoding& encoding, double seconds) {
    return write_encoded_tone(dir.path(),
                              QStringLiteral("%1-%2-%3%4").arg(QLatin1String(encoding.format)).arg(encoding.rate).arg(encoding.channels).arg(QLatin1String(encoding.suffix)),
                              QLatin1String(encoding.format), encoding.rate, encoding.channels, seconds);
}

void PrintTo(const Encoding& encoding, std::ostream* out) {
    *out << encoding.format << ' ' << encoding.rate << " Hz, " << encoding.channels << " channels";
}

struct FormatPlayback : RealPlayback, ::testing::WithParamInterface<Encoding> {
    // Plays on until the position has passed `position_ms` on row `row`.
    bool plays_past(int row, qint64 position_ms, int timeout_ms) {
        return wait_until([&] { return state.current_index == row && playlist->player->playback_state() == QMediaPlayer::PlayingState &&
                                       playlist->player->position() >= position_ms; },
                          timeout_ms);
    }
};

TEST_P(FormatPlayback, PlaysFreshPreloadedAndRestored) {
    const QString file = encoded(dir, GetParam(), 3.0);
    ASSERT_FALSE(file.isEmpty());
    state.repeat_mode = QStringLiteral("off");
    {
        SCOPED_TRACE("fresh");
        state.files = QStringList{file};
        build();
        playlist->play_index(0);
        EXPECT_TRUE(plays_past(0, 1500, 6000));
    }
    {
        SCOPED_TRACE("preloaded after another track");
        state.files = QStringList{tone(QStringLiteral("lead.wav"), 2.0), file};
        build();
        MediaDeck* first = playlist->player;
        playlist->play_index(0);
        EXPECT_TRUE(plays_past(1, 1500, 9000));
        EXPECT_NE(playlist->player, first);  // the standby player had it loaded
    }
    {
        SCOPED_TRACE("restored at start-up");
        state.files = QStringList{file};
        state.current_index = 0;
        state.position_ms = 1000;
        build();
        playlist->prepare_saved_track();
        QTest::qWait(800);
        playlist->toggle_play_pause();
        EXPECT_TRUE(plays_past(0, 2000, 6000));
    }
}

// The meters read what the player plays, whatever the format: the tone's level (a quarter of
// full scale, so an RMS of 0.177) in every reading of the leveller.
TEST_P(FormatPlayback, TheMetersMeasureIt) {
    const QString file = encoded(dir, GetParam(), 2.0);
    ASSERT_FALSE(file.isEmpty());
    GstDeck deck;
    AutomaticVolumeLeveler leveler(&deck, config, [] { return 100; });
    QSignalSpy levels(&leveler, &AutomaticVolumeLeveler::level_changed);
    QSignalSpy stereo(&leveler, &AutomaticVolumeLeveler::stereo_changed);
    deck.set_source(QUrl::fromLocalFile(file));
    deck.play();
    wait_until([&] { return deck.media_status() == QMediaPlayer::EndOfMedia; }, 6000);
    deck.stop();
    ASSERT_GE(levels.size(), 5) << "the player's audio never reached the meters";
    // The first readings may hold the encoder's start (its delay, a lossy codec's pre-echo),
    // the last one its end. A lossy codec's peaks overshoot the tone's by up to a quarter
    // (0.305 of AAC seen once in a full run), while its RMS holds.
    for (qsizetype i = 2; i + 1 < levels.size(); ++i) {
        EXPECT_NEAR(levels[i][0].toDouble(), 0.25 / std::sqrt(2.0), 0.03) << "reading " << i;
        EXPECT_NEAR(levels[i][1].toDouble(), 0.25, 0.065) << "reading " << i;
        EXPECT_NEAR(stereo[i][0].toDouble(), stereo[i][1].toDouble(), 0.02) << "reading " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatPlayback, ::testing::ValuesIn(ENCODINGS),
                         [](const ::testing::TestParamInfo<Encoding>& param_info) {
                             const Encoding& encoding = param_info.param;
                             return QString::fromLatin1(encoding.format).remove(u'-').toStdString() + std::to_string(encoding.rate);
                         });

TEST(PlayableFormats, EverySuffixHasItsDemuxerAndDecoder) {
    const std::map<QString, QStringList> elements{
        {".mp3", {"mpegaudioparse", "avdec_mp3"}}, {".wav", {"wavparse"}},
        {".m4a", {"qtdemux", "avdec_aac"}},        {".aac", {"aacparse", "avdec_aac"}},
        {".flac", {"flacparse", "flacdec"}},       {".wma", {"asfdemux", "avdec_wmav2"}},
        {".ogg", {"oggdemux", "vorbisdec"}},
    };
    for (const QString& suffix : SUPPORTED_AUDIO_SUFFIXES) {
        const auto found = elements.find(suffix);
        ASSERT_NE(found, elements.end()) << "which GStreamer elements play " << suffix.toStdString() << "?";
        for (const QString& element : found->second) {
            QProcess inspect;
            inspect.start(QStringLiteral("gst-inspect-1.0"), {QStringLiteral("--exists"), element});
            const bool exists = inspect.waitForFinished(30000) && inspect.exitStatus() == QProcess::NormalExit && inspect.exitCode() == 0;
            EXPECT_TRUE(exists) << suffix.toStdString() << " needs the GStreamer element " << element.toStdString();
        }
    }
}

// `samples` of mono 16-bit PCM at `rate`, encoded by the GStreamer `encoder` elements into
// `name`; the empty text when the encoder failed.
QString encoded_samples(const QTemporaryDir& dir, const QString& name, const std::vector<qint16>& samples, int rate,
                        const QStringList& encoder) {
    const QString wav = dir.filePath(name + QStringLiteral(".wav"));
    test_support::write_wav(wav, samples, rate, 1);
    const QString output = dir.filePath(name);
    QProcess process;
    process.start(QStringLiteral("gst-launch-1.0"),
                  QStringList{QStringLiteral("-q"), QStringLiteral("filesrc"), QStringLiteral("location=") + wav, QStringLiteral("!"),
                              QStringLiteral("wavparse"), QStringLiteral("!"), QStringLiteral("audioconvert"), QStringLiteral("!")} +
                      encoder + QStringList{QStringLiteral("!"), QStringLiteral("filesink"), QStringLiteral("location=") + output});
    const bool encoded = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return encoded ? QFileInfo(output).canonicalFilePath() : QString();
}

// `seconds` of a sine at a quarter of full scale from `from` to `to` seconds, silence elsewhere.
std::vector<qint16> sine_between(double seconds, double from, double to, double frequency, int rate) {
    std::vector<qint16> samples(std::size_t(seconds * rate), 0);
    for (int i = int(from * rate); i < int(to * rate); ++i)
        samples[i] = qint16(std::lround(0.25 * 32767 * std::sin(2 * M_PI * frequency * i / rate)));
    return samples;
}

// An MP3 of `tone_seconds` of a sine at a quarter of full scale followed by `silent_seconds` of
// digital silence, encoded by LAME at 128 kbit/s; the empty text when the encoder failed.
QString tone_then_silence_mp3(const QTemporaryDir& dir, const QString& name, double tone_seconds, double silent_seconds,
                              double frequency) {
    constexpr int rate = 44100;
    return encoded_samples(dir, name + QStringLiteral(".mp3"), sine_between(tone_seconds + silent_seconds, 0, tone_seconds, frequency, rate),
                           rate, {QStringLiteral("lamemp3enc"), QStringLiteral("target=bitrate"), QStringLiteral("bitrate=128"),
                                  QStringLiteral("cbr=true")});
}

// The longest stretch, in ms, between the first and the last sound of a recording of 8 kHz
// 16-bit mono in which every 1 ms is quieter than -60 dBFS; "sound" is louder than -40 dBFS.
int longest_silence_within(const QByteArray& recording) {
    constexpr int window = 8;
    const auto* samples = reinterpret_cast<const qint16*>(recording.constData());
    std::vector<double> levels;
    for (qsizetype start = 0; start + window <= recording.size() / 2; start += window) {
        double sum = 0;
        for (int i = 0; i < window; ++i) sum += double(samples[start + i]) * samples[start + i];
        levels.push_back(std::sqrt(sum / window) / 32768.0);
    }
    const auto first = std::find_if(levels.begin(), levels.end(), [](double level) { return level > 0.01; });
    const auto last = std::find_if(levels.rbegin(), levels.rend(), [](double level) { return level > 0.01; }).base();
    int longest = 0, current = 0;
    for (auto it = first; it < last; ++it) {
        current = *it < 0.001 ? current + 1 : 0;
        longest = std::max(longest, current);
    }
    return longest;
}

// The sink's monitor as 8 kHz 16-bit mono, from start to stop.
struct SeamRecording {
    QProcess parec;
    QByteArray samples;

    bool start() {
        QObject::connect(&parec, &QProcess::readyReadStandardOutput, [this] { samples += parec.readAllStandardOutput(); });
        parec.start(QStringLiteral("parec"), {QStringLiteral("-d"), QStringLiteral("dazaro_null.monitor"), QStringLiteral("--format=s16le"),
                                              QStringLiteral("--rate=8000"), QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=5")});
        return parec.waitForStarted(3000);
    }
    void stop() {
        parec.terminate();
        parec.waitForFinished(3000);
        samples += parec.readAllStandardOutput();
    }
};

// Without a crossfade the next track starts where the sound of the one on the air ends, not
// where its player says it ends: an MP3 whose last 400 ms are silent left that much dead air.
TEST_F(RealPlayback, TheNextTrackStartsWhereTheSoundOfAnEncodedTrackEnds) {
    const QString first = tone_then_silence_mp3(dir, QStringLiteral("silent-end"), 2.0, 0.4, 440);
    const QString second = tone_then_silence_mp3(dir, QStringLiteral("next"), 1.0, 0.0, 660);
    ASSERT_FALSE(first.isEmpty() || second.isEmpty());
    state.files << first << second;
    state.repeat_mode = QStringLiteral("off");
    config.fade_ms = 0;
    build();
    QSignalSpy changed(playlist.get(), &PlaylistController::track_changed);
    SeamRecording recording;
    ASSERT_TRUE(recording.start());
    QTest::qWait(500);  // the recording runs before the first track sounds
    playlist->play_index(0);
    ASSERT_TRUE(wait_until([&] { return changed.count() == 2 && playlist->player->playback_state() == QMediaPlayer::StoppedState; }, 10000));
    QTest::qWait(300);
    recording.stop();
    // Before: some 240 ms; a start on a busy machine may come some 50 ms late.
    EXPECT_LT(longest_silence_within(recording.samples), 100);
}

// The longest run of 1 ms steps, in a recording of 8 kHz 16-bit mono, in which tones of both
// `first` and `second` Hz sound above -40 dBFS (Goertzel over 20 ms of a Hann window).
int longest_overlap_within(const QByteArray& recording, double first, double second) {
    constexpr int rate = 8000, step = 8, span = 160;
    const auto* samples = reinterpret_cast<const qint16*>(recording.constData());
    const qsizetype count = recording.size() / 2;
    const auto amplitude = [&](qsizetype start, double frequency) {
        const double coefficient = 2 * std::cos(2 * M_PI * frequency / rate);
        double s1 = 0, s2 = 0, weights = 0;
        for (int i = 0; i < span; ++i) {
            const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * i / (span - 1));
            weights += hann;
            const double s0 = hann * samples[start + i] / 32768.0 + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        return 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2)) / weights;
    };
    int longest = 0, current = 0;
    for (qsizetype start = 0; start + span <= count; start += step) {
        current = amplitude(start, first) > 0.01 && amplitude(start, second) > 0.01 ? current + 1 : 0;
        longest = std::max(longest, current);
    }
    return longest;
}

// The next track is heard where the former one ends however busy the GUI thread is then: held
// up for 200 ms across the seam, it started the next track only after that, and the air was
// silent for as long.
TEST_F(RealPlayback, ASeamHoldsWhileTheGuiThreadIsBusyAcrossIt) {
    state.files << tone(QStringLiteral("first.wav"), 2.0, 400) << tone(QStringLiteral("second.wav"), 1.0, 1000);
    state.repeat_mode = QStringLiteral("off");
    config.fade_ms = 0;
    build();
    QSignalSpy changed(playlist.get(), &PlaylistController::track_changed);
    SeamRecording recording;
    ASSERT_TRUE(recording.start());
    QTest::qWait(500);  // the recording runs before the first track sounds
    MediaDeck* first = playlist->player;
    bool held = false;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (held || first->position() < 1950) return;
        held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // from 50 ms before the seam to 150 ms after it
    });
    poll.start(2);
    playlist->play_index(0);
    ASSERT_TRUE(wait_until([&] { return changed.count() == 2 && playlist->player->playback_state() == QMediaPlayer::StoppedState; }, 30000));
    QTest::qWait(300);
    recording.stop();
    EXPECT_TRUE(held);
    EXPECT_LT(longest_silence_within(recording.samples), 30);  // before: some 200 ms
    // A splice with no overlap at all counts some 20 ms here (the analysis window straddles it);
    // this seam measures 22-30 ms, held or not.
    EXPECT_LE(longest_overlap_within(recording.samples, 400, 1000), 30);
}

// Without a crossfade the former track sounds on under the new one until it is stopped or
// ends: stopped on the next 50 ms tick after its tail, a FLAC track of 209 ms frames that was
// started first overlapped the next one by 30-37 ms.
TEST_F(RealPlayback, TheFormerTrackOfASeamStopsWhenItsTailEnds) {
    for (int i = 0; i < 3; ++i) {
        state.files << write_encoded_tone(dir.path(), QStringLiteral("%1.flac").arg(i), QStringLiteral("flac"), 22050, 2, 2.0, 440 + 110 * i);
        ASSERT_FALSE(state.files.back().isEmpty());
    }
    state.repeat_mode = QStringLiteral("off");
    config.fade_ms = 0;
    build();
    QElapsedTimer clock;
    clock.start();
    struct Tail {
        MediaDeck* deck;
        MediaDeck* next;
        double due_ms;
        qint64 next_moved_ms = -1;
        qint64 stopped_ms = -1;
    };
    std::vector<Tail> tails;
    QObject::connect(playlist.get(), &PlaylistController::track_changed, [&](int index, const QString&) {
        if (index > 0)
            tails.push_back({playlist->_standby_player, playlist->player, clock.elapsed() + playlist->_tail_duration * 1000.0});
    });
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (Tail& tail : tails) {
            if (tail.next_moved_ms < 0 && tail.next->position() > 0) tail.next_moved_ms = clock.elapsed();
            if (tail.stopped_ms < 0 && tail.deck->playback_state() == QMediaPlayer::StoppedState) tail.stopped_ms = clock.elapsed();
        }
    });
    poll.start(1);
    playlist->play_index(0);
    ASSERT_TRUE(wait_until([&] { return tails.size() == 2 && tails.back().stopped_ms >= 0; }, 15000));
    for (const Tail& tail : tails) {
        ASSERT_GE(tail.stopped_ms, 0);
        // A next track that moves late keeps the former one on until it does.
        const double due = std::max(tail.due_ms, double(tail.next_moved_ms));
        // Before: 32-44 ms late after the first track, whose stream started on an idle server
        // and reached its end later than its position said; now 15 ms at most.
        EXPECT_LT(double(tail.stopped_ms) - due, 25.0);
    }
}

// Needs no sound server: the probes only decode. The player plays the encoders' padding: LAME
// delays the end of the sound by 25 ms at 44.1 kHz, AAC by 1024 samples; and an M4A's priming
// (1024 samples) before its sound, where an opening longer than a priming counts as one.
TEST(SeamProbe, MeasuresWhereTheSoundOfEncodedFilesStartsAndEnds) {
    QTemporaryDir dir;
    const auto garbage = [&](const QString& name) {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        for (int i = 0; i < 4000; ++i) file.write(QByteArray::number(i * 7919 % 251));
        return file.fileName();
    };
    const auto tone = [&](const QString& name, const char* format, int rate, int channels) {
        return write_encoded_tone(dir.path(), name, QLatin1String(format), rate, channels, 1.0);
    };
    struct Range {
        qint64 earliest, latest;
    };
    struct Case {
        QString path;
        std::optional<Range> end, start;  // none: not measured
    };
    const Case cases[] = {
        {tone_then_silence_mp3(dir, QStringLiteral("silent-end"), 1.0, 0.5, 440), Range{1010, 1040}, {}},
        {tone(QStringLiteral("tone.aac"), "aac", 44100, 1), Range{1000, 1030}, {}},
        {garbage(QStringLiteral("random.mp3")), {}, {}},
        {tone(QStringLiteral("tone.ogg"), "ogg", 44100, 1), {}, {}},
        {tone(QStringLiteral("stereo48.m4a"), "m4a", 48000, 2), {}, Range{20, 23}},
        {tone(QStringLiteral("mono48.m4a"), "m4a", 48000, 1), {}, Range{10, 23}},  // a quieter ramp comes first
        {tone(QStringLiteral("stereo22.m4a"), "m4a", 22050, 2), {}, Range{44, 48}},
        {encoded_samples(dir, QStringLiteral("late-start.m4a"), sine_between(1.0, 0.3, 1.0, 440, 44100), 44100,
                         {QStringLiteral("avenc_aac"), QStringLiteral("!"), QStringLiteral("mp4mux")}),
         {}, Range{SeamProbe::LONGEST_SILENT_START_MS, SeamProbe::LONGEST_SILENT_START_MS}},
        {garbage(QStringLiteral("random.m4a")), {}, {}},
    };
    const auto expect_within = [](const char* what, std::optional<qint64> measured, std::optional<Range> range) {
        SCOPED_TRACE(what);
        ASSERT_EQ(measured.has_value(), range.has_value());
        if (!measured) return;
        EXPECT_GE(*measured, range->earliest);
        EXPECT_LE(*measured, range->latest);
    };
    SeamProbe probe;
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.path.toStdString());
        ASSERT_FALSE(entry.path.isEmpty());
        for (int i = 0; i < 2; ++i) {  // once per file
            probe.measure(entry.path);
            probe.measure_start(entry.path);
        }
        ASSERT_TRUE(wait_until([&] { return probe.findChildren<QAudioDecoder*>().isEmpty(); }, 15000));
        expect_within("end", probe.audible_end_ms(entry.path), entry.end);
        expect_within("start", probe.audible_start_ms(entry.path), entry.start);
    }
}

// Needs no sound server: the probe only decodes.
TEST(DecodingProbe, TellsDamagedFilesFromGoodOnesOfEveryFormat) {
    QTemporaryDir dir;
    std::vector<std::pair<QString, bool>> cases;
    for (const Encoding& encoding : ENCODINGS) cases.emplace_back(encoded(dir, encoding, 1.0), false);
    for (const char* name : {"random.mp3", "random.aac", "random.wma"}) {
        QFile file(dir.filePath(QLatin1String(name)));
        file.open(QIODevice::WriteOnly);
        for (int i = 0; i < 4000; ++i) file.write(QByteArray::number(i * 7919 % 251));
        cases.emplace_back(file.fileName(), true);
    }
    GstDeck deck;
    for (const auto& [path, damaged] : cases) {
        std::optional<bool> verdict;
        deck.probe_decoding(path, &deck, [&verdict](bool answer) { verdict = answer; });
        ASSERT_TRUE(wait_until([&] { return verdict.has_value(); }, 15000)) << path.toStdString();
        EXPECT_EQ(*verdict, damaged) << path.toStdString();
    }
}

// The test's own server, killed by its process id under a playing track and started again.
struct SoundServerOutage : ::testing::Test {
    test_support::PrivateSoundServer server;
    QTemporaryDir dir;
    PlaylistState state;
    AudioConfig config;
    QStringList rejected;
    std::unique_ptr<PlaylistController> playlist;
    std::unique_ptr<QSignalSpy> rejected_spy;
    std::unique_ptr<QSignalSpy> changed;
    QStringList healed;

    void SetUp() override {
        if (!server.start()) GTEST_SKIP() << "pulseaudio could not be started";
        qputenv("PULSE_SERVER", server.address().toUtf8());
        for (const char* name : {"a.wav", "b.wav"}) {
            state.files << dir.filePath(QLatin1String(name));
            test_support::write_sine_wav(state.files.back(), 30.0, 440.0, -12.0);
        }
        playlist = std::make_unique<PlaylistController>(state, system_clock(), nullptr, &config, &rejected);
        rejected_spy = std::make_unique<QSignalSpy>(playlist.get(), &PlaylistController::track_rejected);
        changed = std::make_unique<QSignalSpy>(playlist.get(), &PlaylistController::track_changed);
        QObject::connect(playlist.get(), &PlaylistController::self_healed, [this](const QString& kind, const QString&) { healed << kind; });
    }

    void TearDown() override { qunsetenv("PULSE_SERVER"); }

    // Starts the first row and waits until it sounds and has played `position_ms`; the next
    // row is loaded on the standby player by then, so it holds the server too.
    bool plays_until(qint64 position_ms) {
        playlist->play_index(0);
        test_support::SinkMonitor monitor(server.address());
        return monitor.wait_for_sound(8000) && wait_until([&] { return playlist->player->position() >= position_ms; }, 8000);
    }

    // Kills the server, starts it again after `down_ms` and tells whether the row sounds again
    // within 10 s; `place` is where the row stood while the server was away.
    bool comes_back_after(int down_ms, qint64& place) {
        const int restored = int(healed.count(QStringLiteral("output-restored")));
        server.kill();
        QTest::qWait(down_ms);
        place = state.position_ms;
        if (!server.start()) return false;
        test_support::SinkMonitor monitor(server.address());
        return monitor.wait_for_sound(10000) &&
               wait_until([&] { return healed.count(QStringLiteral("output-restored")) > restored; }, 2000);
    }
};

// Every core busy with arithmetic for as long as it exists, at the lowest priority, so the
// players' threads and the event loop are interleaved as on a loaded machine.
class CpuLoad {
public:
    CpuLoad() {
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i) {
            threads_.emplace_back([this] {
                setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 19);
                volatile double sink = 1.0;
                while (!stop_) sink = sink * 1.0000001 + 1e-9;
            });
        }
    }
    ~CpuLoad() {
        stop_ = true;
        for (auto& thread : threads_) thread.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

TEST_F(SoundServerOutage, TheRowOnTheAirComesBackAtItsPlaceWithNoRowSkipped) {
    ASSERT_TRUE(plays_until(3000));
    qint64 place = 0;
    EXPECT_TRUE(comes_back_after(3000, place));
    EXPECT_GE(place, 2500);  // the place it had, not the start
    EXPECT_EQ(rejected_spy->count(), 0);
    EXPECT_EQ(changed->count(), 1);
    EXPECT_EQ(state.current_index, 0);
    EXPECT_GE(playlist->player->position(), place);  // resumed where it was, not from the start
    EXPECT_EQ(healed.filter(QStringLiteral("output-")), (QStringList{"output-lost", "output-restored"}));
}

// Each outage replaces every player while its meter tap and position reports still run; on a
// busy machine a query of a replaced player once reached its deleted pipeline and crashed.
TEST_F(SoundServerOutage, OutageAfterOutageOnABusyMachine) {
    ASSERT_TRUE(plays_until(1500));
    CpuLoad load;
    for (int outage = 1; outage <= 3; ++outage) {
        SCOPED_TRACE(outage);
        qint64 place = 0;
        ASSERT_TRUE(comes_back_after(1000, place));
        EXPECT_GE(playlist->player->position(), place);
    }
    EXPECT_EQ(rejected_spy->count(), 0);
    EXPECT_EQ(changed->count(), 1);
    EXPECT_EQ(state.current_index, 0);
}

// A restart of the server under the Adhan ended it: the rest of it was never heard, and the
// playlist, paused for it and unloaded unnoticed, never played again. Now the Adhan goes on from
// where it stopped after each restart, and the playlist waits, paused, at its place.
TEST_F(SoundServerOutage, AnAdhanGoesOnWhereItStoppedAfterEachRestart) {
    config.resume_mode = ResumeMode::SAME_POSITION;
    AdhanCoordinator adhan(*playlist, config, system_clock());
    QObject::connect(&adhan, &AdhanCoordinator::self_healed, [this](const QString& kind, const QString&) { healed << kind; });
    const QString recording = dir.filePath(QStringLiteral("adhan.wav"));
    test_support::write_sine_wav(recording, 40.0, 1000.0, -12.0);
    ASSERT_TRUE(plays_until(1500));
    adhan.play_adhan(QStringLiteral("dhuhr"), std::nullopt, false, recording);
    ASSERT_TRUE(wait_until([&] { return adhan.player->position() >= 1500; }, 8000));
    for (int outage = 1; outage <= 3; ++outage) {
        SCOPED_TRACE(outage);
        const qint64 before = adhan.player->position();
        qint64 place = 0;
        ASSERT_TRUE(comes_back_after(1000, place));
        EXPECT_TRUE(adhan.is_active());
        EXPECT_EQ(adhan.player->source().toLocalFile(), recording);
        EXPECT_GE(adhan.player->position(), before);  // on from where it stopped, not from the start
        EXPECT_NE(playlist->player->playback_state(), QMediaPlayer::PlayingState);
    }
    // Each of the Adhan's, and the paused playlist's once: it waits unloaded from the first.
    EXPECT_EQ(healed.count(QStringLiteral("output-lost")), 4);
    EXPECT_EQ(playlist->snapshot().index, 0);
    EXPECT_GE(playlist->snapshot().position_ms, 1000);  // its place, not its start
    adhan.stop_adhan();
    // Handed back, the playlist goes on at its place once the server takes it.
    test_support::SinkMonitor monitor(server.address());
    EXPECT_TRUE(monitor.wait_for_sound(10000));
    EXPECT_EQ(rejected_spy->count(), 0);
    EXPECT_EQ(state.current_index, 0);
}

}  // namespace
