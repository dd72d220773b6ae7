#include "raravu_rarive/audio/media_metadata.h"
#include "support/audio_fixtures.h"
#include "support/wav_writer.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>

#include <fstream>
#include <future>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

using namespace raravu_rarive;

namespace {

// What this thread has read from files (and other descriptors) so far, as the kernel counts it,
// leaving out its own reading of the count.
qint64 bytes_read_here() {
    static thread_local qint64 own = 0;
    std::ifstream io("/proc/thread-self/io");
    const std::string text((std::istreambuf_iterator<char>(io)), std::istreambuf_iterator<char>());
    const qint64 before_this = own;
    own += qint64(text.size());
    const std::size_t at = text.find("rchar:");
    if (at == std::string::npos) {
        ADD_FAILURE() << "no read count for this thread";
        return 0;
    }
    return std::stoll(text.substr(at + 6)) - before_this;
}

// The bytes that measuring `path` within `bound` reads; its length goes to `ms`.
qint64 bytes_to_measure(const QString& path, const MeasureBound& bound, std::int64_t* ms = nullptr) {
    const qint64 before = bytes_read_here();
    const std::int64_t measured = audio_duration_within(path, bound);
    if (ms) *ms = measured;
    return bytes_read_here() - before;
}

constexpr qint64 GIGABYTE = qint64(1) << 30;

// A WAV header whose "fmt " chunk claims nearly 4 GB: its reader would take in all there is.
QByteArray huge_format() { return QByteArray("RIFF\xf8\xff\xff\xffWAVEfmt \xf0\xff\xff\xff", 20); }

struct Metadata : ::testing::Test {
    QTemporaryDir dir;
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }

    // A WAV header with the given fmt fields and a declared data size; the data itself is left
    // out, so only the header says how long the file is.
    QString header(const QString& name, std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                   std::uint16_t bits, std::uint32_t data_size, bool pcm_guid = true, bool data_first = false) {
        QByteArray fmt;
        auto put16 = [](QByteArray& b, std::uint16_t v) { b.append(char(v & 0xff)).append(char(v >> 8)); };
        auto put32 = [&](QByteArray& b, std::uint32_t v) { put16(b, v & 0xffff); put16(b, v >> 16); };
        put16(fmt, tag);
        put16(fmt, channels);
        put32(fmt, rate);
        put32(fmt, rate * channels * ((bits + 7) / 8));
        put16(fmt, channels * ((bits + 7) / 8));
        put16(fmt, bits);
        if (tag == 0xFFFE) {
            put16(fmt, 22);
            put16(fmt, bits);
            put32(fmt, 3);
            const unsigned char pcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71};
            QByteArray guid(reinterpret_cast<const char*>(pcm), 16);
            if (!pcm_guid) guid[0] = 3;
            fmt.append(guid);
        }
        QByteArray body("WAVE");
        QByteArray data_chunk("data");
        put32(data_chunk, data_size);
        QByteArray fmt_chunk("fmt ");
        put32(fmt_chunk, fmt.size());
        fmt_chunk.append(fmt);
        QByteArray list("LIST");
        put32(list, 4);
        list.append("INFO");
        body.append(list);
        body.append(data_first ? data_chunk + fmt_chunk : fmt_chunk + data_chunk);
        QByteArray file("RIFF");
        put32(file, body.size() + data_size);
        file.append(body);
        QFile out(path(name));
        out.open(QIODevice::WriteOnly);
        out.write(file);
        return path(name);
    }
};

TEST_F(Metadata, NothingIsReadForAPathThatIsNoFile) {
    EXPECT_EQ(audio_duration_ms(QString()), 0);
    EXPECT_EQ(audio_duration_ms(dir.path()), 0);
    EXPECT_EQ(audio_duration_ms(path(QStringLiteral("missing.wav"))), 0);
}

TEST_F(Metadata, ReaderMeasuresWholeFiles) {
    test_support::write_sine_wav(path(QStringLiteral("two.wav")), 2.0);
    EXPECT_EQ(audio_duration_ms(path(QStringLiteral("two.wav"))), 2000);
    QFile::copy(path(QStringLiteral("two.wav")), path(QStringLiteral("TWO.WAV")));
    EXPECT_EQ(audio_duration_ms(path(QStringLiteral("TWO.WAV"))), 2000);
    // WAV content under an MP3 name: the reader cannot read it and there is no header fallback.
    QFile::copy(path(QStringLiteral("two.wav")), path(QStringLiteral("two.mp3")));
    EXPECT_EQ(audio_duration_ms(path(QStringLiteral("two.mp3"))), 0);
}

