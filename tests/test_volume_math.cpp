/*
 * Checks the level, spectrum and gain calculations against fixed figures, with no player or sound
 * device involved. The helpers build sample vectors, mostly sines, and copy them into raw byte
 * arrays, which the decoder and the spectrum function read by format name, sample rate and channel
 * count. The gain tests pass plain numbers instead. Only the automatic gain test carries state
 * from call to call, so the order of its updates matters.
 */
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

// The bytes are the values as they lie in memory, so a caller must name the format that matches T.
// An empty vector skips the copy because its data() may be null, which memcpy does not accept even
// for zero bytes.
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

TEST(LevelMeasurement, UnusableInputDecodesToNothing) {
    const QByteArray some = bytes_of(std::vector<std::int16_t>{1000, -2000});
    // An empty buffer with a known name still decodes, to no elements.
    ASSERT_TRUE(decode_samples(QByteArray(), "Int32").has_value());
    EXPECT_EQ(decode_samples(QByteArray(), "Int32")->count, 0);
    // Names match exactly, case included: "int16" is refused although the bytes are 16-bit
    // samples.
    for (const char* format : {"Unknown", "", "int16"}) EXPECT_FALSE(decode_samples(some, format).has_value()) << format;
}

TEST(Spectrum, UnusableInputGivesZeros) {
    const std::vector<double> zeros(18, 0.0);
    EXPECT_EQ(spectrum_levels(QByteArray(), "Float", 48000), zeros);
    EXPECT_EQ(spectrum_levels(bytes_of(sine(1000, 48000, 512)), "Unknown", 48000), zeros);
    // The minimum counts frames, not samples: 31 stereo frames hold 62 values and still give
    // zeros, while 32 frames are enough.
    EXPECT_EQ(spectrum_levels(bytes_of(sine(1000, 48000, 31, 1.0, 2)), "Float", 48000, 2), zeros);
    EXPECT_NE(spectrum_levels(bytes_of(sine(1000, 48000, 32, 1.0, 2)), "Float", 48000, 2), zeros);
    // A window of 31 frames, the last argument, is too short as well, however much audio the
    // buffer holds.
    EXPECT_EQ(spectrum_levels(bytes_of(sine(1000, 48000, 512)), "Float", 48000, 1, 18, 31), zeros);
    EXPECT_EQ(spectrum_levels(bytes_of(sine(1000, 48000, 512)), "Float", 0), zeros);
    EXPECT_EQ(spectrum_levels(bytes_of(sine(1000, 48000, 512)), "Float", -8000), zeros);
    // Half of 173 Hz is 86.5 Hz, barely above the lowest band at 80 Hz, and nothing is measured;
    // the next test works with 174 Hz.
    EXPECT_EQ(spectrum_levels(bytes_of(sine(50, 173, 512)), "Float", 173), zeros);
    EXPECT_EQ(spectrum_levels(bytes_of(std::vector<float>(512, 0.0f)), "Float", 48000), zeros);
    // With no bands asked for, the result is an empty list rather than 18 zeros.
    EXPECT_TRUE(spectrum_levels(bytes_of(sine(1000, 48000, 512)), "Float", 48000, 1, 0).empty());
    EXPECT_TRUE(spectrum_levels(bytes_of(sine(1000, 48000, 512)), "Float", 48000, 1, -2).empty());
}

TEST(Spectrum, SineReadsInItsBand) {
    // The 18 bands climb from 80 Hz to 16 kHz in 17 equal ratios, so band i lies at 80 *
    // 200^(i/17).
    const double band5 = 80.0 * std::pow(200.0, 5.0 / 17.0);
    EXPECT_NEAR(band5, 380.1, 0.05);
    const auto levels = spectrum_levels(bytes_of(sine(band5, 48000, 512)), "Float", 48000);
    ASSERT_EQ(levels.size(), 18u);
    EXPECT_NEAR(levels[5], 0.996, 0.001);
    // 512 frames at 48 kHz last only 10.7 ms, too short to separate close frequencies fully, so
    // the neighbours at about 278 and 519 Hz may read something, but clearly less.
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
    // 1488 is 2000 - 512: the overwrite stops right where the newest 512 frames begin, so one
    // older frame in the window would change the result.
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
    // Guards the check above it: if both signs gave the same spectrum, a lost sign would go
    // unnoticed.
    EXPECT_NE(spectrum_levels(mono_of(-0.6f), "Float", 8000), spectrum_levels(mono_of(0.6f), "Float", 8000));
    EXPECT_EQ(spectrum_levels(stereo_of(-0.5f, 0.5f), "Float", 8000, 2), spectrum_levels(mono_of(-0.5f), "Float", 8000));
    EXPECT_NE(spectrum_levels(mono_of(-0.5f), "Float", 8000), spectrum_levels(mono_of(0.5f), "Float", 8000));
}

