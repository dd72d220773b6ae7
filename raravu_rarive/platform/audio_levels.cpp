#include "raravu_rarive/platform/audio_levels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace raravu_rarive {

namespace {

// Every sample of `count` as a fraction of full scale, passed to `visit` with its channel.
template <typename T, typename Visit>
void visit_samples(const char* data, qsizetype count, double offset, double scale, Visit&& visit) {
    for (qsizetype index = 0; index < count; ++index) {
        T value;
        std::memcpy(&value, data + index * qsizetype(sizeof(T)), sizeof(T));
        visit(index, (double(value) - offset) / scale);
    }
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
    const qsizetype element = format_.bytesPerSample();
    const qsizetype count = size / element;
    const qsizetype whole = count / channels * channels;  // the samples of whole frames
    piece.frames = count / channels;
    const auto visit = [&](qsizetype index, double value) {
        if (!std::isfinite(value)) return;
        const double magnitude = std::abs(value);
        piece.square_sum += value * value;
        ++piece.finite;
        piece.peak = std::max(piece.peak, magnitude);
        if (index >= whole) return;
        const qsizetype channel = index % channels;
        if (channel == 0) piece.left = std::max(piece.left, magnitude);
        if (channel == 1 || channels == 1) piece.right = std::max(piece.right, magnitude);
    };
    switch (format_.sampleFormat()) {
    case QAudioFormat::UInt8: visit_samples<std::uint8_t>(data, count, 128.0, 128.0, visit); break;
    case QAudioFormat::Int16: visit_samples<std::int16_t>(data, count, 0.0, 32768.0, visit); break;
    case QAudioFormat::Int32: visit_samples<std::int32_t>(data, count, 0.0, 2147483648.0, visit); break;
    case QAudioFormat::Float: visit_samples<float>(data, count, 0.0, 1.0, visit); break;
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
