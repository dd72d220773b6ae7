#include "raravu_rarive/audio/seam_probe.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QFileInfo>
#include <QUrl>

#include <cmath>
#include <memory>

namespace raravu_rarive {

namespace {

// A sound quieter than -40 dBFS is not heard over the start of the next track.
constexpr float AUDIBLE_LEVEL = 0.01f;
// Mono at a rate that keeps what is heard of music, and the scanning cheap.
constexpr int SEAM_PROBE_RATE = 22050;

// The end of the last sample of `buffer` louder than AUDIBLE_LEVEL, in ms; none when all are quieter.
std::optional<qint64> last_audible_ms(const QAudioBuffer& buffer) {
    const float* samples = buffer.constData<float>();
    for (qsizetype i = buffer.frameCount(); i-- > 0;) {
        if (std::fabs(samples[i]) > AUDIBLE_LEVEL)
            return buffer.startTime() / 1000 + std::llround((i + 1) * 1000.0 / buffer.format().sampleRate());
    }
    return std::nullopt;
}

}  // namespace

bool SeamProbe::measures(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("mp3") || suffix == QLatin1String("aac");
}

void SeamProbe::measure(const QString& path) {
    if (!measures(path) || measured_.contains(path) || pending_.contains(path)) return;
    pending_.insert(path);
    auto* decoder = new QAudioDecoder(this);
    auto end = std::make_shared<std::optional<qint64>>();
    connect(decoder, &QAudioDecoder::bufferReady, decoder, [decoder, end] {
        while (decoder->bufferAvailable()) {
            if (const auto last = last_audible_ms(decoder->read())) *end = last;
        }
    });
    // One undecodable file may report more than one error, and a finish after them.
    const auto settle = [this, decoder, path](std::optional<qint64> result) {
        if (!pending_.remove(path)) return;
        measured_.insert(path, result);
        decoder->deleteLater();
    };
    connect(decoder, &QAudioDecoder::finished, this, [settle, end] { settle(*end); });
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

std::optional<qint64> SeamProbe::audible_end_ms(const QString& path) const { return measured_.value(path); }

}  // namespace raravu_rarive
