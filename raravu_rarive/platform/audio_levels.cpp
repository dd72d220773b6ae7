#include "raravu_rarive/platform/audio_levels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace raravu_rarive {

namespace {

// The sums of `count` samples of `channels` channels, each read as a fraction of full scale, into
// `sums`: the channels' peaks of whole frames only, of samples that are numbers only. Walked frame
// by frame, not sample by sample with each one's channel worked out, and with no test for a
// number where the format holds none but numbers: it runs on the streaming thread for every
// buffer while the meters are seen.
template <typename T, typename Sums>
void sum_samples(const char* data, qsizetype count, qsizetype channels, double offset, double scale, Sums& sums) {
    // Every scale is a power of two: a product with its inverse is the quotient, to the bit.
    const double inverse = 1.0 / scale;
    // The magnitude of the sample added; below zero when it is no number.
    const auto add = [&](qsizetype index) {
        T sample;
        std::memcpy(&sample, data + index * qsizetype(sizeof(T)), sizeof(T));
        const double value = (double(sample) - offset) * inverse;
        if constexpr (std::is_floating_point_v<T>) {
            if (!std::isfinite(value)) return -1.0;
        }
        const double magnitude = std::abs(value);
        sums.square_sum += value * value;
        ++sums.finite;
        sums.peak = std::max(sums.peak, magnitude);
        return magnitude;
    };
    const qsizetype whole = count / channels * channels;
    qsizetype index = 0;
    while (index < whole) {
        const double first = add(index++);
        sums.left = std::max(sums.left, first);
        if (channels == 1) {
            sums.right = std::max(sums.right, first);
            continue;
        }
        sums.right = std::max(sums.right, add(index++));
        for (const qsizetype frame_end = index + channels - 2; index < frame_end; ++index) add(index);
    }
    for (; index < count; ++index) add(index);  // a trailing part of a frame
}

// Samples of at most 16 bits, at most EXACT_SAMPLES of them: each square, as a fraction of full
// scale, is a whole number of units of the squared scale (a power of two), and so is every sum of
// them short of 2^53 units, which a double holds exactly. Summed as whole numbers, many at a time,
// the levels are those of sum_samples to the bit, at a fraction of its cost.
constexpr qsizetype EXACT_SAMPLES = qsizetype(1) << 23;

// The greatest magnitude of samples that lie between `lowest` and `highest`.
int magnitude_between(int lowest, int highest) { return std::max(highest, -lowest); }

template <typename T, typename Sums>
void sum_small_integers(const char* data, qsizetype count, qsizetype channels, int offset, double scale, Sums& sums) {
    static_assert(sizeof(T) <= 2);
    // Signed and squared as they are, with no magnitude taken sample by sample: the loops run many
    // samples at a time.
    const auto value = [&](qsizetype index) {
        T sample;
        std::memcpy(&sample, data + index * qsizetype(sizeof(T)), sizeof(T));
        return int(sample) - offset;
    };
    std::uint64_t squares = 0;
    // The first two channels' extremes of the whole frames, in one pass with the squares; the
    // extremes of every sample follow from them and from those of the other samples (the
    // channels after the second, a trailing part of a frame).
    int left_lowest = 0, left_highest = 0, right_lowest = 0, right_highest = 0;
    int lowest = 0, highest = 0;
    const auto add_pair = [&](int left, int right) {
        // Two squares of at most 2^30 each add up within 32 bits.
        squares += std::uint32_t(left * left) + std::uint32_t(right * right);
        left_lowest = std::min(left_lowest, left);
        left_highest = std::max(left_highest, left);
        right_lowest = std::min(right_lowest, right);
        right_highest = std::max(right_highest, right);
    };
    const auto add_other = [&](qsizetype index) {
        const int sample = value(index);
        squares += std::uint32_t(sample * sample);
        lowest = std::min(lowest, sample);
        highest = std::max(highest, sample);
    };
    const qsizetype frames = count / channels;
    if (channels == 2) {
        // Stereo, by far the most common, with its step known to the compiler.
        for (qsizetype frame = 0; frame < frames; ++frame) add_pair(value(2 * frame), value(2 * frame + 1));
    } else if (channels == 1) {
        for (qsizetype frame = 0; frame < frames; ++frame) add_other(frame);
        left_lowest = right_lowest = lowest;
        left_highest = right_highest = highest;
    } else {
        for (qsizetype frame = 0; frame < frames; ++frame) {
            add_pair(value(frame * channels), value(frame * channels + 1));
            for (qsizetype index = frame * channels + 2; index < (frame + 1) * channels; ++index) add_other(index);
        }
    }
    for (qsizetype index = frames * channels; index < count; ++index) add_other(index);
    const double inverse = 1.0 / scale;
    sums.square_sum += double(squares) * (inverse * inverse);
    sums.finite += count;
    sums.peak = std::max(sums.peak, magnitude_between(std::min({lowest, left_lowest, right_lowest}),
                                                      std::max({highest, left_highest, right_highest})) * inverse);
    sums.left = std::max(sums.left, magnitude_between(left_lowest, left_highest) * inverse);
    sums.right = std::max(sums.right, magnitude_between(right_lowest, right_highest) * inverse);
}

template <typename T, typename Sums>
void sum_integer_samples(const char* data, qsizetype count, qsizetype channels, int offset, double scale, Sums& sums) {
    if (count <= EXACT_SAMPLES) return sum_small_integers<T>(data, count, channels, offset, scale, sums);
    sum_samples<T>(data, count, channels, offset, scale, sums);
}

}  // namespace

