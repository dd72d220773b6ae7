/*
 * Generates two WAV tones, keeps them as files in a given folder and plays them as the hourly
 * signal. The constructor works in a fixed order: folder, tone files, sounds loaded from those
 * files, then the volume. Afterwards tick is fed the current time, picks the cue for that second
 * and remembers the last one played, so repeated calls within a second sound once. File failures
 * surface as OSError from the constructor or the free functions.
 */
#include "raravu_rarive/computer/hourly_chime.h"

#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/platform/private_files.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSoundEffect>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

namespace raravu_rarive {

namespace {

constexpr int TONE_RATE = 22050;
constexpr double TONE_PEAK = 15500.0;

// WAV fields are little-endian, so the low byte goes first whatever the machine's own order: 22050
// is 0x5622 and is stored as 22 56.
void append_u16(QByteArray& bytes, quint16 value) {
    bytes.append(static_cast<char>(value & 0xff));
    bytes.append(static_cast<char>(value >> 8));
}

void append_u32(QByteArray& bytes, quint32 value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.append(static_cast<char>((value >> shift) & 0xff));
}

class SoundEffectChime : public ChimeSound {
public:
    SoundEffectChime(const QString& path, QObject* owner) : effect_(new QSoundEffect(owner)) {
        effect_->setSource(QUrl::fromLocalFile(path));
    }
    void set_volume(double level) override { effect_->setVolume(static_cast<float>(level)); }
    void stop() override { effect_->stop(); }
    void play() override { effect_->play(); }

private:
    QSoundEffect* effect_;  // owned by the chime, so it goes with it
};

std::string native(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Whether the file at `path` is the operator's own file holding exactly `expected`; a link is
// not followed.
bool holds(const QString& path, const QByteArray& expected) {
    // O_NONBLOCK keeps the open from hanging on a pipe placed at this path. The checks that follow
    // use the descriptor, so they describe the very file that is read.
    const int fd = ::open(native(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    QByteArray found(expected.size(), Qt::Uninitialized);
    bool same = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
                info.st_size == expected.size();
    // A read may return fewer bytes than asked, so it repeats until the buffer is full. An
    // interrupted read is retried; an error or an early end of file clears the flag and ends the
    // loop.
    for (qsizetype done = 0; same && done < found.size();) {
        const ssize_t n = ::read(fd, found.data() + done, std::size_t(found.size() - done));
        if (n < 0 && errno == EINTR) continue;
        same = n > 0;
        done += n;
    }
    ::close(fd);
    return same && found == expected;
}

QByteArray tone_bytes(int duration_ms, double frequency) {
    // At 120 ms this gives 22050 * 120 / 1000 = 2646 samples, or 5292 data bytes. A zero or
    // negative duration still yields one sample.
    const int count = std::max(1, static_cast<int>(std::nearbyint(TONE_RATE * static_cast<double>(duration_ms) / 1000.0)));
    // The ramp is 0.012 * 22050 = 264.6, rounded to 265 samples; the lower bound of one keeps the
    // divisions below valid.
    const int fade = std::max(1, static_cast<int>(std::nearbyint(0.012 * TONE_RATE)));
    const quint32 data_bytes = 2u * static_cast<quint32>(count);

    QByteArray bytes;
    bytes.reserve(44 + static_cast<qsizetype>(data_bytes));
    bytes.append("RIFF", 4);
    // The RIFF size leaves out its own tag and size field, so it is the 44 header bytes less 8,
    // plus the data: 5328 for 5292 data bytes.
    append_u32(bytes, 36 + data_bytes);
    bytes.append("WAVE", 4);
    bytes.append("fmt ", 4);
    append_u32(bytes, 16);
    append_u16(bytes, 1);  // PCM
    append_u16(bytes, 1);  // one channel
    append_u32(bytes, TONE_RATE);
    append_u32(bytes, TONE_RATE * 2);
    append_u16(bytes, 2);
    append_u16(bytes, 16);
    bytes.append("data", 4);
    append_u32(bytes, data_bytes);

    const double step = 2.0 * std::numbers::pi * frequency;
    for (int index = 0; index < count; ++index) {
        // The smallest of full level, rise and fall: zero at the first and last sample, and 1 in
        // between once 265 samples from either end. Starting and ending at silence avoids an
        // audible click. A tone shorter than both ramps never reaches full level.
        const double envelope = std::min({1.0, index / static_cast<double>(fade),
                                          (count - index - 1) / static_cast<double>(fade)});
        const double wave = std::sin(step * index / TONE_RATE);
        // The peak of 15500 stays well inside the 16-bit range, so the cast cannot overflow.
        const auto sample = static_cast<qint16>(std::nearbyint(TONE_PEAK * envelope * wave));
        append_u16(bytes, static_cast<quint16>(sample));
    }
    return bytes;
}

void write_tone_bytes(const QString& path, const QByteArray& bytes) {
    // Written whole through a temporary file of its own: a torn write would otherwise leave a
    // damaged tone.
    if (!replace_private_file(native(path), bytes.constData(), std::size_t(bytes.size())))
        throw OSError(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path),
                                                                 QString::fromLocal8Bit(std::strerror(errno))));
}

// Writes the tone unless the file already holds exactly it: one missing, cut short by a full
// disk, replaced by another user's or by a link is written again.
void ensure_tone(const QString& path, int duration_ms, double frequency) {
    const QByteArray bytes = tone_bytes(duration_ms, frequency);
    // The expected bytes are computed afresh each time, so changing a tone's length or pitch also
    // replaces the old file.
    if (!holds(path, bytes)) write_tone_bytes(path, bytes);
}

}  // namespace

void _write_tone(const QString& path, int duration_ms, double frequency) {
    write_tone_bytes(path, tone_bytes(duration_ms, frequency));
}

QString private_tone_folder() {
    // The runtime folder is the operator's alone for the session, and the system empties it.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat info {};
    // The runtime folder is taken only when it is a directory of this user with no permission bits
    // for group or others; mode 0700 passes, 0750 does not. The subfolder is only named here, not
    // created.
    if (!runtime.isEmpty() && ::stat(runtime.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::geteuid() && (info.st_mode & 077) == 0)
        return QDir(QFile::decodeName(runtime)).filePath(QStringLiteral("dazaro-system-audio"));
    std::string made = native(QDir(QDir::tempPath()).filePath(QStringLiteral("dazaro-system-audio-XXXXXX")));
    // mkdtemp overwrites the six X characters in place, so the string holds the real folder name
    // afterwards.
    if (!::mkdtemp(made.data())) throw OSError(QStringLiteral("Cannot create a private folder for the tones: %1")
                                                   .arg(QString::fromLocal8Bit(std::strerror(errno))));
    return QFile::decodeName(QByteArray::fromStdString(made));
}

std::unique_ptr<ChimeSound> make_sound_effect(const QString& path, QObject* owner) {
    return std::make_unique<SoundEffectChime>(path, owner);
}

HourlyChime::HourlyChime(const QString& folder, QObject* parent, const ChimeSoundFactory& sounds) : QObject(parent) {
    if (!make_private_folders(native(folder)))
        throw OSError(QStringLiteral("Cannot create the folder %1: %2")
                          .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(std::strerror(errno))));
    const QDir dir(folder);
    const QString short_file = dir.filePath(QStringLiteral("hourly-short.wav"));
    const QString long_file = dir.filePath(QStringLiteral("hourly-long.wav"));
    ensure_tone(short_file, 120, 920);
    ensure_tone(long_file, 780, 720);
    // The sounds take their source as soon as they are made, so both files must be in place by
    // now. set_volume dereferences both sounds and therefore comes last.
    short_effect = sounds(short_file, this);
    long_effect = sounds(long_file, this);
    set_volume(45);
}

HourlyChime::~HourlyChime() = default;

void HourlyChime::set_enabled(bool value) { enabled = value; }

void HourlyChime::set_volume(int volume) {
    // 45 becomes 0.45, and 130 is held at 1.0.
    const double level = std::clamp(volume, 0, 100) / 100.0;
    short_effect->set_volume(level);
    long_effect->set_volume(level);
}

void HourlyChime::play_short() {
    short_effect->stop();
    short_effect->play();
}

void HourlyChime::play_long() {
    long_effect->stop();
    long_effect->play();
}

// The long cue needs a call within second 0 itself, so calls more than a second apart can miss it.
// From 11:59:55 to 11:59:59 each second gives "short", and 12:00:00 gives "long".
QString HourlyChime::tick(const DateTime& now) {
    if (!enabled) return QString();
    QString cue;
    if (now.minute() == 59 && now.second() >= 55) cue = QStringLiteral("short");
    else if (now.minute() == 0 && now.second() == 0) cue = QStringLiteral("long");
    if (cue.isEmpty()) return QString();
    // Date and hour belong to the key so that the same minute and second an hour or a day later
    // counts as a new cue. While the chime is disabled the key is left alone, so enabling it
    // within a cue second can still sound that cue.
    const RepeatKey key{now.date(), now.hour(), now.minute(), now.second(), cue};
    if (_last_key == key) return QString();
    _last_key = key;
    if (cue == QStringLiteral("short")) play_short();
    else play_long();
    return cue;
}

}  // namespace raravu_rarive
