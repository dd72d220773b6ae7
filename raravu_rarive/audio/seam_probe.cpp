#include "raravu_rarive/audio/seam_probe.h"

#include "raravu_rarive/platform/media_probes.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <memory>

namespace raravu_rarive {

namespace {

// A sound quieter than -40 dBFS is not heard over the start of the next track.
constexpr float AUDIBLE_LEVEL = 0.01f;
// Mono at a rate that keeps what is heard of music, and the scanning cheap.
constexpr int SEAM_PROBE_RATE = 22050;

qint64 ms_into(const QAudioBuffer& buffer, qsizetype frames) {
    return buffer.startTime() / 1000 + std::llround(frames * 1000.0 / buffer.format().sampleRate());
}

// The end of the last sample of `buffer` louder than AUDIBLE_LEVEL, in ms; none when all are quieter.
std::optional<qint64> last_audible_ms(const QAudioBuffer& buffer) {
    const float* samples = buffer.constData<float>();
    for (qsizetype i = buffer.frameCount(); i-- > 0;) {
        if (std::fabs(samples[i]) > AUDIBLE_LEVEL) return ms_into(buffer, i + 1);
    }
    return std::nullopt;
}

// The start of the first sample of `buffer` louder than AUDIBLE_LEVEL, in ms; none when all are quieter.
std::optional<qint64> first_audible_ms(const QAudioBuffer& buffer) {
    const float* samples = buffer.constData<float>();
    for (qsizetype i = 0; i < buffer.frameCount(); ++i) {
        if (std::fabs(samples[i]) > AUDIBLE_LEVEL) return ms_into(buffer, i);
    }
    return std::nullopt;
}

// Read from the text alone: the preload asks at every tick, and a QFileInfo made for it each time
// was a third of the tick's cost.
QString suffix_of(const QString& path) {
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot > path.lastIndexOf(u'/') ? path.mid(dot + 1).toLower() : QString();
}

}  // namespace

bool SeamProbe::measures(const QString& path) {
    const QString suffix = suffix_of(path);
    return suffix == QLatin1String("mp3") || suffix == QLatin1String("aac");
}

bool SeamProbe::measures_start(const QString& path) { return suffix_of(path) == QLatin1String("m4a"); }

void SeamProbe::measure(const QString& path) {
    if (!measures(path)) return;
    decode(path, ends_, [](const QAudioBuffer& buffer, std::optional<qint64>& end) {
        if (const auto last = last_audible_ms(buffer)) end = last;
        return false;
    });
}

void SeamProbe::measure_start(const QString& path) {
    if (!measures_start(path)) return;
    decode(path, starts_, [](const QAudioBuffer& buffer, std::optional<qint64>& start) {
        if (const auto first = first_audible_ms(buffer)) start = std::min(*first, LONGEST_SILENT_START_MS);
        else if (ms_into(buffer, buffer.frameCount()) >= LONGEST_SILENT_START_MS) start = LONGEST_SILENT_START_MS;
        return start.has_value();
    });
}

void SeamProbe::decode(const QString& path, Measures& into, Scan scan) {
    if (into.measured.contains(path) || into.pending.contains(path)) return;
    // The decoder opens the file on this thread: what cannot be opened safely has no measure.
    if (check_before_open(path) != OpenCheck::READY) {
        into.measured.insert(path, std::nullopt);
        return;
    }
    into.pending.insert(path);
    auto* decoder = new QAudioDecoder(this);
    auto result = std::make_shared<std::optional<qint64>>();
    // One undecodable file may report more than one error, and a finish after them.
    const auto settle = [&into, decoder, path](std::optional<qint64> measure) {
        if (!into.pending.remove(path)) return;
        into.measured.insert(path, measure);
        decoder->deleteLater();
    };
    // A scan that has what it needs ends the decoding. Stopped only as it was deleted, the
    // decoder's streaming thread still delivered buffers to the object under destruction.
    connect(decoder, &QAudioDecoder::bufferReady, decoder, [decoder, result, scan, settle] {
        while (decoder->bufferAvailable()) {
            if (!scan(decoder->read(), *result)) continue;
            decoder->stop();
            settle(*result);
            return;
        }
    });
    connect(decoder, &QAudioDecoder::finished, this, [settle, result] { settle(*result); });
    connect(decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), this,
            [settle](QAudioDecoder::Error) { settle(std::nullopt); });
    // The 6.4 decoder fails MP3 and AAC streams without a format of its own, and relative URLs.
    QAudioFormat format;
    format.setSampleFormat(QAudioFormat::Float);
    format.setChannelCount(1);
    format.setSampleRate(SEAM_PROBE_RATE);
    decoder->setAudioFormat(format);
    decoder->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    decoder->start();
}

std::optional<qint64> SeamProbe::audible_end_ms(const QString& path) const { return ends_.measured.value(path); }

std::optional<qint64> SeamProbe::audible_start_ms(const QString& path) const { return starts_.measured.value(path); }

}  // namespace raravu_rarive