TEST_F(Metadata, AdtsStreamsAreMeasuredByTheirFrames) {
    // TagLib gives raw AAC no length; the frames do, as the decoder plays them.
    const QString whole = test_support::write_encoded_tone(dir.path(), QStringLiteral("tone.aac"), QStringLiteral("aac"), 44100, 2, 2.0);
    ASSERT_FALSE(whole.isEmpty());
    EXPECT_NEAR(double(audio_duration_ms(whole)), 2000.0, 50.0);
    // Cut in the middle of a frame: the whole frames before the cut count.
    QFile source(whole);
    source.open(QIODevice::ReadOnly);
    const QByteArray bytes = source.readAll();
    QFile cut(path(QStringLiteral("cut.aac")));
    cut.open(QIODevice::WriteOnly);
    cut.write(bytes.left(bytes.size() / 2 + 3));
    cut.close();
    EXPECT_NEAR(double(audio_duration_ms(cut.fileName())), 1000.0, 60.0);
    QFile other(path(QStringLiteral("noise.aac")));
    other.open(QIODevice::WriteOnly);
    other.write(QByteArray(5000, 'x'));
    other.close();
    EXPECT_EQ(audio_duration_ms(other.fileName()), 0);
}

TEST_F(Metadata, WaveHeaderRules) {
    struct Case {
        const char* name;
        std::uint16_t tag;
        std::uint16_t channels;
        std::uint32_t rate;
        std::uint16_t bits;
        std::uint32_t data;
        bool pcm_guid;
        bool data_first;
        std::optional<std::uint64_t> frames;  // none: rejected
    };
    const std::vector<Case> cases{
        {"pcm.wav", 1, 1, 44100, 16, 176400, true, false, 88200},
        {"extensible.wav", 0xFFFE, 2, 22050, 24, 22050 * 6, true, false, 22050},
        {"extensible_float.wav", 0xFFFE, 2, 22050, 32, 800, false, false, std::nullopt},
        {"float.wav", 3, 1, 44100, 32, 800, true, false, std::nullopt},
        {"no_channels.wav", 1, 0, 44100, 16, 800, true, false, std::nullopt},
        {"data_first.wav", 1, 1, 44100, 16, 800, true, true, std::nullopt},
        {"odd_bits.wav", 1, 1, 8000, 12, 1000, true, false, 500},
        {"zero_rate.wav", 1, 1, 0, 16, 800, true, false, 400},
    };
    for (const auto& c : cases) {
        auto frames = read_wave_frames(header(c.name, c.tag, c.channels, c.rate, c.bits, c.data, c.pcm_guid, c.data_first));
        ASSERT_EQ(frames.has_value(), c.frames.has_value()) << c.name;
        if (frames) {
            EXPECT_EQ(frames->frames, *c.frames) << c.name;
            EXPECT_EQ(frames->frame_rate, c.rate) << c.name;
        }
    }
    QFile cut(path(QStringLiteral("cut.wav")));
    cut.open(QIODevice::WriteOnly);
    cut.write(QByteArray("RIFF\x10\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00", 22));
    cut.close();
    EXPECT_FALSE(read_wave_frames(cut.fileName()).has_value());
    EXPECT_EQ(audio_duration_ms(cut.fileName()), 0);
    EXPECT_EQ(audio_duration_ms(path(QStringLiteral("zero_rate.wav"))), 0);
}

TEST_F(Metadata, HeaderGivesTheLengthWhenItIsAllThereIs) {
    // 33075 frames at 22050 per second, declared and present.
    const QString file = header(QStringLiteral("declared.wav"), 1, 1, 22050, 16, 33075 * 2);
    QFile data(file);
    data.open(QIODevice::Append);
    data.write(QByteArray(33075 * 2, '\0'));
    data.close();
    EXPECT_EQ(audio_duration_ms(file), 1500);
}

