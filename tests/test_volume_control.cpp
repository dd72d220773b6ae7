#include "raravu_rarive/audio/volume_control.h"

#include "raravu_rarive/core/clock.h"
#include "raravu_rarive/platform/gst_deck.h"
#include "support/fake_deck.h"
#include "support/audio_fixtures.h"
#include "support/wav_writer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstring>

using namespace raravu_rarive;

namespace {

QAudioBuffer buffer_of(const std::vector<qint16>& samples, int channels = 2, int rate = 48000) {
    QAudioFormat format;
    format.setSampleFormat(QAudioFormat::Int16);
    format.setChannelCount(channels);
    format.setSampleRate(rate);
    QByteArray bytes(qsizetype(samples.size() * 2), '\0');
    std::memcpy(bytes.data(), samples.data(), std::size_t(bytes.size()));
    return QAudioBuffer(bytes, format);
}

QAudioBuffer float_buffer(const std::vector<float>& samples, int channels = 1) {
    QAudioFormat format;
    format.setSampleFormat(QAudioFormat::Float);
    format.setChannelCount(channels);
    format.setSampleRate(48000);
    QByteArray bytes(qsizetype(samples.size() * 4), '\0');
    std::memcpy(bytes.data(), samples.data(), std::size_t(bytes.size()));
    return QAudioBuffer(bytes, format);
}

// A processor whose gain is the linear factor `gain` whatever the levels.
MixerProcessorConfig fixed_gain(double gain, bool limiter = false) {
    MixerProcessorConfig p;
    p.makeup_db = 20.0 * std::log10(gain);
    p.limiter_enabled = limiter;
    return p;
}

class LevelerTest : public ::testing::Test {
protected:
    LevelerTest()
        : clock(DateTime::from_wall(QDate(2026, 5, 1), QTime(12, 0), QTimeZone::utc())),
          leveler(&deck, config, [this] { return manual; }) {
        leveler.use_clock(&clock);
    }
    void deliver(const QAudioBuffer& buffer) { deck.hand_on_audio(buffer); }
    double volume() const { return deck.volume(); }
    void advance_ms(int ms) { clock.advance_us(std::int64_t(ms) * 1000); }

    AudioConfig config;
    int manual = 80;
    ManualClock clock;
    FakeDeck deck;
    AutomaticVolumeLeveler leveler;
};

}  // namespace

