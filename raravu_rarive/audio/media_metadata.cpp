#include "raravu_rarive/audio/media_metadata.h"

#include "raravu_rarive/programme/audio_sources.h"

#include <QFile>
#include <QFileInfo>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>

#include <cmath>
#include <cstring>
#include <iterator>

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

// The suffix of a file name from its last dot, lower-cased; empty without a dot.
QString lower_suffix(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? QString() : name.mid(dot).toLower();
}

// Length of an ID3v2 tag at the start of the file (some encoders put one before ADTS frames).
qint64 id3_length(QFile& file) {
    const QByteArray head = file.peek(10);
    if (head.size() < 10 || !head.startsWith("ID3")) return 0;
    const auto b = reinterpret_cast<const unsigned char*>(head.constData());
    const qint64 size = qint64(b[6] & 0x7f) << 21 | qint64(b[7] & 0x7f) << 14 | qint64(b[8] & 0x7f) << 7 | (b[9] & 0x7f);
    return 10 + size + ((b[5] & 0x10) ? 10 : 0);
}

}  // namespace

std::optional<std::int64_t> read_adts_duration_ms(const QString& path) {
    static const int RATES[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    if (!file.seek(id3_length(file))) return std::nullopt;
    int rate = 0;
    std::uint64_t samples = 0;
    while (true) {
        const QByteArray header = file.read(7);
        if (header.size() < 7) break;
        const auto b = reinterpret_cast<const unsigned char*>(header.constData());
        if (b[0] != 0xff || (b[1] & 0xf6) != 0xf0) break;  // sync word, layer 0
        const int rate_index = (b[2] >> 2) & 0x0f;
        const qint64 length = qint64(b[3] & 0x03) << 11 | qint64(b[4]) << 3 | (b[5] >> 5);
        if (rate_index >= int(std::size(RATES)) || length < 7) break;
        if (rate == 0) rate = RATES[rate_index];
        if (file.pos() - 7 + length > file.size()) break;  // the last frame is cut short
        samples += std::uint64_t((b[6] & 0x03) + 1) * 1024u;
        if (!file.seek(file.pos() - 7 + length)) break;
    }
    if (rate == 0 || samples == 0) return std::nullopt;
    return seconds_to_ms(double(samples) / double(rate));
}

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
    const QString suffix = lower_suffix(path);
    // TagLib reads no length from ADTS; the frames give it as the decoder will play it.
    if (suffix == QStringLiteral(".aac")) return read_adts_duration_ms(path).value_or(0);
    if (suffix != QStringLiteral(".wav")) return 0;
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
