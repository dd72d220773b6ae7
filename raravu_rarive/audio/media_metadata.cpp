#include "raravu_rarive/audio/media_metadata.h"

#include "raravu_rarive/platform/media_probes.h"
#include "raravu_rarive/programme/audio_sources.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/mpegproperties.h>
#include <taglib/xingheader.h>
#include <taglib/tiostream.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace raravu_rarive {

namespace {

using SteadyClock = std::chrono::steady_clock;

// A file that ran past the time of its bound may have met a slow disk or share only once.
constexpr auto TIME_OVERRUN_RETRY = std::chrono::minutes(10);

// A file whose header is not believed is decoded to its end: an hour of audio decodes in
// seconds. The window's thread waits no longer than a short file takes; a longer one's length
// is there for the next plan.
constexpr int DECODE_LIMIT_MS = 60000;
constexpr int GUI_DECODE_WAIT_MS = 400;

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

// What tells one state of a file from another: a file written again is measured again.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

// One measurement's read-only view of a file, for the metadata reader and for the header
// readers alike. Past the bound's bytes or time every read comes back empty, as at the end of
// the file, and the file has run out. Seeking is only a position, so that a reader stepping
// through a file after it ran out costs nothing.
class BoundedFile : public TagLib::IOStream {
public:
    BoundedFile(const QString& path, const MeasureBound& bound, Alive alive = [] {})
        : name_(QFile::encodeName(path)),
          alive_(std::move(alive)),
          bytes_left_(bound.max_bytes),
          deadline_(SteadyClock::now() + std::chrono::milliseconds(bound.max_ms)) {
        // Not blocking: a FIFO put in the file's place must not hold the open.
        fd_ = ::open(name_.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat info {};
        if (fd_ >= 0 && (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))) {
            ::close(fd_);
            fd_ = -1;
        }
        if (fd_ < 0) return;
        stamp_ = {info.st_dev, info.st_ino, info.st_size,
                  std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
    }
    ~BoundedFile() override {
        if (fd_ >= 0) ::close(fd_);
    }
    BoundedFile(const BoundedFile&) = delete;
    BoundedFile& operator=(const BoundedFile&) = delete;

    const FileStamp& stamp() const { return stamp_; }
    bool ran_out() const { return ran_out_of_bytes_ || ran_out_of_time_; }
    bool ran_out_of_time() const { return ran_out_of_time_; }

    // Up to `length` bytes from the position on; fewer at the end of the file, none once the
    // file has run out.
    QByteArray read(qint64 length) {
        const qint64 wanted = take(length);
        QByteArray bytes(wanted, Qt::Uninitialized);
        bytes.truncate(read_into(bytes.data(), wanted));
        return bytes;
    }
    // Moves `length` bytes on; false when that passes the end of the file.
    bool skip(qint64 length) {
        if (length < 0 || length > stamp_.size - position_) return false;
        position_ += length;
        return true;
    }
    void rewind() { position_ = 0; }

    TagLib::FileName name() const override { return name_.constData(); }
    TagLib::ByteVector readBlock(unsigned long length) override {
        const qint64 wanted = take(qint64(std::min<unsigned long>(length, LONG_MAX)));
        TagLib::ByteVector bytes(static_cast<unsigned int>(wanted), '\0');
        bytes.resize(static_cast<unsigned int>(read_into(bytes.data(), wanted)));
        return bytes;
    }
    void writeBlock(const TagLib::ByteVector&) override {}
    void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return fd_ >= 0; }
    void seek(long offset, Position from) override {
        const qint64 base = from == Beginning ? 0 : from == Current ? position_ : stamp_.size;
        if (base + offset >= 0) position_ = base + offset;
    }
    long tell() const override { return long(position_); }
    long length() override { return long(stamp_.size); }
    void truncate(long) override {}

private:
    // How many of `length` bytes may be read now: what is left of the file, none once the
    // bound is reached.
    qint64 take(qint64 length) {
        const qint64 wanted = std::min(length, stamp_.size - position_);
        if (fd_ < 0 || ran_out() || wanted <= 0) return 0;
        if (SteadyClock::now() >= deadline_) {
            ran_out_of_time_ = true;
            return 0;
        }
        if (wanted > bytes_left_) {
            ran_out_of_bytes_ = true;
            return 0;
        }
        bytes_left_ -= wanted;
        return wanted;
    }
    qint64 read_into(char* data, qint64 wanted) {
        qint64 got = 0;
        while (got < wanted) {
            const ssize_t n = ::pread(fd_, data + got, std::size_t(wanted - got), off_t(position_ + got));
            if (n < 0 && errno == EINTR) continue;
            alive_();
            if (n <= 0) break;
            got += n;
        }
        position_ += got;
        return got;
    }

