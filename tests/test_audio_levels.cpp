#include "raravu_rarive/platform/audio_levels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

using namespace raravu_rarive;

namespace {

constexpr float LEVELS_NAN = std::numeric_limits<float>::quiet_NaN();
constexpr float LEVELS_INF = std::numeric_limits<float>::infinity();

QAudioFormat levels_format(QAudioFormat::SampleFormat sample, int channels = 1) {
    QAudioFormat format;
    format.setSampleFormat(sample);
    format.setChannelCount(channels);
    format.setSampleRate(48000);
    return format;
}

template <typename T>
QByteArray level_bytes(const std::vector<T>& samples) {
    return QByteArray(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size() * sizeof(T)));
}

// The levels of `pieces` added one after the other; none when nothing was measured.
std::optional<AudioLevels> levels_of(const QAudioFormat& format, const std::vector<QByteArray>& pieces) {
    AudioLevelGathering gathering;
    gathering.set_format(format);
    for (const QByteArray& piece : pieces) gathering.add(piece.constData(), piece.size());
    return gathering.take();
}

}  // namespace

// Every format is scaled to full scale and centred; a trailing part of an element is left out,
// a sample that is no number counts for nothing, float samples above full scale keep their RMS
// but not their peaks; pieces added one by one give the levels of all of them together.
TEST(AudioLevels, FormatsScaleCentreAndAddUp) {
    struct Case {
        const char* name;
        QAudioFormat format;
        std::vector<QByteArray> pieces;
        double rms, peak, left, right;
    };
    const std::vector<Case> cases = {
        {"UInt8 centre", levels_format(QAudioFormat::UInt8), {QByteArray(16, char(0x80))}, 0.0, 0.0, 0.0, 0.0},
        {"UInt8 foot", levels_format(QAudioFormat::UInt8), {QByteArray(16, char(0x00))}, 1.0, 1.0, 1.0, 1.0},
        {"UInt8 top", levels_format(QAudioFormat::UInt8), {QByteArray(16, char(0xFF))}, 0.9921875, 0.9921875, 0.9921875,
         0.9921875},
        {"Int16 foot", levels_format(QAudioFormat::Int16), {level_bytes<std::int16_t>({-32768})}, 1.0, 1.0, 1.0, 1.0},
        {"Int16 top", levels_format(QAudioFormat::Int16), {level_bytes<std::int16_t>({32767})}, 0.999969482421875,
         0.999969482421875, 0.999969482421875, 0.999969482421875},
        {"Int16 and a part", levels_format(QAudioFormat::Int16), {level_bytes<std::int16_t>({16384}) + QByteArray(1, char(0x7F))},
         0.5, 0.5, 0.5, 0.5},
        {"Int32 foot", levels_format(QAudioFormat::Int32), {level_bytes<std::int32_t>({std::numeric_limits<std::int32_t>::min()})},
         1.0, 1.0, 1.0, 1.0},
        {"Int32 and a part", levels_format(QAudioFormat::Int32), {level_bytes<std::int32_t>({1 << 30}) + QByteArray(1, char(0x7F))},
         0.5, 0.5, 0.5, 0.5},
        {"Float above full scale", levels_format(QAudioFormat::Float), {level_bytes<float>({2.0f, -2.0f})}, 2.0, 1.0, 1.0, 1.0},
        {"Float with no number", levels_format(QAudioFormat::Float), {level_bytes<float>({0.5f, LEVELS_NAN, 0.5f, -0.5f})},
         0.5, 0.5, 0.5, 0.5},
        {"Float, no number at all", levels_format(QAudioFormat::Float, 2),
         {level_bytes<float>({LEVELS_NAN, LEVELS_INF, -LEVELS_INF, LEVELS_NAN})}, 0.0, 0.0, 0.0, 0.0},
        {"Int16 stereo in two pieces", levels_format(QAudioFormat::Int16, 2),
         {level_bytes<std::int16_t>({8192, -16384, 8192, -16384}), level_bytes<std::int16_t>({-24576, 0})},
         std::sqrt((2 * 0.0625 + 2 * 0.25 + 0.5625) / 6), 0.75, 0.75, 0.5},
        {"Float mono in two pieces", levels_format(QAudioFormat::Float), {level_bytes<float>({0.5f}), level_bytes<float>({-0.25f})},
         std::sqrt((0.25 + 0.0625) / 2), 0.5, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        const std::optional<AudioLevels> levels = levels_of(c.format, c.pieces);
        ASSERT_TRUE(levels) << c.name;
        EXPECT_DOUBLE_EQ(levels->rms, c.rms) << c.name;
        EXPECT_DOUBLE_EQ(levels->peak, c.peak) << c.name;
        EXPECT_DOUBLE_EQ(levels->left, c.left) << c.name;
        EXPECT_DOUBLE_EQ(levels->right, c.right) << c.name;
    }
}

// The channels' peaks read the first two samples of each whole frame: a trailing part of a frame
// counts for the levels of every sample alone, and the channels after the second never count.
TEST(AudioLevels, ChannelPeaksReadFramePositions) {
    const QByteArray three = level_bytes<std::int16_t>({8192, -16384, 4096});
    std::optional<AudioLevels> levels = levels_of(levels_format(QAudioFormat::Int16, 2), {three});
    ASSERT_TRUE(levels);
    EXPECT_EQ(std::pair(levels->left, levels->right), std::pair(0.25, 0.5));
    EXPECT_EQ(levels->peak, 0.5);
    levels = levels_of(levels_format(QAudioFormat::Int16, 2), {level_bytes<std::int16_t>({8192})});
    ASSERT_TRUE(levels);
    EXPECT_EQ(std::pair(levels->left, levels->right), std::pair(0.0, 0.0));
    EXPECT_EQ(levels->peak, 0.25);
    levels = levels_of(levels_format(QAudioFormat::Float, 6),
                       {level_bytes<float>({0.1f, 0.2f, 0.9f, 0.9f, 0.9f, 0.9f, -0.3f, 0.0f, 1, 1, 1, 1})});
    ASSERT_TRUE(levels);
    EXPECT_FLOAT_EQ(float(levels->left), 0.3f);
    EXPECT_FLOAT_EQ(float(levels->right), 0.2f);
    // A left sample that is no number does not stop the right one from counting.
    levels = levels_of(levels_format(QAudioFormat::Float, 2), {level_bytes<float>({LEVELS_NAN, 0.25f})});
    ASSERT_TRUE(levels);
    EXPECT_EQ(std::pair(levels->left, levels->right), std::pair(0.0, 0.25));
    // Every sample counts, however long the piece.
    std::vector<float> long_piece(16384, 0.0f);
    long_piece[10] = 0.9f;
    levels = levels_of(levels_format(QAudioFormat::Float, 2), {level_bytes(long_piece)});
    ASSERT_TRUE(levels);
    EXPECT_FLOAT_EQ(float(levels->left), 0.9f);
}

namespace {

// The levels of `samples` read one by one, each as a fraction of full scale, summed in doubles
// in the order they come: what the meters have always shown.
template <typename T>
AudioLevels read_one_by_one(const std::vector<T>& samples, int channels, double offset, double scale) {
    double squares = 0.0, peak = 0.0, left = 0.0, right = 0.0;
    const std::size_t whole = samples.size() / std::size_t(channels) * std::size_t(channels);
    for (std::size_t index = 0; index < samples.size(); ++index) {
        const double value = (double(samples[index]) - offset) / scale;
        squares += value * value;
        peak = std::max(peak, std::abs(value));
        if (index >= whole) continue;
        const std::size_t channel = index % std::size_t(channels);
        if (channel == 0) left = std::max(left, std::abs(value));
        if (channel == (channels == 1 ? 0 : 1)) right = std::max(right, std::abs(value));
    }
    AudioLevels levels;
    levels.rms = std::sqrt(squares / double(samples.size()));
    levels.peak = std::min(1.0, peak);
    levels.left = std::min(1.0, left);
    levels.right = std::min(1.0, right);
    return levels;
}

template <typename T>
void expect_read_to_the_bit(QAudioFormat::SampleFormat format, const std::vector<T>& samples, int channels,
                            double offset, double scale, const char* name) {
    const std::optional<AudioLevels> levels = levels_of(levels_format(format, channels), {level_bytes(samples)});
    ASSERT_TRUE(levels) << name;
    const AudioLevels expected = read_one_by_one(samples, channels, offset, scale);
    EXPECT_EQ(levels->rms, expected.rms) << name << ", " << channels << " channels";
    EXPECT_EQ(levels->peak, expected.peak) << name << ", " << channels << " channels";
    EXPECT_EQ(levels->left, expected.left) << name << ", " << channels << " channels";
    EXPECT_EQ(levels->right, expected.right) << name << ", " << channels << " channels";
}

}  // namespace

// Samples of 8 and 16 bits give the levels of reading them one by one, to the bit, in every
// layout: mono, stereo and more channels, a trailing part of a frame, a loud channel after the
// second, and full scale throughout, whose sum of squares outgrows 32 bits.
TEST(AudioLevels, SmallSamplesReadToTheBit) {
    std::vector<std::int16_t> music(4097);
    std::vector<std::uint8_t> bytes(4097);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < music.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        music[i] = std::int16_t(state >> 16);
        bytes[i] = std::uint8_t(state >> 24);
    }
    music[7] = -32768;
    music[8] = 32767;
    bytes[7] = 0;
    bytes[8] = 255;
    const std::vector<std::int16_t> loud_third = {100, -200, -32768, 300, -400, 32767, 5};
    const std::vector<std::int16_t> full_scale(6000, -32768);
    for (const int channels : {1, 2, 3, 6}) {
        expect_read_to_the_bit(QAudioFormat::Int16, music, channels, 0.0, 32768.0, "Int16 music");
        expect_read_to_the_bit(QAudioFormat::Int16, loud_third, channels, 0.0, 32768.0, "Int16 loud third channel");
        expect_read_to_the_bit(QAudioFormat::Int16, full_scale, channels, 0.0, 32768.0, "Int16 full scale");
        expect_read_to_the_bit(QAudioFormat::UInt8, bytes, channels, 128.0, 128.0, "UInt8 music");
    }
}

