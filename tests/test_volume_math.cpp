#include "raravu_rarive/audio/volume_math.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>

using namespace raravu_rarive;

namespace {

template <typename T>
QByteArray bytes_of(const std::vector<T>& values) {
    QByteArray bytes(qsizetype(values.size() * sizeof(T)), '\0');
    if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// Interleaved float frames of a sine on every channel.
std::vector<float> sine(double frequency, int rate, int frames, double amplitude = 1.0, int channels = 1) {
    std::vector<float> out;
    for (int k = 0; k < frames; ++k) {
        const float v = float(amplitude * std::sin(2.0 * std::numbers::pi * frequency * k / rate));
        for (int c = 0; c < channels; ++c) out.push_back(v);
    }
    return out;
}

}  // namespace

TEST(LevelMeasurement, UnusableInputReadsAsSilence) {
    const QByteArray some = bytes_of(std::vector<std::int16_t>{1000, -2000});
    for (const char* format : {"Int16", "Float", "UInt8", "Unknown", ""}) {
        EXPECT_EQ(normalized_rms(QByteArray(), QString::fromLatin1(format)), 0.0);
        EXPECT_EQ(normalized_peak(QByteArray(), QString::fromLatin1(format)), 0.0);
        EXPECT_EQ(stereo_peaks(QByteArray(), QString::fromLatin1(format), 2), std::make_pair(0.0, 0.0));
    }
    for (const char* format : {"Unknown", "", "int16"}) {
        EXPECT_EQ(normalized_rms(some, QString::fromLatin1(format)), 0.0) << format;
        EXPECT_EQ(normalized_peak(some, QString::fromLatin1(format)), 0.0) << format;
        EXPECT_EQ(stereo_peaks(some, QString::fromLatin1(format), 2), std::make_pair(0.0, 0.0)) << format;
    }
    EXPECT_EQ(normalized_rms(QByteArray(1, 'x'), "Int16"), 0.0);
    EXPECT_EQ(normalized_peak(QByteArray(3, 'x'), "Float"), 0.0);
    // An empty buffer with a known name still decodes, to no elements.
    ASSERT_TRUE(decode_samples(QByteArray(), "Int32").has_value());
    EXPECT_EQ(decode_samples(QByteArray(), "Int32")->count, 0);
    EXPECT_FALSE(decode_samples(some, "Unknown").has_value());
}

TEST(LevelMeasurement, FormatsScaleAndCentre) {
    struct Case {
        QByteArray data;
        const char* format;
        double rms;
        double peak;
    };
    const std::vector<Case> cases = {
        {QByteArray(16, char(0x80)), "UInt8", 0.0, 0.0},
        {QByteArray(16, char(0x00)), "UInt8", 1.0, 1.0},
        {QByteArray(16, char(0xFF)), "UInt8", 0.9921875, 0.9921875},
        {bytes_of(std::vector<std::int16_t>{-32768}), "Int16", 1.0, 1.0},
        {bytes_of(std::vector<std::int16_t>{32767}), "Int16", 0.999969482421875, 0.999969482421875},
        // The third byte is an incomplete element and is ignored.
        {bytes_of(std::vector<std::int16_t>{16384}) + QByteArray(1, char(0x7F)), "Int16", 0.5, 0.5},
        {bytes_of(std::vector<std::int32_t>{std::numeric_limits<std::int32_t>::min()}), "Int32", 1.0, 1.0},
        {bytes_of(std::vector<std::int32_t>{1 << 30}) + QByteArray(1, char(0x7F)), "Int32", 0.5, 0.5},
        // The RMS of float samples is not limited; the peak is.
        {bytes_of(std::vector<float>{2.0f, -2.0f}), "Float", 2.0, 1.0},
        {bytes_of(std::vector<float>{0.5f, -0.5f}), "Float", 0.5, 0.5},
        {bytes_of(std::vector<float>{0.5f, NaN, 0.5f, 0.5f}), "Float", 0.5, 0.5},
        {bytes_of(std::vector<float>{NaN, INF, -INF}), "Float", 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.data.toHex().constData());
        EXPECT_DOUBLE_EQ(normalized_rms(c.data, QString::fromLatin1(c.format)), c.rms);
        EXPECT_DOUBLE_EQ(normalized_peak(c.data, QString::fromLatin1(c.format)), c.peak);
    }
    EXPECT_EQ(stereo_peaks(bytes_of(std::vector<float>{NaN, INF, -INF, NaN}), "Float", 2), std::make_pair(0.0, 0.0));
}

TEST(LevelMeasurement, DecimationVisitsElementsByStride) {
    // Odd positions carry full scale: visited only while the stride is 1.
    auto alternating = [](int n) {
        std::vector<float> v(std::size_t(n), 0.0f);
        for (int i = 1; i < n; i += 2) v[std::size_t(i)] = 1.0f;
        return bytes_of(v);
    };
    EXPECT_DOUBLE_EQ(normalized_peak(alternating(8190), "Float"), 1.0);
    EXPECT_DOUBLE_EQ(normalized_rms(alternating(8190), "Float"), std::sqrt(0.5));
    // 8,192 elements: stride 2, so as a stereo buffer only the left channel enters RMS and peak...
    const QByteArray stereo = alternating(8192);
    EXPECT_EQ(normalized_peak(stereo, "Float"), 0.0);
    EXPECT_EQ(normalized_rms(stereo, "Float"), 0.0);
    // ...while the pair reads its 4,096 frames one by one.
    EXPECT_EQ(stereo_peaks(stereo, "Float", 2), std::make_pair(0.0, 1.0));

    // 16,384 elements: stride 4 over elements, stride 2 over frames.
    std::vector<float> big(16384, 0.0f);
    big[2] = 0.7f;   // frame 1, left: skipped by the frame stride, but element 2 is no multiple of 4
    big[4] = 0.3f;   // frame 2, left: read by both
    big[10] = 0.9f;  // frame 5, left: skipped by both
    EXPECT_FLOAT_EQ(float(normalized_peak(bytes_of(big), "Float")), 0.3f);
    EXPECT_FLOAT_EQ(float(stereo_peaks(bytes_of(big), "Float", 2).first), 0.3f);
}

TEST(LevelMeasurement, StereoPairReadsFramePositions) {
    const QByteArray mono = bytes_of(std::vector<std::int16_t>{8192, -16384, 4096});
    for (int channels : {1, 0, -3}) {
        const auto pair = stereo_peaks(mono, "Int16", channels);
        EXPECT_EQ(pair.first, pair.second) << channels;
        EXPECT_DOUBLE_EQ(pair.first, 0.5);
    }
    // Three elements as stereo: one frame, the third element never read.
    EXPECT_EQ(stereo_peaks(mono, "Int16", 2), std::make_pair(0.25, 0.5));
    EXPECT_EQ(stereo_peaks(bytes_of(std::vector<std::int16_t>{8192}), "Int16", 2), std::make_pair(0.0, 0.0));
    // Six channels: positions 2..5 never count.
    const QByteArray six = bytes_of(std::vector<float>{0.1f, 0.2f, 0.9f, 0.9f, 0.9f, 0.9f, -0.3f, 0.0f, 1, 1, 1, 1});
    const auto six_pair = stereo_peaks(six, "Float", 6);
    EXPECT_FLOAT_EQ(float(six_pair.first), 0.3f);
    EXPECT_FLOAT_EQ(float(six_pair.second), 0.2f);
    // A non-finite left sample does not stop the right one from counting.
    const auto nan_left = stereo_peaks(bytes_of(std::vector<float>{NaN, 0.25f}), "Float", 2);
    EXPECT_EQ(nan_left.first, 0.0);
    EXPECT_EQ(nan_left.second, 0.25);
}

TEST(Spectrum, UnusableInputGivesZeros) {
    const std::vector<double> zeros(18, 0.0);
    EXPECT_EQ(spectrum_levels(QByteArray(), "Float", 48000), zeros);
    EXPECT_EQ(spectrum_levels(bytes_of(sine(1000, 48000, 512)), "Unknown", 48000), zeros);
    EXPECT_EQ(spectrum_levels(bytes_of(sine(1000, 48000, 31, 1.0, 2)), "Float", 48000, 2), zeros);
    EXPECT_NE(spectrum_levels(bytes_of(sine(1000, 48000, 32, 1.0, 2)), "Float", 48000, 2), zeros);
    EXPECT_EQ(spectrum_levels(bytes_of(sine(1000, 48000, 512)), "Float", 48000, 1, 18, 31), zeros);
    EXPECT_EQ(spectrum_levels(bytes_of(sine(1000, 48000, 512)), "Float", 0), zeros);
    EXPECT_EQ(spectrum_levels(bytes_of(sine(1000, 48000, 512)), "Float", -8000), zeros);
    EXPECT_EQ(spectrum_levels(bytes_of(sine(50, 173, 512)), "Float", 173), zeros);
    EXPECT_EQ(spectrum_levels(bytes_of(std::vector<float>(512, 0.0f)), "Float", 48000), zeros);
    EXPECT_TRUE(spectrum_levels(bytes_of(sine(1000, 48000, 512)), "Float", 48000, 1, 0).empty());
    EXPECT_TRUE(spectrum_levels(bytes_of(sine(1000, 48000, 512)), "Float", 48000, 1, -2).empty());
}

TEST(Spectrum, SineReadsInItsBand) {
    const double band5 = 80.0 * std::pow(200.0, 5.0 / 17.0);
    EXPECT_NEAR(band5, 380.1, 0.05);
    const auto levels = spectrum_levels(bytes_of(sine(band5, 48000, 512)), "Float", 48000);
    ASSERT_EQ(levels.size(), 18u);
    EXPECT_NEAR(levels[5], 0.996, 0.001);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (i != 5) {
            EXPECT_LT(levels[i], 0.56) << i;
        }
    }
    // One band sits at 80 Hz; 174 Hz squeezes every band onto about 80 Hz.
    const auto one = spectrum_levels(bytes_of(sine(80.0, 48000, 512)), "Float", 48000, 1, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_GT(one[0], 0.9);
    const auto squeezed = spectrum_levels(bytes_of(sine(80.0, 174, 512)), "Float", 174);
    for (double level : squeezed) EXPECT_NEAR(level, squeezed[0], 0.01);
    // A channel count of 0 counts as one.
    EXPECT_EQ(spectrum_levels(bytes_of(sine(band5, 48000, 512)), "Float", 48000, 0), levels);
}

TEST(Spectrum, WindowIsTheNewestFramesAndMonoTakesTheLoudestChannel) {
    std::vector<float> buffer = sine(1000, 48000, 2000);
    const auto before = spectrum_levels(bytes_of(buffer), "Float", 48000);
    for (int i = 0; i < 1488; ++i) buffer[std::size_t(i)] = 0.9f;
    EXPECT_EQ(spectrum_levels(bytes_of(buffer), "Float", 48000), before);

    // The mono sample is the loudest channel with its sign; on a tie the left channel wins.
    // Odd frames are (0.2, 0.1), so a wrong sign or a wrong winner changes the waveform.
    auto stereo_of = [](float left, float right) {
        std::vector<float> v;
        for (int k = 0; k < 64; ++k) {
            v.push_back(k % 2 ? 0.2f : left);
            v.push_back(k % 2 ? 0.1f : right);
        }
        return bytes_of(v);
    };
    auto mono_of = [](float value) {
        std::vector<float> v;
        for (int k = 0; k < 64; ++k) v.push_back(k % 2 ? 0.2f : value);
        return bytes_of(v);
    };
    EXPECT_EQ(spectrum_levels(stereo_of(-0.6f, 0.4f), "Float", 8000, 2), spectrum_levels(mono_of(-0.6f), "Float", 8000));
    EXPECT_NE(spectrum_levels(mono_of(-0.6f), "Float", 8000), spectrum_levels(mono_of(0.6f), "Float", 8000));
    EXPECT_EQ(spectrum_levels(stereo_of(-0.5f, 0.5f), "Float", 8000, 2), spectrum_levels(mono_of(-0.5f), "Float", 8000));
    EXPECT_NE(spectrum_levels(mono_of(-0.5f), "Float", 8000), spectrum_levels(mono_of(0.5f), "Float", 8000));
}

TEST(ProcessorGain, WorkedFigures) {
    EXPECT_EQ(dynamic_processor_gain(0.5, 0.9), 1.0);
    EXPECT_NEAR(dynamic_processor_gain(0.5, 0.9, false, -18, 3, 20.0), 3.98107, 1e-5);
    EXPECT_NEAR(dynamic_processor_gain(0.5, 0.9, false, -18, 3, -30.0), 0.25119, 1e-5);
    EXPECT_NEAR(dynamic_processor_gain(0.5, 0.9, false, -18, 3, std::nan("")), std::pow(10.0, 12.0 / 20.0), 1e-12);

    EXPECT_NEAR(dynamic_processor_gain(0.5, 0.9, true, -18, 3, 0, true, -1), 0.39874, 1e-5);
    EXPECT_NEAR(dynamic_processor_gain(0.5, 0.9, true, -18, 3, 6, true, -1), 0.79559, 1e-5);
    EXPECT_NEAR(dynamic_processor_gain(0.5, 0.9, false, -18, 3, 6, true, -1), 0.99028, 1e-5);

    // The level at the threshold, and ratios of 1 or less, reduce nothing.
    EXPECT_DOUBLE_EQ(dynamic_processor_gain(std::pow(10.0, -18.0 / 20.0), 0.0, true, -18, 3), 1.0);
    EXPECT_DOUBLE_EQ(dynamic_processor_gain(0.5, 0.0, true, -18, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(dynamic_processor_gain(0.5, 0.0, true, -18, 0.2), 1.0);
    // Settings out of range act as their bounds.
    EXPECT_DOUBLE_EQ(dynamic_processor_gain(0.5, 0.0, true, -18, 100.0), dynamic_processor_gain(0.5, 0.0, true, -18, 20.0));
    EXPECT_DOUBLE_EQ(dynamic_processor_gain(0.9, 0.0, true, 0.0, 3), dynamic_processor_gain(0.9, 0.0, true, -3.0, 3));
    EXPECT_DOUBLE_EQ(dynamic_processor_gain(0.5, 0.0, true, -60.0, 3), dynamic_processor_gain(0.5, 0.0, true, -48.0, 3));
    EXPECT_DOUBLE_EQ(dynamic_processor_gain(0.0, 1.5, false, -18, 3, 0, true, 3.0), 1.0 / 1.5);
    // The silence floor itself neither compresses nor limits.
    EXPECT_DOUBLE_EQ(dynamic_processor_gain(0.000001, 0.000001, true, -48, 20, 12, true, -12), std::pow(10.0, 0.6));
    EXPECT_DOUBLE_EQ(dynamic_processor_gain(std::nan(""), std::nan(""), true, -48, 20, 0, true, -12), 1.0);
}

TEST(AutomaticGain, WorkedExampleAndLimits) {
    AutomaticGainState state;
    EXPECT_DOUBLE_EQ(state.update(0.08), 2.0);
    EXPECT_DOUBLE_EQ(state.update(0.32), 1.52);
    EXPECT_DOUBLE_EQ(state.update(0.32), 1.1936);
    EXPECT_DOUBLE_EQ(state.update(0.01), 1.319888);
    for (double ignored : {0.0039, std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_DOUBLE_EQ(state.update(ignored), 1.319888);
        EXPECT_TRUE(state.initialized);
    }
    state.reset();
    EXPECT_EQ(state.gain, 1.0);
    EXPECT_FALSE(state.initialized);
    EXPECT_EQ(state.target_rms, 0.16);
    EXPECT_EQ(state.update(std::nan("")), 1.0);
    EXPECT_FALSE(state.initialized);
    EXPECT_DOUBLE_EQ(state.update(0.004), 4.0);

    AutomaticGainState loud;
    EXPECT_DOUBLE_EQ(loud.update(0.9), 0.2);
    AutomaticGainState quiet;
    EXPECT_DOUBLE_EQ(quiet.update(0.03), 4.0);
}

TEST(AutomaticGain, OutputVolume) {
    EXPECT_DOUBLE_EQ(automatic_output_volume(80, 0.5), 0.4);
    EXPECT_DOUBLE_EQ(automatic_output_volume(150, 2.0, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(automatic_output_volume(5, 1.0), 0.2);
    EXPECT_DOUBLE_EQ(automatic_output_volume(80, 1.0, -0.5), 0.0);
    EXPECT_DOUBLE_EQ(automatic_output_volume(80, std::nan(""), std::nan("")), 0.8);
}
