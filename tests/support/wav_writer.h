#pragma once

#include <QString>

#include <vector>

namespace raravu_rarive::test_support {

// Writes 16-bit PCM samples (interleaved when `channels` > 1) as a RIFF WAVE file.
void write_wav(const QString& path, const std::vector<qint16>& samples, int sample_rate = 44100, int channels = 1);

// A sine of `seconds` at `frequency` whose peak is `level_dbfs` below full scale, the same
// on every channel. Returns its true RMS (full scale = 1.0).
double write_sine_wav(const QString& path, double seconds, double frequency = 1000.0, double level_dbfs = -6.0,
                      int sample_rate = 44100, int channels = 2);

}  // namespace raravu_rarive::test_support