TEST(ProcessorGain, WorkedFigures) {
    EXPECT_EQ(dynamic_processor_gain(0.5, 0.9), 1.0);
    // Makeup gain is held to 12 dB either way: 20 dB acts as 12 (factor 3.98107), -30 dB as -12
    // (0.25119), and NaN as the upper bound.
    EXPECT_NEAR(dynamic_processor_gain(0.5, 0.9, false, -18, 3, 20.0), 3.98107, 1e-5);
    EXPECT_NEAR(dynamic_processor_gain(0.5, 0.9, false, -18, 3, -30.0), 0.25119, 1e-5);
    EXPECT_NEAR(dynamic_processor_gain(0.5, 0.9, false, -18, 3, std::nan("")), std::pow(10.0, 12.0 / 20.0), 1e-12);

    // RMS 0.5 is -6.02 dB, 11.98 dB over the threshold. Ratio 3 removes two thirds of that, 7.99
    // dB, which is a factor of 0.39874. The peak then stays far below the -1 dB ceiling, so the
    // limiter adds nothing.
    EXPECT_NEAR(dynamic_processor_gain(0.5, 0.9, true, -18, 3, 0, true, -1), 0.39874, 1e-5);
    EXPECT_NEAR(dynamic_processor_gain(0.5, 0.9, true, -18, 3, 6, true, -1), 0.79559, 1e-5);
    // Without the compressor, 6 dB of makeup would lift the peak to about 1.80. The limiter cuts
    // the gain until the peak meets the ceiling: 0.89125 / 0.9 = 0.99028.
    EXPECT_NEAR(dynamic_processor_gain(0.5, 0.9, false, -18, 3, 6, true, -1), 0.99028, 1e-5);

    // The level at the threshold, and ratios of 1 or less, reduce nothing.
    EXPECT_DOUBLE_EQ(dynamic_processor_gain(std::pow(10.0, -18.0 / 20.0), 0.0, true, -18, 3), 1.0);
    EXPECT_DOUBLE_EQ(dynamic_processor_gain(0.5, 0.0, true, -18, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(dynamic_processor_gain(0.5, 0.0, true, -18, 0.2), 1.0);
    // Settings out of range act as their bounds.
    EXPECT_DOUBLE_EQ(dynamic_processor_gain(0.5, 0.0, true, -18, 100.0), dynamic_processor_gain(0.5, 0.0, true, -18, 20.0));
    // 0.9 is about -0.9 dB, below a threshold of 0 dB but above the bound of -3 dB, so it is
    // compressed only because the bound applies.
    EXPECT_DOUBLE_EQ(dynamic_processor_gain(0.9, 0.0, true, 0.0, 3), dynamic_processor_gain(0.9, 0.0, true, -3.0, 3));
    EXPECT_DOUBLE_EQ(dynamic_processor_gain(0.5, 0.0, true, -60.0, 3), dynamic_processor_gain(0.5, 0.0, true, -48.0, 3));
    EXPECT_DOUBLE_EQ(dynamic_processor_gain(0.0, 1.5, false, -18, 3, 0, true, 3.0), 1.0 / 1.5);
    // The silence floor itself neither compresses nor limits.
    EXPECT_DOUBLE_EQ(dynamic_processor_gain(0.000001, 0.000001, true, -48, 20, 12, true, -12), std::pow(10.0, 0.6));
    EXPECT_DOUBLE_EQ(dynamic_processor_gain(std::nan(""), std::nan(""), true, -48, 20, 0, true, -12), 1.0);
}

TEST(AutomaticGain, WorkedExampleAndLimits) {
    AutomaticGainState state;
    // The first usable level sets the gain at once, without smoothing: target 0.16 / 0.08 = 2.0.
    EXPECT_DOUBLE_EQ(state.update(0.08), 2.0);
    // Later levels move it part of the way. Falling takes 32 % of the distance: 0.16 / 0.32 asks
    // for 0.5, and 2.0 - 0.32 * 1.5 = 1.52.
    EXPECT_DOUBLE_EQ(state.update(0.32), 1.52);
    EXPECT_DOUBLE_EQ(state.update(0.32), 1.1936);
    // Rising is slower, 4.5 % of the distance: 0.16 / 0.01 asks for 16, capped at 4, and 1.1936 +
    // 0.045 * 2.8064 = 1.319888.
    EXPECT_DOUBLE_EQ(state.update(0.01), 1.319888);
    // Levels below 0.004 and non-finite ones leave the gain where it is, so silence does not drive
    // it up.
    for (double ignored : {0.0039, std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_DOUBLE_EQ(state.update(ignored), 1.319888);
        EXPECT_TRUE(state.initialized);
    }
    state.reset();
    EXPECT_EQ(state.gain, 1.0);
    EXPECT_FALSE(state.initialized);
    EXPECT_EQ(state.target_rms, 0.16);
    // An ignored level does not count as the first one, so the 0.004 below still sets the gain
    // directly, at the cap of 4.0.
    EXPECT_EQ(state.update(std::nan("")), 1.0);
    EXPECT_FALSE(state.initialized);
    EXPECT_DOUBLE_EQ(state.update(0.004), 4.0);

    AutomaticGainState loud;
    // 0.16 / 0.9 would be 0.178; the gain never falls below 0.2 here.
    EXPECT_DOUBLE_EQ(loud.update(0.9), 0.2);
    AutomaticGainState quiet;
    EXPECT_DOUBLE_EQ(quiet.update(0.03), 4.0);
}

TEST(AutomaticGain, OutputVolume) {
    EXPECT_DOUBLE_EQ(automatic_output_volume(80, 0.5), 0.4);
    EXPECT_DOUBLE_EQ(automatic_output_volume(150, 2.0, 1.0), 1.0);
    // A low volume setting is raised to 0.2, yet the third factor can still take the output to
    // zero, as the next line shows.
    EXPECT_DOUBLE_EQ(automatic_output_volume(5, 1.0), 0.2);
    EXPECT_DOUBLE_EQ(automatic_output_volume(80, 1.0, -0.5), 0.0);
    EXPECT_DOUBLE_EQ(automatic_output_volume(80, std::nan(""), std::nan("")), 0.8);
}