// Nothing is measured without a format that can be measured, of an empty piece or of less than
// one element, nor twice; audio of a format that changed is dropped.
TEST(AudioLevels, NothingIsMeasuredOfWhatCannotBe) {
    const QByteArray some = level_bytes<std::int16_t>({1000, -2000});
    EXPECT_FALSE(levels_of(QAudioFormat(), {some}));
    EXPECT_FALSE(levels_of(levels_format(QAudioFormat::Int16), {QByteArray()}));
    EXPECT_FALSE(levels_of(levels_format(QAudioFormat::Int16), {QByteArray(1, 'x')}));
    EXPECT_FALSE(levels_of(levels_format(QAudioFormat::Float), {QByteArray(3, 'x')}));

    AudioLevelGathering gathering;
    gathering.set_format(levels_format(QAudioFormat::Int16));
    gathering.add(some.constData(), some.size());
    gathering.set_format(levels_format(QAudioFormat::Int16));
    EXPECT_TRUE(gathering.take()) << "the same format again keeps what was gathered";
    EXPECT_FALSE(gathering.take()) << "taken twice";
    gathering.add(some.constData(), some.size());
    gathering.set_format(levels_format(QAudioFormat::Float));
    EXPECT_FALSE(gathering.take());
}

// Only the newest audio counts: pieces older than the limit go whole, and the newest frames for
// the spectrum are those since the last take.
TEST(AudioLevels, OnlyTheNewestAudioCounts) {
    AudioLevelGathering gathering;
    gathering.set_format(levels_format(QAudioFormat::Int16));
    const QByteArray loud = level_bytes(std::vector<std::int16_t>(4800, 16384));  // 100 ms at 0.5
    const QByteArray quiet = level_bytes(std::vector<std::int16_t>(4800, 4096));  // 100 ms at 0.125
    gathering.add(loud.constData(), loud.size());
    for (int i = 0; i < 2; ++i) gathering.add(quiet.constData(), quiet.size());
    std::optional<AudioLevels> levels = gathering.take();
    ASSERT_TRUE(levels);
    EXPECT_EQ(levels->peak, 0.125) << "the loud piece is over 200 ms old";
    EXPECT_EQ(levels->newest.frameCount(), AudioLevelGathering::NEWEST_FRAMES);

    const QByteArray few = level_bytes(std::vector<std::int16_t>(100, 8192));
    gathering.add(few.constData(), few.size());
    levels = gathering.take();
    ASSERT_TRUE(levels);
    EXPECT_EQ(levels->newest.frameCount(), 100);
    EXPECT_EQ(levels->newest.format(), levels_format(QAudioFormat::Int16));
}

// The streaming thread adds while the GUI thread takes: no piece is lost or counted twice.
TEST(AudioLevels, TakenWhileAnotherThreadAdds) {
    AudioLevelGathering gathering;
    gathering.set_format(levels_format(QAudioFormat::Int16));
    constexpr int PIECES = 2000;
    std::atomic<bool> done{false};
    std::thread streaming([&] {
        for (int i = 1; i <= PIECES; ++i) {
            const QByteArray piece = level_bytes(std::vector<std::int16_t>(4, std::int16_t(i * 16)));
            gathering.add(piece.constData(), piece.size());
        }
        done = true;
    });
    double loudest = 0.0;
    int takes = 0;
    while (!done || takes == 0) {
        if (const std::optional<AudioLevels> levels = gathering.take()) {
            EXPECT_GT(levels->peak, loudest) << "each piece is louder than those before it";
            EXPECT_LE(levels->rms, levels->peak);
            loudest = levels->peak;
            ++takes;
        }
    }
    streaming.join();
    if (const std::optional<AudioLevels> levels = gathering.take()) loudest = levels->peak;
    EXPECT_DOUBLE_EQ(loudest, PIECES * 16 / 32768.0);
}