    QByteArray name_;
    Alive alive_;  // told of every read that returned
    int fd_ = -1;
    FileStamp stamp_;
    qint64 position_ = 0;
    std::int64_t bytes_left_;
    SteadyClock::time_point deadline_;
    bool ran_out_of_bytes_ = false;
    bool ran_out_of_time_ = false;
};

// The files that ran past a bound, shared by every thread that measures.
class Overruns {
public:
    // True when `path`, as it is now, ran past a bound no smaller than `bound`.
    bool known(const QString& path, const FileStamp& stamp, const MeasureBound& bound) {
        const std::lock_guard<std::mutex> hold(mutex_);
        const auto it = entries_.find(path);
        if (it == entries_.end()) return false;
        const Entry& entry = it->second;
        const bool stale = entry.stamp != stamp || (entry.by_time && SteadyClock::now() - entry.when > TIME_OVERRUN_RETRY);
        if (stale) {
            entries_.erase(it);
            return false;
        }
        return bound.max_bytes <= entry.bound.max_bytes && bound.max_ms <= entry.bound.max_ms;
    }
    void remember(const QString& path, const FileStamp& stamp, const MeasureBound& bound, bool by_time) {
        const std::lock_guard<std::mutex> hold(mutex_);
        entries_.insert_or_assign(path, Entry{stamp, bound, by_time, SteadyClock::now()});
    }

private:
    struct Entry {
        FileStamp stamp;
        MeasureBound bound;
        bool by_time;
        SteadyClock::time_point when;
    };
    std::mutex mutex_;
    std::map<QString, Entry> entries_;
};

Overruns& overruns() {
    static Overruns known;
    return known;
}

// Playing time in seconds from the metadata reader; 0.0 when it has none or cannot read the file.
// An MP3 whose Xing header counts more bytes than the file has was cut short (a download that
// broke off): it plays the share of its frames that is there, not the whole it was.
// `recognised` tells a header the reader knows that gives no length from a file it does not know.
struct ReaderLength {
    double seconds = 0.0;
    bool cut_short = false;
    bool recognised = false;
};

ReaderLength reader_length(BoundedFile& file) {
    const TagLib::FileRef ref(&file, true, TagLib::AudioProperties::Average);
    if (ref.isNull() || !ref.audioProperties()) return {};
    const int ms = ref.audioProperties()->lengthInMilliseconds();
    if (ms <= 0) return {.recognised = true};
    const auto* mpeg = dynamic_cast<const TagLib::MPEG::Properties*>(ref.audioProperties());
    const TagLib::MPEG::XingHeader* xing = mpeg ? mpeg->xingHeader() : nullptr;
    const double share = xing && xing->totalSize() > 0 ? std::min(1.0, double(file.length()) / xing->totalSize()) : 1.0;
    return {ms * share / 1000.0, share < 0.99, true};
}

// The suffix of a file name from its last dot, lower-cased; empty without a dot.
QString lower_suffix(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? QString() : name.mid(dot).toLower();
}

// Length of an ID3v2 tag at the start of the file (some encoders put one before ADTS frames).
qint64 id3_length(BoundedFile& file) {
    file.rewind();
    const QByteArray head = file.read(10);
    if (head.size() < 10 || !head.startsWith("ID3")) return 0;
    const auto b = reinterpret_cast<const unsigned char*>(head.constData());
    const qint64 size = qint64(b[6] & 0x7f) << 21 | qint64(b[7] & 0x7f) << 14 | qint64(b[8] & 0x7f) << 7 | (b[9] & 0x7f);
    return 10 + size + ((b[5] & 0x10) ? 10 : 0);
}

std::optional<std::int64_t> adts_duration_ms(BoundedFile& file) {
    static const int RATES[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
    const qint64 frames_start = id3_length(file);
    file.rewind();
    if (!file.skip(frames_start)) return std::nullopt;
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
        if (!file.skip(length - 7)) break;  // the last frame is cut short
        samples += std::uint64_t((b[6] & 0x03) + 1) * 1024u;
    }
    if (rate == 0 || samples == 0 || file.ran_out()) return std::nullopt;
    return seconds_to_ms(double(samples) / double(rate));
}

std::optional<WaveFrames> wave_frames(BoundedFile& file) {
    file.rewind();
    const QByteArray head = file.read(12);
    if (head.size() < 12 || std::memcmp(head.constData(), "RIFF", 4) != 0 ||
        std::memcmp(head.constData() + 8, "WAVE", 4) != 0)
        return std::nullopt;
    std::optional<WaveFrames> format;
    std::uint32_t frame_size = 0;
    while (true) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8) return std::nullopt;
        const std::uint32_t size = le32(chunk.constData() + 4);
        if (std::memcmp(chunk.constData(), "data", 4) == 0) {
            if (!format) return std::nullopt;
            format->frames = size / frame_size;
            const std::uint64_t present = std::uint64_t(std::max<qint64>(0, file.length() - file.tell()));
            format->frames_held = present / frame_size;
            format->frames_present = std::min(format->frames, format->frames_held);
            return format;
        }
        if (std::memcmp(chunk.constData(), "fmt ", 4) == 0) {
            const QByteArray body = file.read(size);
            if (body.size() < 16 || body.size() < qsizetype(size)) return std::nullopt;
            const char* p = body.constData();
            const std::uint16_t tag = le16(p);
            const std::uint16_t channels = le16(p + 2);
            const std::uint32_t rate = le32(p + 4);
            const std::uint16_t bits = le16(p + 14);
            if (tag == 0xFFFE) {
                if (body.size() < 40 || std::memcmp(p + 24, PCM_SUBFORMAT, 16) != 0) return std::nullopt;
            } else if (tag != 1) {
                return std::nullopt;
            }
            const std::uint32_t sample_bytes = (bits + 7u) / 8u;
            if (sample_bytes == 0 || channels == 0) return std::nullopt;
            frame_size = channels * sample_bytes;
            format = WaveFrames{rate, 0};
            if (size % 2 && !file.skip(1)) return std::nullopt;
            continue;
        }
        // Chunks are padded to an even length.
        if (!file.skip(qint64(size) + (size % 2))) return std::nullopt;
    }
}

