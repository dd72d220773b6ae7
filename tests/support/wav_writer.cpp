/*
 * Makes test sounds as WAV files. A sine is computed as 16-bit samples and handed to the writer,
 * which builds the header and data in memory and saves them in one write. The byte helpers put the
 * low byte first on any machine, as RIFF requires.
 */
#include "support/wav_writer.h"

#include <QFile>

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace raravu_rarive::test_support {

namespace {

// For example, 44100 (0xAC44) becomes the bytes 44 AC 00 00.
void put32(QByteArray& out, quint32 value) {
    for (int i = 0; i < 4; ++i) out.append(char((value >> (8 * i)) & 0xFF));
}

void put16(QByteArray& out, quint16 value) {
    out.append(char(value & 0xFF));
    out.append(char(value >> 8));
}

}  // namespace

void write_wav(const QString& path, const std::vector<qint16>& samples, int sample_rate, int channels) {
    const quint32 data_size = quint32(samples.size() * 2);
    QByteArray out;
    out.append("RIFF");
    // The RIFF size leaves out its own first eight bytes: 44 bytes of header less 8 gives 36.
    put32(out, 36 + data_size);
    out.append("WAVE");
    out.append("fmt ");
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, quint16(channels));
    put32(out, quint32(sample_rate));
    // Bytes per second: 44100 Hz in stereo gives 176400.
    put32(out, quint32(sample_rate * channels * 2));
    put16(out, quint16(channels * 2));
    put16(out, 16);
    out.append("data");
    put32(out, data_size);
    for (qint16 sample : samples) put16(out, quint16(sample));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

double write_sine_wav(const QString& path, double seconds, double frequency, double level_dbfs, int sample_rate,
                      int channels) {
    // -6 dB gives a peak of about 0.501, which is 16422 as a sample.
    const double amplitude = std::pow(10.0, level_dbfs / 20.0);
    const int frames = int(std::lround(seconds * sample_rate));
    std::vector<qint16> samples;
    samples.reserve(std::size_t(frames * channels));
    double square_sum = 0.0;
    for (int k = 0; k < frames; ++k) {
        const double value = amplitude * std::sin(2.0 * std::numbers::pi * frequency * k / sample_rate);
        const qint16 sample = qint16(std::lround(value * 32767.0));
        // Measured on the rounded sample, so the returned RMS is that of the file and not of the
        // ideal sine.
        const double normalised = sample / 32768.0;
        square_sum += normalised * normalised;
        for (int c = 0; c < channels; ++c) samples.push_back(sample);
    }
    write_wav(path, samples, sample_rate, channels);
    return frames > 0 ? std::sqrt(square_sum / frames) : 0.0;
}

}  // namespace raravu_rarive::test_support
