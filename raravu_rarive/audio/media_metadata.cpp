#include "raravu_rarive/audio/media_metadata.h"

#include "raravu_rarive/programme/audio_sources.h"

#include <QFile>
#include <QFileInfo>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>

#include <cmath>
#include <cstring>

namespace raravu_rarive {

namespace {

std::uint32_t le32(const char* p) {
    auto b = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

std::uint16_t le16(const char* p) {
    auto b = reinterpret_cast<const unsigned char*>(p);
    return std::uint16_t(b[0] | b[1] << 8);
}

// KSDATAFORMAT_SUBTYPE_PCM as stored in the file.
const unsigned char PCM_SUBFORMAT[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                         0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};

// Playing time in seconds from the metadata reader; 0.0 when it has none or cannot read the file.
double reader_seconds(const QString& path) {
    QByteArray name = QFile::encodeName(path);
    TagLib::FileRef file(name.constData(), true, TagLib::AudioProperties::Average);
    if (file.isNull() || !file.audioProperties()) return 0.0;
    int ms = file.audioProperties()->lengthInMilliseconds();
    return ms > 0 ? ms / 1000.0 : 0.0;
}

}  // namespace

std::int64_t seconds_to_ms(double seconds) { return static_cast<std::int64_t>(std::nearbyint(seconds * 1000.0)); }

std::optional<WaveFrames> read_wave_frames(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray head = file.read(12);
    if (head.size() < 12 || std::memcmp(head.constData(), "RIFF", 4) != 0 ||
        std::memcmp(head.constData() + 8, "WAVE", 4) != 0)
        return std::nullopt;
    std::optional<WaveFrames> format;
    std::uint32_t frame_size = 0;
    while (true) {
        QByteArray chunk = file.read(8);
        if (chunk.size() < 8) return std::nullopt;
        std::uint32_t size = le32(chunk.constData() + 4);
        if (std::memcmp(chunk.constData(), "data", 4) == 0) {
            if (!format) return std::nullopt;
            format->frames = size / frame_size;
            return format;
        }
        if (std::memcmp(chunk.constData(), "fmt ", 4) == 0) {
            QByteArray body = file.read(size);
            if (body.size() < 16 || body.size() < qsizetype(size)) return std::nullopt;
            const char* p = body.constData();
            std::uint16_t tag = le16(p);
            std::uint16_t channels = le16(p + 2);
            std::uint32_t rate = le32(p + 4);
            std::uint16_t bits = le16(p + 14);
            if (tag == 0xFFFE) {
                if (body.size() < 40 || std::memcmp(p + 24, PCM_SUBFORMAT, 16) != 0) return std::nullopt;
            } else if (tag != 1) {
                return std::nullopt;
            }
            std::uint32_t sample_bytes = (bits + 7u) / 8u;
            if (sample_bytes == 0 || channels == 0) return std::nullopt;
            frame_size = channels * sample_bytes;
            format = WaveFrames{rate, 0};
            if (size % 2 && !file.skip(1)) return std::nullopt;
            continue;
        }
        // Chunks are padded to an even length.
        qint64 skip = qint64(size) + (size % 2);
        if (file.skip(skip) != skip) return std::nullopt;
    }
}

std::int64_t audio_duration_ms(const QString& path) {
    if (path.isEmpty() || !is_regular_file(path)) return 0;
    double seconds = reader_seconds(path);
    if (seconds > 0.0) return seconds_to_ms(seconds);
    QString name = QFileInfo(path).fileName();
    qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || name.mid(dot).toLower() != QStringLiteral(".wav")) return 0;
    auto wave = read_wave_frames(path);
    if (!wave || wave->frame_rate == 0) return 0;
    return seconds_to_ms(double(wave->frames) / double(wave->frame_rate));
}

std::map<QString, std::int64_t> refresh_durations(const QStringList& files,
                                                  const std::map<QString, std::int64_t>& cache) {
    std::map<QString, std::int64_t> result;
    for (const auto& path : files) {
        if (result.count(path)) continue;
        auto it = cache.find(path);
        std::int64_t cached = it == cache.end() ? 0 : it->second;
        result[path] = cached > 0 ? cached : audio_duration_ms(path);
    }
    return result;
}

}  // namespace raravu_rarive