// The fewest bits a second that a file of `suffix` holds: no encoder writes MP3 below 8 kbit/s
// (MPEG-2.5), nor AAC or WMA below 4; an Ogg stream or a FLAC file of silence (a constant
// subframe a block) comes near 1 kbit/s and 100 bit/s. A length beyond what a file's bytes
// carry at this rate is a header's claim, not audio: a 9 s file said to last 18 days planned
// the protected window around it until the next morning.
double least_bits_per_second(const QString& suffix) {
    if (suffix == QStringLiteral(".mp3")) return 8000.0;
    if (suffix == QStringLiteral(".m4a") || suffix == QStringLiteral(".aac") || suffix == QStringLiteral(".wma"))
        return 4000.0;
    if (suffix == QStringLiteral(".flac")) return 100.0;
    // A WAV of any coding the header reader does not count (GSM 6.10: 13 kbit/s).
    if (suffix == QStringLiteral(".wav")) return 8000.0;
    return 1000.0;
}

bool bytes_can_hold(std::int64_t ms, qint64 size, const QString& suffix) {
    return double(ms) <= double(size) * 8.0 * 1000.0 / least_bits_per_second(suffix);
}

// What a WAV's frames play: those the file holds, not those its header declares.
std::int64_t wave_ms(const WaveFrames& wave) {
    if (wave.frame_rate == 0) return 0;
    return seconds_to_ms(double(wave.frames_present) / double(wave.frame_rate));
}