// A header may claim what the file never held: a 9 s recording said to be 4 GB, an MP3 or FLAC
// cut short by a broken download, a FLAC said to hold 2^36 - 1 samples. The length is what the
// bytes hold (a WAV's frames, the share of an MP3's frames) or, beyond what the format's least
// bit rate carries, what decoding finds. Each such file is reported once.
TEST_F(Metadata, AHeaderIsNotBelievedBeyondWhatTheBytesHold) {
    take_refused_headers();
    const QString good = path(QStringLiteral("good.wav"));
    test_support::write_sine_wav(good, 1.0);
    EXPECT_EQ(audio_duration_ms(good), 1000);
    // Declared but not present: no length.
    EXPECT_EQ(audio_duration_ms(header(QStringLiteral("empty.wav"), 1, 1, 22050, 16, 33075 * 2)), 0);
    // A real 1 s WAV whose RIFF and data sizes say nearly 4 GB.
    const QString lying = test_support::write_wav_claiming_4gb(path(QStringLiteral("lying.wav")), 1.0);
    ASSERT_FALSE(lying.isEmpty());
    EXPECT_EQ(audio_duration_ms(lying), 1000);
    // A FLAC whose STREAMINFO counts 2^36 - 1 samples.
    const QString flac = test_support::write_flac_claiming_18_days(dir.path(), QStringLiteral("tone.flac"), 1.0);
    ASSERT_FALSE(flac.isEmpty());
    // Off the window's thread the decoding is waited for; on it, the length is there once decoded.
    const std::int64_t decoded = std::async(std::launch::async, [&] { return audio_duration_ms(flac); }).get();
    EXPECT_NEAR(double(decoded), 1000.0, 50.0);
    EXPECT_EQ(audio_duration_ms(flac), decoded);
    // An MP3 cut to half its bytes.
    const QString mp3 = test_support::write_encoded_tone(dir.path(), QStringLiteral("tone.mp3"), QStringLiteral("mp3-vbr"), 44100, 1, 4.0);
    ASSERT_FALSE(mp3.isEmpty());
    const std::int64_t whole = audio_duration_ms(mp3);
    QFile cut(mp3);
    ASSERT_TRUE(cut.resize(cut.size() / 2));
    EXPECT_NEAR(double(audio_duration_ms(mp3)), whole / 2.0, 300.0);
    const QStringList refused = take_refused_headers();
    EXPECT_EQ(QSet<QString>(refused.begin(), refused.end()),
              (QSet<QString>{path(QStringLiteral("empty.wav")), lying, flac, mp3}));
    EXPECT_EQ(refused.size(), 4);
    audio_duration_ms(lying);
    EXPECT_TRUE(take_refused_headers().isEmpty());
}

TEST_F(Metadata, RoundingHalfToEven) {
    EXPECT_EQ(seconds_to_ms(2.5004), 2500);
    EXPECT_EQ(seconds_to_ms(0.0025), 2);
    EXPECT_EQ(seconds_to_ms(0.0035), 4);
    EXPECT_EQ(seconds_to_ms(0.0004), 0);
}

TEST_F(Metadata, ALargeFileIsReadNoFurtherThanTheBoundAndOnlyOnce) {
    const struct {
        const char* name;
        QByteArray head;
    } cases[]{
        {"frames.mp3", test_support::mp3_frame_headers(4)},
        {"zeros.mp3", {}},
        {"huge-format.wav", huge_format()},
    };
    const MeasureBound bound;
    for (const auto& c : cases) {
        const QString file = test_support::write_sparse_file(path(c.name), GIGABYTE, c.head);
        ASSERT_FALSE(file.isEmpty()) << c.name;
        std::int64_t ms = -1;
        EXPECT_LE(bytes_to_measure(file, bound, &ms), bound.max_bytes) << c.name;
        EXPECT_EQ(ms, 0) << c.name;
        // The same question again costs nothing: the answer would be the same.
        EXPECT_EQ(bytes_to_measure(file, bound, &ms), 0) << c.name;
        EXPECT_EQ(audio_duration_ms(file), 0) << c.name;
    }
}

TEST_F(Metadata, AFileMeasuredPastItsBoundHasNoLengthUntilItChangesOrTheBoundGrows) {
    const QString file = path(QStringLiteral("tone.wav"));
    test_support::write_sine_wav(file, 1.0);
    const MeasureBound few_bytes{.max_bytes = 20, .max_ms = 60000};
    const MeasureBound no_time{.max_bytes = MeasureBound{}.max_bytes, .max_ms = 0};
    std::int64_t ms = -1;
    EXPECT_LE(bytes_to_measure(file, few_bytes, &ms), 20);
    EXPECT_EQ(ms, 0);
    EXPECT_EQ(bytes_to_measure(file, few_bytes, &ms), 0);
    EXPECT_EQ(audio_duration_within(file, no_time), 0);
    // A larger bound tries again, and the file is measured.
    EXPECT_EQ(audio_duration_ms(file), 1000);

    const QString large = test_support::write_sparse_file(path(QStringLiteral("large.wav")), GIGABYTE, huge_format());
    EXPECT_EQ(audio_duration_ms(large), 0);
    // Written again, the file is measured again.
    test_support::write_sine_wav(large, 0.5);
    EXPECT_EQ(audio_duration_ms(large), 500);
}

TEST_F(Metadata, RefreshMeasuresOnlyWhatHasNoPositiveEntry) {
    const QString a = path(QStringLiteral("a.wav"));
    const QString b = path(QStringLiteral("b.wav"));
    const QString c = path(QStringLiteral("c.wav"));
    test_support::write_sine_wav(b, 1.0);
    test_support::write_sine_wav(c, 0.5);
    const std::map<QString, std::int64_t> cache{{a, 1200}, {b, 0}, {c, -5}, {QStringLiteral("z"), 900}};
    auto result = refresh_durations({a, b, c, a}, cache);
    EXPECT_EQ(result, (std::map<QString, std::int64_t>{{a, 1200}, {b, 1000}, {c, 500}}));
    EXPECT_EQ(cache.at(b), 0);
}

}  // namespace