TEST_F(LevelerTest, ManualVolumeTimesEveryGain) {
    EXPECT_NEAR(volume(), 0.8, 1e-6);  // set by the constructor
    struct Case {
        int manual;
        double external, mixer, transition, expected;
    };
    const std::vector<Case> cases = {
        {80, 1, 1, 1, 0.8},  {150, 1, 1, 1, 1.0},       {-5, 1, 1, 1, 0.0},
        {80, 0.5, 0.5, 0.5, 0.1}, {80, 1, 1, 3.0, 1.0}, {80, 1, 1, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        manual = c.manual;
        leveler.set_external_gain(c.external);
        leveler.set_mixer_profile(c.mixer);
        leveler.transition_gain = c.transition;
        leveler.refresh();
        EXPECT_NEAR(volume(), c.expected, 1e-6) << c.manual << " " << c.external << " " << c.transition;
    }
}

TEST_F(LevelerTest, AutomaticModeStartsAtTheTarget) {
    config.volume_mode = "automatic";
    leveler.refresh();
    EXPECT_NEAR(volume(), 0.75, 1e-6);
    leveler.transition_gain = 0.0;
    leveler.refresh();
    EXPECT_EQ(volume(), 0.0);
    leveler.transition_gain = 2.0;
    leveler.refresh();
    EXPECT_NEAR(volume(), 1.0, 1e-6);
    leveler.transition_gain = 1.0;

    // A loud buffer pulls the gain, and with it the volume, down; reset returns to the target.
    deliver(buffer_of(std::vector<qint16>(2048, 16384)));  // RMS 0.5: gain 0.32
    EXPECT_TRUE(leveler.state.initialized);
    EXPECT_NEAR(volume(), 0.75 * 0.32, 1e-6);
    leveler.reset();
    EXPECT_FALSE(leveler.state.initialized);
    EXPECT_NEAR(volume(), 0.75, 1e-6);

    // In manual mode the automatic gain is frozen.
    config.volume_mode = "manual";
    advance_ms(100);
    deliver(buffer_of(std::vector<qint16>(2048, 16384)));
    EXPECT_FALSE(leveler.state.initialized);
    EXPECT_NEAR(volume(), 0.8, 1e-6);
}

TEST_F(LevelerTest, GainsAreClamped) {
    for (const auto& [given, stored] : {std::pair{1.7, 1.0}, std::pair{-0.2, 0.0}, std::pair{std::nan(""), 1.0}}) {
        leveler.set_external_gain(given);
        EXPECT_EQ(leveler.external_gain, stored);
        leveler.set_mixer_profile(given);
        EXPECT_EQ(leveler.mixer_gain, stored);
    }
}

TEST_F(LevelerTest, OutputIsOnlySetForNoticeableChanges) {
    deck.set_volume(0.799);
    leveler.refresh();
    EXPECT_DOUBLE_EQ(deck.volume(), 0.799);
    // The meters use the volume the output really has.
    QSignalSpy levels(&leveler, &AutomaticVolumeLeveler::level_changed);
    deliver(buffer_of(std::vector<qint16>(2048, 16384)));
    ASSERT_EQ(levels.size(), 1);
    EXPECT_NEAR(levels[0][0].toDouble(), 0.5 * 0.799, 1e-6);
    deck.set_volume(0.795);
    leveler.refresh();
    EXPECT_NEAR(volume(), 0.8, 1e-6);
}

// However quiet a bus is, the output follows its fader, its MUTE and its fades: a linear step of
// 0.002 left a bus raised from silence to -59.9 dB silent and a muted bus at -56 dB playing.
TEST_F(LevelerTest, QuietChangesReachTheOutputAsLoudOnesDo) {
    manual = 100;
    const auto db = [](double gain_db) { return std::pow(10.0, gain_db / 20.0); };
    struct Case {
        const char* what;
        double from, to;
    };
    const std::vector<Case> cases = {
        {"silence to -59.9 dB", 0.0, db(-59.9)}, {"silence to -56 dB", 0.0, db(-56.0)},
        {"-56 dB muted", db(-56.0), 0.0},        {"-59.9 dB muted", db(-59.9), 0.0},
        {"-40 dB to -41 dB", db(-40.0), db(-41.0)}, {"-59 dB to -59.5 dB", db(-59.0), db(-59.5)},
    };
    for (const Case& c : cases) {
        leveler.set_mixer_profile(c.from);
        ASSERT_NEAR(volume(), c.from, 1e-12) << c.what;
        leveler.set_mixer_profile(c.to);
        EXPECT_NEAR(volume(), c.to, 1e-12) << c.what;
    }
    // A fade at low volume moves with every step, not in jumps.
    leveler.set_mixer_profile(db(-50.0));
    for (int step = 29; step >= 0; --step) {
        leveler.transition_gain = step / 30.0;
        leveler.refresh();
        EXPECT_NEAR(volume(), db(-50.0) * step / 30.0, 1e-12) << "step " << step;
    }
}

TEST_F(LevelerTest, DynamicGainSmoothing) {
    const MixerProcessorConfig half = fixed_gain(0.5);
    leveler.set_mixer_profile(1.0, &half);  // first step: 1.0 -> 0.675
    EXPECT_NEAR(leveler.dynamic_gain, 0.675, 1e-12);
    leveler.refresh();
    EXPECT_NEAR(leveler.dynamic_gain, 0.56125, 1e-12);
    EXPECT_NEAR(volume(), 0.8 * 0.56125, 1e-6);

    // A limiter in either processor lets a falling gain through at once.
    const MixerProcessorConfig limited_master = fixed_gain(1.0, true);
    leveler.reset();
    leveler.set_mixer_profile(1.0, &half, &limited_master);
    EXPECT_NEAR(leveler.dynamic_gain, 0.5, 1e-12);

    // Back to neutral processors: the gain climbs 8 % of the distance per refresh; calls
    // that are no refresh of their own move it as well.
    leveler.set_mixer_profile(1.0);
    EXPECT_NEAR(leveler.dynamic_gain, 0.54, 1e-12);
    leveler.set_external_gain(1.0);
    EXPECT_NEAR(leveler.dynamic_gain, 0.5768, 1e-12);

    // The held record counts with its later changes.
    MixerProcessorConfig live;
    leveler.set_mixer_profile(1.0, &live);
    const double before = leveler.dynamic_gain;
    live.makeup_db = -12.0;
    leveler.refresh();
    EXPECT_LT(leveler.dynamic_gain, before);
}

TEST_F(LevelerTest, CompressorAndLimiterOnTheLastLevels) {
    MixerProcessorConfig bus;
    bus.compressor_enabled = true;
    bus.limiter_enabled = true;
    leveler.last_rms = 0.5;
    leveler.last_peak = 0.9;
    leveler.set_mixer_profile(1.0, &bus);
    EXPECT_NEAR(leveler.dynamic_gain, 0.39874, 1e-5);
    bus.limiter_enabled = false;
    leveler.reset();  // dynamic gain back to 1.0, then one step
    EXPECT_NEAR(leveler.dynamic_gain, 0.60918, 1e-5);
    // Reset keeps everything but the two gains.
    EXPECT_EQ(leveler.last_rms, 0.5);
    EXPECT_EQ(leveler.last_peak, 0.9);
    EXPECT_EQ(leveler.processor, &bus);
}

TEST_F(LevelerTest, AnalysisAndSpectrumAreThrottled) {
    QSignalSpy levels(&leveler, &AutomaticVolumeLeveler::level_changed);
    QSignalSpy stereo(&leveler, &AutomaticVolumeLeveler::stereo_changed);
    QSignalSpy spectra(&leveler, &AutomaticVolumeLeveler::spectrum_changed);
    std::vector<qint16> samples;
    for (int i = 0; i < 1024; ++i) {
        samples.push_back(8192);
        samples.push_back(-16384);
    }
    const QAudioBuffer buffer = buffer_of(samples);
    // Buffers every 30 ms, an invalid one among them: analysed at 0, 60, 120, ... ms.
    for (int i = 0; i < 10; ++i) {
        deliver(buffer);
        if (i == 3) deliver(QAudioBuffer());
        advance_ms(30);
    }
    EXPECT_EQ(levels.size(), 5);
    EXPECT_EQ(stereo.size(), 5);
    // Spectra at 0 and at 240 ms (the first analysis 0.2 s after the previous spectrum).
    EXPECT_EQ(spectra.size(), 2);
    ASSERT_FALSE(spectra.isEmpty());
    EXPECT_EQ(spectra[0][0].value<QList<double>>().size(), 18);
    EXPECT_NEAR(stereo[0][0].toDouble(), 0.25 * 0.8, 1e-6);
    EXPECT_NEAR(stereo[0][1].toDouble(), 0.5 * 0.8, 1e-6);

    // Float samples above full scale still meter at most 1.0.
    manual = 100;
    leveler.refresh();
    advance_ms(100);
    deliver(float_buffer(std::vector<float>(256, 3.0f)));
    ASSERT_EQ(levels.size(), 6);
    EXPECT_EQ(levels.last()[0].toDouble(), 1.0);
    EXPECT_EQ(leveler.last_rms, 3.0);
}

// Levels nobody sees are measured only where the air uses them, and never reported; seen again,
// they are reported from the next buffer on.
TEST_F(LevelerTest, UnwatchedLevelsAreMeasuredOnlyWhereTheAirUsesThem) {
    struct Case {
        const char* name;
        QString mode;
        bool bus_compressor, master_limiter, measured;
    };
    const std::vector<Case> cases = {
        {"manual, neutral processors", "manual", false, false, false},
        {"automatic gain", "automatic", false, false, true},
        {"bus compressor", "manual", true, false, true},
        {"master limiter", "manual", false, true, true},
    };
    const QAudioBuffer loud = buffer_of(std::vector<qint16>(2048, 16384));  // RMS and peak 0.5
    for (const Case& c : cases) {
        MixerProcessorConfig bus, master;
        bus.compressor_enabled = c.bus_compressor;
        master.limiter_enabled = c.master_limiter;
        config.volume_mode = c.mode;
        leveler.last_rms = leveler.last_peak = 0.0;
        leveler.set_watched(false);
        leveler.set_mixer_profile(1.0, &bus, &master);
        QSignalSpy levels(&leveler, &AutomaticVolumeLeveler::level_changed);
        QSignalSpy stereo(&leveler, &AutomaticVolumeLeveler::stereo_changed);
        advance_ms(100);
        deliver(loud);
        EXPECT_EQ(leveler.last_rms, c.measured ? 0.5 : 0.0) << c.name;
        EXPECT_TRUE(levels.isEmpty() && stereo.isEmpty()) << c.name;

        leveler.set_watched(true);
        advance_ms(100);
        deliver(loud);
        EXPECT_EQ(leveler.last_rms, 0.5) << c.name;
        EXPECT_EQ(levels.size(), 1) << c.name;
        EXPECT_EQ(stereo.size(), 1) << c.name;
        leveler.set_mixer_profile(1.0);
    }
}

// ---- a real player under the test command's null sink ----

TEST(LevelerPlayback, MeasuresWhatThePlayerPlays) {
    if (!test_support::sound_server_reachable()) GTEST_SKIP() << "no PulseAudio server is reachable (pactl info failed)";
    QTemporaryDir dir;
    const QString path = dir.filePath("sine.wav");
    const double true_rms = test_support::write_sine_wav(path, 1.0, 1000.0, -6.0);
    AudioConfig config;
    GstDeck deck;
    AutomaticVolumeLeveler leveler(&deck, config, [] { return 100; });
    QSignalSpy levels(&leveler, &AutomaticVolumeLeveler::level_changed);
    QSignalSpy spectra(&leveler, &AutomaticVolumeLeveler::spectrum_changed);
    deck.set_source(QUrl::fromLocalFile(path));
    deck.play();
    QElapsedTimer waited;
    waited.start();
    // Every reading of the whole second is taken; the count varies with the machine's load,
    // but every reading must fit.
    while (deck.media_status() != QMediaPlayer::EndOfMedia && waited.elapsed() < 30000) QTest::qWait(50);
    deck.stop();
    ASSERT_GE(levels.size(), 2) << "the player's audio never reached the leveller";
    for (const QList<QVariant>& reading : levels) {
        EXPECT_NEAR(reading[0].toDouble(), true_rms, 0.02);
        EXPECT_NEAR(reading[1].toDouble(), std::pow(10.0, -6.0 / 20.0), 0.02);
    }
    ASSERT_FALSE(spectra.isEmpty());
    const QList<double> bands = spectra[0][0].value<QList<double>>();
    ASSERT_EQ(bands.size(), 18);
    // 1 kHz lies between the ninth (968 Hz) and tenth (1.32 kHz) bands.
    EXPECT_GT(bands[8], bands[0]);
}

// Unwatched and measuring nothing for the air, the leveller asks its deck for no audio; watched
// again, the levels come back while the same take plays on.
TEST(LevelerPlayback, LevelsComeBackWhenTheMetersAreSeenAgain) {
    if (!test_support::sound_server_reachable()) GTEST_SKIP() << "no PulseAudio server is reachable (pactl info failed)";
    QTemporaryDir dir;
    const QString path = dir.filePath("sine.wav");
    test_support::write_sine_wav(path, 5.0, 1000.0, -6.0);
    AudioConfig config;
    GstDeck deck;
    AutomaticVolumeLeveler leveler(&deck, config, [] { return 100; });
    leveler.set_watched(false);
    QSignalSpy levels(&leveler, &AutomaticVolumeLeveler::level_changed);
    deck.set_source(QUrl::fromLocalFile(path));
    deck.play();
    QElapsedTimer waited;
    waited.start();
    while (deck.position() < 500 && waited.elapsed() < 10000) QTest::qWait(50);
    ASSERT_GE(deck.position(), 500);
    EXPECT_TRUE(levels.isEmpty());
    leveler.set_watched(true);
    while (levels.isEmpty() && waited.elapsed() < 20000) QTest::qWait(50);
    deck.stop();
    ASSERT_FALSE(levels.isEmpty()) << "the deck's audio did not come back";
    EXPECT_NEAR(levels[0][1].toDouble(), std::pow(10.0, -6.0 / 20.0), 0.02);
}