// What one reading of a file found: its length, and whether its header claimed more than its
// bytes hold, which only decoding can then measure when the bytes give no length of their own.
struct Reading {
    std::int64_t ms = 0;
    bool header_refused = false;
    bool needs_decoding = false;
};

// The length the file gives within its bound; whatever it gives, a file that ran out has none.
Reading measure(BoundedFile& file, const QString& path) {
    const ReaderLength reader = reader_length(file);
    if (file.ran_out()) return {};
    const std::int64_t reader_ms = seconds_to_ms(reader.seconds);
    const QString suffix = lower_suffix(path);
    if (suffix == QStringLiteral(".wav")) {
        const auto wave = wave_frames(file);
        if (file.ran_out()) return {};
        // The reader takes the data chunk's declared size for the length. A recorder that broke
        // off before it wrote that size leaves 0 before its audio; what plays then is the
        // decoder's to say.
        if (wave && wave->frames == 0 && wave->frames_held > 0) return {0, true, true};
        if (wave) {
            const std::int64_t held = wave_ms(*wave);
            return {reader_ms > 0 ? std::min(reader_ms, held) : held, wave->frames_present < wave->frames};
        }
    }
    // TagLib reads no length from ADTS; the frames give it as the decoder will play it.
    const std::int64_t ms = reader_ms > 0                     ? reader_ms
                            : suffix == QStringLiteral(".aac") ? adts_duration_ms(file).value_or(0)
                                                               : 0;
    // A header the reader knows that gives no length says nothing of the audio after it either.
    const bool claims_nothing = ms == 0 && reader.recognised;
    if (!claims_nothing && bytes_can_hold(ms, file.length(), suffix)) return {ms, reader.cut_short};
    return {0, true, true};
}

// The files whose header was not believed, each told once in a run, and those not yet taken.
struct RefusedHeaders {
    std::mutex lock;
    QSet<QString> known;
    QStringList untold;
};

RefusedHeaders& refused_headers() {
    static RefusedHeaders refused;
    return refused;
}

void note_refused_header(const QString& path) {
    RefusedHeaders& refused = refused_headers();
    const std::lock_guard hold(refused.lock);
    if (refused.known.contains(path)) return;
    refused.known.insert(path);
    refused.untold.append(path);
}

// Who hears of each length decoding finds, and what holds a decoding in tests.
struct DecodingListeners {
    std::mutex lock;
    std::function<void(const QString&)> landed;
    std::function<void(const QString&)> hold;
};

DecodingListeners& decoding_listeners() {
    static auto* listeners = new DecodingListeners;  // the decoding threads may outlive the statics
    return *listeners;
}

std::optional<std::int64_t> decode_to_end(const QString& path) {
    DecodingListeners& listeners = decoding_listeners();
    std::function<void(const QString&)> hold;
    {
        const std::lock_guard keep(listeners.lock);
        hold = listeners.hold;
    }
    if (hold) hold(path);
    return decoded_length_ms(path, DECODE_LIMIT_MS);
}

void tell_decoded(const QString& path) {
    DecodingListeners& listeners = decoding_listeners();
    const std::lock_guard keep(listeners.lock);
    if (listeners.landed) listeners.landed(path);
}

// One file's decoding, and whether a caller stopped waiting for it and went on without a length.
struct Decoding {
    std::shared_future<std::optional<std::int64_t>> length;
    std::shared_ptr<std::atomic<bool>> given_up = std::make_shared<std::atomic<bool>>(false);
};

// Lengths found by decoding, each decoded once for a state of its file, on a thread of its own:
// the caller waits as long as it may, and a later caller takes the length once it is there. A
// decoding that a caller gave up on tells the listener when it lands.
class DecodedLengths {
public:
    Decoding of(const QString& path, const FileStamp& stamp) {
        const std::lock_guard hold(mutex_);
        const auto known = entries_.find(path);
        if (known != entries_.end() && known->second.stamp == stamp) return known->second.decoding;
        auto result = std::make_shared<std::promise<std::optional<std::int64_t>>>();
        Decoding decoding{result->get_future().share()};
        entries_.insert_or_assign(path, Entry{stamp, decoding});
        std::thread([path, result, given_up = decoding.given_up] {
            result->set_value(decode_to_end(path));
            if (*given_up) tell_decoded(path);
        }).detach();
        return decoding;
    }

private:
    struct Entry {
        FileStamp stamp;
        Decoding decoding;
    };
    std::mutex mutex_;
    std::map<QString, Entry> entries_;
};

