#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace raravu_rarive {

// One raw buffer seen as elements of its sample format. `data` points into the caller's
// bytes (no copy); `count` elements of `element_size` bytes each, native byte order.
struct DecodedSamples {
    enum class Kind { UINT8, INT16, INT32, FLOAT };
    Kind kind = Kind::INT16;
    const char* data = nullptr;
    qsizetype count = 0;
    double scale = 1.0;
    double offset = 0.0;

    // The element at `index`, widened exactly to a double (before offset and scale).
    double element(qsizetype index) const;
    // (element - offset) / scale.
    double normalized(qsizetype index) const { return (element(index) - offset) / scale; }
};

// Decodes by the Qt sample-format name ("UInt8", "Int16", "Int32", "Float"); no result for
// any other name. A trailing partial element is ignored.
std::optional<DecodedSamples> decode_samples(QByteArrayView data, const QString& sample_format);

// Display levels 0..1 of `band_count` logarithmically spaced bands from 80 Hz, measured by
// Goertzel filters over the newest `frame_count` frames.
std::vector<double> spectrum_levels(QByteArrayView data, const QString& sample_format, int sample_rate,
                                    int channel_count = 1, int band_count = 18, int frame_count = 512);

// The static gain of one dynamics processor (makeup, hard-knee compressor, limiter) for the
// levels of one buffer, 0..4.
double dynamic_processor_gain(double rms, double peak, bool compressor_enabled = false, double threshold_db = -18.0,
                              double ratio = 3.0, double makeup_db = 0.0, bool limiter_enabled = false,
                              double ceiling_db = -1.0);

// The slowly adapting gain that pulls a player's loudness towards `target_rms`.
struct AutomaticGainState {
    double target_rms = 0.16;
    double gain = 1.0;
    bool initialized = false;

    void reset();
    double update(double rms);
};

// The output volume 0..1 in automatic mode: the target as a ceiling, lowered by a gain below 1.
double automatic_output_volume(int target_percent, double gain, double external_gain = 1.0);

}  // namespace raravu_rarive