void AudioLevelGathering::set_format(const QAudioFormat& format) {
    std::lock_guard hold(lock_);
    if (format == format_) return;
    format_ = format;
    pieces_.clear();
    frames_ = 0;
    newest_.clear();
}

AudioLevelGathering::Piece AudioLevelGathering::measure(const char* data, qsizetype size) const {
    Piece piece;
    const qsizetype channels = std::max(1, format_.channelCount());
    const qsizetype count = size / format_.bytesPerSample();
    piece.frames = count / channels;
    switch (format_.sampleFormat()) {
    case QAudioFormat::UInt8: sum_integer_samples<std::uint8_t>(data, count, channels, 128, 128.0, piece); break;
    case QAudioFormat::Int16: sum_integer_samples<std::int16_t>(data, count, channels, 0, 32768.0, piece); break;
    case QAudioFormat::Int32: sum_samples<std::int32_t>(data, count, channels, 0.0, 2147483648.0, piece); break;
    case QAudioFormat::Float: sum_samples<float>(data, count, channels, 0.0, 1.0, piece); break;
    default: break;
    }
    return piece;
}

void AudioLevelGathering::add(const char* data, qsizetype size) {
    std::lock_guard hold(lock_);
    if (!format_.isValid() || format_.bytesPerSample() <= 0 || size < format_.bytesPerSample()) return;
    const Piece piece = measure(data, size);
    pieces_.push_back(piece);
    frames_ += piece.frames;
    // Whole pieces go, the oldest first, as long as the rest is as long as the limit.
    const qint64 longest = format_.framesForDuration(LONGEST_US);
    while (pieces_.size() > 1 && frames_ - pieces_.front().frames >= longest) {
        frames_ -= pieces_.front().frames;
        pieces_.pop_front();
    }
    keep_newest(data, size);
}

void AudioLevelGathering::keep_newest(const char* data, qsizetype size) {
    const qsizetype frame = format_.bytesPerFrame();
    const qsizetype most = NEWEST_FRAMES * frame;
    const qsizetype taken = std::min(size / frame * frame, most);
    if (newest_.size() + taken > most) newest_.remove(0, newest_.size() + taken - most);
    newest_.append(data + size / frame * frame - taken, taken);
}

std::optional<AudioLevels> AudioLevelGathering::take() {
    std::lock_guard hold(lock_);
    if (pieces_.empty()) return std::nullopt;
    Piece all;
    for (const Piece& piece : pieces_) {
        all.square_sum += piece.square_sum;
        all.finite += piece.finite;
        all.peak = std::max(all.peak, piece.peak);
        all.left = std::max(all.left, piece.left);
        all.right = std::max(all.right, piece.right);
    }
    pieces_.clear();
    frames_ = 0;
    AudioLevels levels;
    levels.rms = all.finite > 0 ? std::sqrt(all.square_sum / double(all.finite)) : 0.0;
    levels.peak = std::min(1.0, all.peak);
    levels.left = std::min(1.0, all.left);
    levels.right = std::min(1.0, all.right);
    levels.newest = QAudioBuffer(std::exchange(newest_, QByteArray()), format_);
    return levels;
}

void AudioLevelGathering::clear() {
    std::lock_guard hold(lock_);
    pieces_.clear();
    frames_ = 0;
    newest_.clear();
}

}  // namespace raravu_rarive