DecodedLengths& decoded_lengths() {
    static auto* lengths = new DecodedLengths;  // its threads may outlive the statics
    return *lengths;
}

// What a reading found, and the file's state then, for a decoding to follow.
struct Measured {
    Reading reading;
    FileStamp stamp;
};

Measured measured_here(const QString& path, const MeasureBound& bound, const Alive& alive) {
    if (!is_regular_file(path)) return {};
    BoundedFile file(path, bound, alive);
    if (!file.isOpen() || overruns().known(path, file.stamp(), bound)) return {};
    const Reading reading = measure(file, path);
    if (file.ran_out()) overruns().remember(path, file.stamp(), bound, file.ran_out_of_time());
    if (reading.header_refused) note_refused_header(path);
    return {reading, file.stamp()};
}

// The length a reading leaves to decoding, waited for at most `wait_ms`; 0 meanwhile.
std::int64_t decoded_within(const QString& path, const Measured& measured, int wait_ms) {
    if (!measured.reading.needs_decoding) return measured.reading.ms;
    const Decoding decoding = decoded_lengths().of(path, measured.stamp);
    if (decoding.length.wait_for(std::chrono::milliseconds(wait_ms)) != std::future_status::ready) {
        // Marked before the last look: a decoding that lands in between is either seen here or
        // sees the mark, and tells the listener.
        *decoding.given_up = true;
        if (decoding.length.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) return 0;
    }
    return decoding.length.get().value_or(0);
}

}  // namespace

std::optional<std::int64_t> read_adts_duration_ms(const QString& path) {
    BoundedFile file(path, MeasureBound{});
    return adts_duration_ms(file);
}

std::int64_t seconds_to_ms(double seconds) { return static_cast<std::int64_t>(std::nearbyint(seconds * 1000.0)); }

std::optional<WaveFrames> read_wave_frames(const QString& path) {
    BoundedFile file(path, MeasureBound{});
    return wave_frames(file);
}

std::int64_t audio_duration_ms(const QString& path) { return audio_duration_within(path, MeasureBound{}); }

std::int64_t audio_duration_within(const QString& path, const MeasureBound& bound) {
    if (path.isEmpty()) return 0;
    if (!on_gui_thread()) return decoded_within(path, measured_here(path, bound, [] {}), DECODE_LIMIT_MS);
    // The window's thread waits while the reads come back, never on a medium that stopped answering.
    auto measured = std::make_shared<Measured>();
    const bool answered = run_within_bound(
        path, [path, bound, measured](const Alive& alive) { *measured = measured_here(path, bound, alive); });
    return answered ? decoded_within(path, *measured, GUI_DECODE_WAIT_MS) : 0;
}

QStringList take_refused_headers() {
    RefusedHeaders& refused = refused_headers();
    const std::lock_guard hold(refused.lock);
    return std::exchange(refused.untold, {});
}

void on_decoded_length(std::function<void(const QString& path)> landed) {
    DecodingListeners& listeners = decoding_listeners();
    const std::lock_guard keep(listeners.lock);
    listeners.landed = std::move(landed);
}

void hold_decoding_for_tests(std::function<void(const QString& path)> hold) {
    DecodingListeners& listeners = decoding_listeners();
    const std::lock_guard keep(listeners.lock);
    listeners.hold = std::move(hold);
}

std::map<QString, std::int64_t> refresh_durations(const QStringList& files,
                                                  const std::map<QString, std::int64_t>& cache,
                                                  const std::function<std::int64_t(const QString& path)>& measure) {
    std::map<QString, std::int64_t> result;
    for (const auto& path : files) {
        if (result.count(path)) continue;
        auto it = cache.find(path);
        std::int64_t cached = it == cache.end() ? 0 : it->second;
        result[path] = cached > 0 ? cached : measure(path);
    }
    return result;
}

}  // namespace raravu_rarive
