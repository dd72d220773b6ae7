/*
 * Turns raw audio buffers into display levels and works out the gains that set playback volume.
 * decode_samples maps a format name to a type, scale and offset; spectrum_levels then reads the
 * newest frames through measure_typed, reduces the channels to one signal and runs a filter per
 * band over it. The gain functions take levels measured elsewhere and never see a buffer. Only
 * AutomaticGainState carries anything from one call to the next.
 */
#include "raravu_rarive/audio/volume_math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace raravu_rarive {

namespace {

// A linear level equal to -120 dB. Levels at or below it skip the compressor and limiter, so log10
// never receives zero.
constexpr double SILENCE_FLOOR = 0.000001;

// Clamps with the bound as the first operand, so a not-a-number yields the bound.
double clamp_to(double low, double high, double value) { return std::max(low, std::min(high, value)); }

template <typename T>
double read_element(const char* data, qsizetype index) {
    T value;
    // The bytes may not be aligned for T, so they are copied out rather than read through a cast
    // pointer. The index is not checked here.
    std::memcpy(&value, data + index * qsizetype(sizeof(T)), sizeof(T));
    return double(value);
}

// The elements of one sample type, read and normalised inline: the measurements visit thousands
// of elements per buffer, twenty buffers a second, and a call with a switch on the sample type
// per element was most of what they cost.
template <typename T>
struct TypedSamples {
    const char* data;
    double scale;
    double offset;
    double normalized(qsizetype index) const { return (read_element<T>(data, index) - offset) / scale; }
};

// Calls `measure` with the samples typed by their kind, once per buffer.
template <typename Measure>
auto measure_typed(const DecodedSamples& decoded, Measure&& measure) {
    switch (decoded.kind) {
    case DecodedSamples::Kind::UINT8: return measure(TypedSamples<std::uint8_t>{decoded.data, decoded.scale, decoded.offset});
    case DecodedSamples::Kind::INT16: return measure(TypedSamples<std::int16_t>{decoded.data, decoded.scale, decoded.offset});
    case DecodedSamples::Kind::INT32: return measure(TypedSamples<std::int32_t>{decoded.data, decoded.scale, decoded.offset});
    // Float leaves the switch so that the function ends in a return; the four calls must all
    // return the same type.
    case DecodedSamples::Kind::FLOAT: break;
    }
    return measure(TypedSamples<float>{decoded.data, decoded.scale, decoded.offset});
}

}  // namespace

double DecodedSamples::element(qsizetype index) const {
    switch (kind) {
    case Kind::UINT8: return read_element<std::uint8_t>(data, index);
    case Kind::INT16: return read_element<std::int16_t>(data, index);
    case Kind::INT32: return read_element<std::int32_t>(data, index);
    case Kind::FLOAT: return read_element<float>(data, index);
    }
    return 0.0;
}

std::optional<DecodedSamples> decode_samples(QByteArrayView data, const QString& sample_format) {
    DecodedSamples decoded;
    qsizetype size = 1;
    if (sample_format == QLatin1String("UInt8")) {
        decoded.kind = DecodedSamples::Kind::UINT8;
        // Unsigned bytes rest at 128: 0 becomes -1.0, 128 becomes 0.0 and 255 about 0.992.
        decoded.scale = 128.0;
        decoded.offset = 128.0;
    } else if (sample_format == QLatin1String("Int16")) {
        decoded.kind = DecodedSamples::Kind::INT16;
        decoded.scale = 32768.0;
        size = 2;
    } else if (sample_format == QLatin1String("Int32")) {
        decoded.kind = DecodedSamples::Kind::INT32;
        decoded.scale = 2147483648.0;
        size = 4;
    } else if (sample_format == QLatin1String("Float")) {
        // Scale 1 and offset 0 stay as they are, so float samples pass through unchanged, even
        // beyond 1.0.
        decoded.kind = DecodedSamples::Kind::FLOAT;
        size = 4;
    } else {
        return std::nullopt;
    }
    decoded.data = data.data();
    decoded.count = data.size() / size;
    return decoded;
}

std::vector<double> spectrum_levels(QByteArrayView data, const QString& sample_format, int sample_rate,
                                    int channel_count, int band_count, int frame_count) {
    if (band_count <= 0) return {};
    std::vector<double> levels(std::size_t(band_count), 0.0);
    const auto decoded = decode_samples(data, sample_format);
    // An unknown format still gives one zero per band, so the result keeps its length.
    if (!decoded) return levels;
    const qsizetype channels = std::max(1, channel_count);
    const qsizetype frames = std::min<qsizetype>(frame_count, decoded->count / channels);
    // This also stops a zero or negative frame_count before it becomes a vector size.
    if (frames < 32 || sample_rate <= 0) return levels;
    // Counts back from the end: 2048 stereo elements hold 1024 frames, capped to 512, so reading
    // starts at element 1024.
    const qsizetype start = decoded->count - frames * channels;

    // The loudest channel of each frame, with its sign; the lowest channel wins a tie.
    std::vector<double> mono(static_cast<std::size_t>(frames));
    measure_typed(*decoded, [&](const auto samples) {
        for (qsizetype k = 0; k < frames; ++k) {
            const qsizetype base = start + k * channels;
            double chosen = samples.normalized(base);
            for (qsizetype c = 1; c < channels; ++c) {
                const double value = samples.normalized(base + c);
                if (std::abs(value) > std::abs(chosen)) chosen = value;
            }
            mono[std::size_t(k)] = chosen;
        }
    });

    const double nyquist = sample_rate / 2.0;
    const double low = 80.0;
    // Stays below half the sample rate: 44100 Hz gives 16000, while 8000 Hz gives 3680.
    const double high = std::min(16000.0, nyquist * 0.92);
    if (high <= low) return levels;
    for (int i = 0; i < band_count; ++i) {
        // The first band sits at 80 Hz and the last at `high`; the max avoids dividing by zero for
        // a single band.
        const double ratio = double(i) / double(std::max(1, band_count - 1));
        const double frequency = low * std::pow(high / low, ratio);
        const double omega = 2.0 * std::numbers::pi * frequency / sample_rate;
        const double coefficient = 2.0 * std::cos(omega);
        double previous = 0.0;
        double before_previous = 0.0;
        for (const double sample : mono) {
            const double current = sample + coefficient * previous - before_previous;
            before_previous = previous;
            previous = current;
        }
        // Rounding can push the squared magnitude slightly below zero, which would make the square
        // root not a number.
        const double power = std::max(0.0, previous * previous + before_previous * before_previous -
                                                coefficient * previous * before_previous);
        // A full-scale sine at the band's frequency sums to about frames / 2, so this factor
        // brings it back to 1.
        const double amplitude = std::min(1.0, 2.0 * std::sqrt(power) / double(frames));
        // The exponent lifts quiet bands: an amplitude of 0.01 shows as about 0.2, and 1.0 stays
        // 1.0.
        levels[std::size_t(i)] = std::pow(amplitude, 0.35);
    }
    return levels;
}

double dynamic_processor_gain(double rms, double peak, bool compressor_enabled, double threshold_db, double ratio,
                              double makeup_db, bool limiter_enabled, double ceiling_db) {
    double gain = std::pow(10.0, clamp_to(-12.0, 12.0, makeup_db) / 20.0);
    if (compressor_enabled && rms > SILENCE_FLOOR) {
        const double level_db = 20.0 * std::log10(rms);
        const double threshold = clamp_to(-48.0, -3.0, threshold_db);
        const double safe_ratio = clamp_to(1.0, 20.0, ratio);
        if (level_db > threshold) {
            // With rms 1.0 (0 dB), threshold -18 and ratio 3, the excess of 18 dB is cut by 12, a
            // factor of about 0.25. A ratio of 1 cuts nothing.
            const double reduction_db = (level_db - threshold) * (1.0 - 1.0 / safe_ratio);
            gain *= std::pow(10.0, -reduction_db / 20.0);
        }
    }
    if (limiter_enabled && peak > SILENCE_FLOOR) {
        const double ceiling = std::pow(10.0, clamp_to(-12.0, 0.0, ceiling_db) / 20.0);
        // The limiter comes last because it must judge the peak after makeup and compression. Peak
        // 0.9 at gain 2.0 projects to 1.8; a -1 dB ceiling (0.891) lowers the gain to about 0.99.
        const double projected = peak * gain;
        if (projected > ceiling) gain *= ceiling / projected;
    }
    return clamp_to(0.0, 4.0, gain);
}

void AutomaticGainState::reset() {
    // The target is kept; the next usable level sets the gain at once instead of gliding from 1.0.
    gain = 1.0;
    initialized = false;
}

double AutomaticGainState::update(double rms) {
    // Near silence holds the gain; otherwise a pause would drive it towards 4.0.
    if (!std::isfinite(rms) || rms < 0.004) return gain;
    const double desired = clamp_to(0.2, 4.0, target_rms / rms);
    if (!initialized) {
        gain = desired;
        initialized = true;
        return gain;
    }
    // Louder material pulls the gain down about seven times faster than quiet material lifts it.
    const double smoothing = desired < gain ? 0.32 : 0.045;
    // One step from 1.0 towards 2.0 gives 1.045, and towards 0.5 gives 0.84. The pace therefore
    // depends on how often update is called.
    gain = gain + (desired - gain) * smoothing;
    return gain;
}

double automatic_output_volume(int target_percent, double gain, double external_gain) {
    // A target below 20 percent counts as 20, but the two gains can still bring the result down to
    // 0.
    const double ceiling = std::max(20, std::min(100, target_percent)) / 100.0;
    const double correction = clamp_to(0.0, 1.0, gain);
    const double external = clamp_to(0.0, 1.0, external_gain);
    return ceiling * correction * external;
}

}  // namespace raravu_rarive
