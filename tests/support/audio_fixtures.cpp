/*
 * Prepares what the audio tests run against: files on disk with real, false or overstated
 * contents, and a PulseAudio server whose output can be recorded and measured. File helpers mostly
 * report failure by an empty path, which callers should check. PrivateSoundServer has to be
 * started before a MonitorLevel is given its address, since the recorder connects at construction
 * to the null sink the server loads. The recorder's data arrives through Qt signals, so levels
 * advance only while events are processed. SinkStateGuard works instead on the default sink and
 * holds its settings for the length of a scope.
 */
#include "support/audio_fixtures.h"

#include "support/wav_writer.h"

#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/platform/pulse_audio_system.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <thread>

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace raravu_rarive::test_support {

QString write_audio_fixture(const QString& folder, const QString& name, bool wav) {
    const QString path = QDir(folder).filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    if (wav) {
        write_sine_wav(path, 1.0);
    } else {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("not audio");
    }
    // The canonical path can be resolved only once the file exists; for a missing file Qt returns
    // an empty text.
    return QFileInfo(path).canonicalFilePath();
}

QString write_sparse_file(const QString& path, qint64 size, const QByteArray& head) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // The head is written before the file is stretched to its size. A size smaller than the head
    // would cut the head short.
    if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size() || !file.resize(size)) return {};
    file.close();
    return QFileInfo(path).canonicalFilePath();
}

QByteArray mp3_frame_headers(int count) {
    // Integer division drops the fraction: 18,432,000 / 44,100 is 417.9, so a frame takes 417
    // bytes. Three frames fill 1,251 bytes, with headers at 0, 417 and 834.
    constexpr int FRAME_BYTES = 144 * 128000 / 44100;
    QByteArray frames(qsizetype(count) * FRAME_BYTES, '\0');
    // The explicit length of 4 keeps the closing zero byte, which would otherwise end the string
    // after three.
    for (int i = 0; i < count; ++i) frames.replace(qsizetype(i) * FRAME_BYTES, 4, QByteArray("\xff\xfb\x90\x00", 4));
    return frames;
}

std::optional<QStringList> run_unprivileged(const std::function<QStringList()>& body) {
    // An ordinary user is already bound by permissions, so the body runs in this process and its
    // exceptions reach the caller.
    if (::geteuid() != 0) return body();
    int channel[2];
    if (::pipe(channel) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return std::nullopt;
    }
    // The child has only the thread that called fork, so the body must not wait for work done by
    // other threads. It leaves through _exit, which skips the exit handlers and stream buffers
    // copied from the parent.
    if (child == 0) {
        ::close(channel[0]);
        const gid_t nobody_group = 65534;
        // The groups are dropped before the user, because after setuid the process no longer has
        // the right to change them.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody_group) != 0 || ::setuid(65534) != 0) ::_exit(3);
        try {
            // The results travel as lines of text, so an entry must not contain a line break: "a"
            // and "b" are sent as "a\nb" and split again by the parent.
            const QByteArray out = body().join(u'\n').toUtf8();
            // A pipe may accept only part of a write, so the loop continues from the first unsent
            // byte.
            for (qsizetype sent = 0; sent < out.size();) {
                const ssize_t n = ::write(channel[1], out.constData() + sent, std::size_t(out.size() - sent));
                if (n <= 0) ::_exit(5);
                sent += n;
            }
        } catch (...) {
            ::_exit(4);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool open = true;
    // The pipe is drained before the child is waited for, since a child with more output than the
    // pipe holds would block in write and never exit.
    while (open && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{channel[0], POLLIN, 0};
        // The short poll brings the loop back to the deadline test even when the child sends
        // nothing.
        if (::poll(&ready, 1, 100) <= 0) continue;
        char chunk[4096];
        const ssize_t n = ::read(channel[0], chunk, sizeof chunk);
        if (n > 0) {
            out.append(chunk, n);
        } else {
            // Zero bytes mean that the last writing end is closed. That is seen here only because
            // the parent has closed its own copy of that end.
            open = false;
        }
    }
    ::close(channel[0]);
    int status = 0;
    // The same deadline covers the reading and the exit. A child that is still running then is
    // killed and reaped, so none is left behind.
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Any output is discarded unless the child ended normally with code 0, so a partial list is
    // never returned.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    // Splitting an empty text would give a list with one empty entry, so no output is turned into
    // an empty list here.
    return out.isEmpty() ? QStringList() : QString::fromUtf8(out).split(u'\n');
}

AudioTree::AudioTree() { root_ = QFileInfo(dir_.path()).canonicalFilePath(); }

QString AudioTree::path(const QString& relative) const { return relative.isEmpty() ? root_ : root_ + u'/' + relative; }

QString AudioTree::add(const QString& relative, std::int64_t duration_ms) {
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).path());
    QFile file(full);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << full.toStdString();
    file.write("x");
    // The full path is the key, so duration_for finds the length only when asked with this same
    // spelling.
    durations[full] = duration_ms;
    return full;
}

QString AudioTree::mkdir(const QString& relative) const {
    QDir().mkpath(path(relative));
    return path(relative);
}

QString AudioTree::link(const QString& target, const QString& relative) const {
    // The target is stored as given, and a relative one is resolved from the link's own folder.
    // The folder that receives the link must already exist.
    EXPECT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path(relative)).constData()), 0);
    return path(relative);
}

QStringList AudioTree::relative(const QStringList& paths) const {
    QStringList out;
    // The slash in the prefix protects sibling folders: under the root /tmp/t, /tmp/t/a.wav
    // becomes a.wav while /tmp/tx/a.wav stays whole.
    for (const QString& p : paths) out << (p.startsWith(root_ + u'/') ? p.mid(root_.size() + 1) : p);
    return out;
}

DurationFor AudioTree::duration_for() const {
    // The function refers to this tree, which must outlive it. Lengths are looked up at each call,
    // so files added later are found too.
    return [this](const QString& p) {
        asked << p;
        const auto it = durations.find(p);
        return it == durations.end() ? std::int64_t(0) : it->second;
    };
}

QString write_encoded_tone(const QString& folder, const QString& name, const QString& format, int rate, int channels,
                           double seconds, double frequency) {
    const QString path = QDir(folder).filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QProcess encoder;
    encoder.start(QStringLiteral("bash"), {QStringLiteral(DAZARO_SOURCE_DIR "/tools/encode_tone.sh"), format,
                                          QString::number(rate), QString::number(channels), QString::number(seconds),
                                          QString::number(frequency), path});
    // Thirty seconds bound the encoding. The exit code has a meaning only after a normal exit, so
    // the exit status is tested first.
    if (!encoder.waitForFinished(30000) || encoder.exitStatus() != QProcess::NormalExit || encoder.exitCode() != 0) {
        // Marks the running test as failed but does not stop it, so the caller still receives the
        // empty path.
        ADD_FAILURE() << "encode_tone.sh " << format.toStdString() << ": " << encoder.readAllStandardError().toStdString();
        return QString();
    }
    return QFileInfo(path).canonicalFilePath();
}

QString write_wav_claiming_4gb(const QString& path, double seconds) {
    write_sine_wav(path, seconds);
    QFile wav(path);
    if (!wav.open(QIODevice::ReadWrite)) return QString();
    QByteArray bytes = wav.readAll();
    // The data chunk is searched for by its tag, since other chunks may stand before it. Its size
    // field is the four bytes after the tag.
    const qsizetype data_at = bytes.indexOf("data");
    if (data_at <= 0) return QString();
    qToLittleEndian<quint32>(0xfffffff0u, bytes.data() + 4);
    qToLittleEndian<quint32>(0xffffffc0u, bytes.data() + data_at + 4);
    // Reading left the position at the end of the file; without the seek the altered bytes would
    // be appended after the old ones.
    wav.seek(0);
    return wav.write(bytes) == bytes.size() ? path : QString();
}

QString write_flac_claiming_18_days(const QString& folder, const QString& name, double seconds) {
    const QString flac = write_encoded_tone(folder, name, QStringLiteral("flac"), 44100, 1, seconds);
    QFile info(flac);
    if (flac.isEmpty() || !info.open(QIODevice::ReadWrite)) return QString();
    QByteArray head = info.read(64);
    if (!head.startsWith("fLaC")) return QString();
    // The block header (4 bytes) after the marker, then STREAMINFO: the total sample count is the
    // low 4 bits of byte 13 and bytes 14-17 of its body.
    char* body = head.data() + 8;
    // The upper four bits belong to another field of the header and are kept. With the four bytes
    // that follow, 36 bits are set: 68,719,476,735 samples, or about 1,558,000 seconds at 44.1
    // kHz.
    body[13] = char((body[13] & 0xf0) | 0x0f);
    for (int i = 14; i < 18; ++i) body[i] = char(0xff);
    info.seek(0);
    return info.write(head) == head.size() ? flac : QString();
}

PrivateSoundServer::PrivateSoundServer() {
    // Short, for the socket's path.
    QByteArray pattern = "/tmp/dazaro-sound.XXXXXX";
    // mkdtemp replaces the X characters in place, so the pattern then holds the real folder name.
    // On failure dir_ stays empty and start() returns false.
    if (::mkdtemp(pattern.data())) dir_ = QString::fromLocal8Bit(pattern);
}

PrivateSoundServer::~PrivateSoundServer() {
    // The server is stopped first because its runtime files lie in the folder removed next.
    kill();
    if (!dir_.isEmpty()) QDir(dir_).removeRecursively();
}

QString PrivateSoundServer::address() const { return QStringLiteral("unix:%1/pulse/native").arg(dir_); }

bool PrivateSoundServer::start() {
    if (dir_.isEmpty()) return false;
    kill();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_);
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir_ + QStringLiteral("/pulse"));
    // An inherited PULSE_SERVER would name some other server, so it is kept out of the private
    // one's environment.
    environment.remove(QStringLiteral("PULSE_SERVER"));
    server_ = std::make_unique<QProcess>();
    server_->setProcessEnvironment(environment);
    server_->setStandardOutputFile(QProcess::nullDevice());
    server_->setStandardErrorFile(QProcess::nullDevice());
    // Without daemonizing, the server stays the direct child whose process id kill() uses. It
    // loads just the modules listed here, stays up when no client is connected, and names its sink
    // dazaro_null, whose monitor MonitorLevel records.
    server_->start(QStringLiteral("pulseaudio"),
                   {"--daemonize=no", "--system=no", "--exit-idle-time=-1", "--disallow-exit", "-n",
                    "--load=module-native-protocol-unix", "--load=module-null-sink sink_name=dazaro_null",
                    "--load=module-always-sink"});
    if (!server_->waitForStarted(5000)) return false;
    // A started process may not be listening yet, so it is asked up to 100 times with 50 ms
    // between tries. Each try may itself take up to two seconds.
    for (int i = 0; i < 100; ++i) {
        QProcess info;
        info.start(QStringLiteral("pactl"), {QStringLiteral("-s"), address(), QStringLiteral("info")});
        if (info.waitForFinished(2000) && info.exitStatus() == QProcess::NormalExit && info.exitCode() == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void PrivateSoundServer::kill() {
    if (!server_) return;
    if (server_->state() != QProcess::NotRunning) {
        ::kill(pid_t(server_->processId()), SIGKILL);
        // Waiting lets Qt collect the ended process before the object is destroyed, and before
        // start() launches another on the same socket path.
        server_->waitForFinished(5000);
    }
    server_.reset();
}

struct MonitorLevel::Recorder {
    static constexpr int WINDOW_FRAMES = 2400;  // 50 ms at 48 kHz
    QProcess parec;
    // Bytes of a window that is not yet complete wait here for the next read.
    QByteArray pending;
    std::vector<double> windows_db;
};

MonitorLevel::MonitorLevel(const QString& server_address) : recorder_(std::make_unique<Recorder>()) {
    QProcess& parec = recorder_->parec;
    // The recorder lives on the heap, so the captured pointer stays valid as long as the process
    // object that sends the signal.
    QObject::connect(&parec, &QProcess::readyReadStandardOutput, [recorder = recorder_.get()] {
        recorder->pending += recorder->parec.readAllStandardOutput();
        // One window is 2,400 mono floats of 4 bytes, or 9,600 bytes. A read may bring part of a
        // window or several, hence the loop.
        constexpr qsizetype WINDOW_BYTES = Recorder::WINDOW_FRAMES * qsizetype(sizeof(float));
        while (recorder->pending.size() >= WINDOW_BYTES) {
            const auto* samples = reinterpret_cast<const float*>(recorder->pending.constData());
            double sum = 0;
            for (int i = 0; i < Recorder::WINDOW_FRAMES; ++i) sum += double(samples[i]) * samples[i];
            const double rms = std::sqrt(sum / Recorder::WINDOW_FRAMES);
            // The logarithm of zero is minus infinity, so pure silence is given the floor value
            // directly. A root mean square of 0.01 gives -40 dB, and 1.0 gives 0 dB.
            recorder->windows_db.push_back(rms > 0 ? std::max(SILENCE_DB, 20.0 * std::log10(rms)) : SILENCE_DB);
            recorder->pending.remove(0, WINDOW_BYTES);
        }
    });
    QStringList arguments{QStringLiteral("-d"), QStringLiteral("dazaro_null.monitor"), QStringLiteral("--format=float32le"),
                          QStringLiteral("--rate=48000"), QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=10")};
    if (!server_address.isEmpty()) arguments << QStringLiteral("-s") << server_address;
    parec.start(QStringLiteral("parec"), arguments);
    parec.waitForStarted(3000);
}

MonitorLevel::~MonitorLevel() {
    recorder_->parec.kill();
    recorder_->parec.waitForFinished(1000);
}

bool MonitorLevel::wait_for(const std::function<bool(double db)>& holds, int windows, int timeout_ms) {
    // Windows recorded before the call are skipped. An index is kept instead of an iterator
    // because the vector grows, and may move, while events run.
    std::size_t next = recorder_->windows_db.size();
    int in_a_row = 0;
    QElapsedTimer timer;
    timer.start();
    while (true) {
        for (; next < recorder_->windows_db.size(); ++next) {
            last_db_ = recorder_->windows_db[next];
            // One failing window starts the count again: with three wanted, yes, yes, no, yes,
            // yes, yes succeeds at the sixth.
            in_a_row = holds(last_db_) ? in_a_row + 1 : 0;
            if (in_a_row >= windows) return true;
        }
        // The time limit is tested after the windows at hand are judged, so a level that has
        // already arrived still counts. A recorder that has stopped ends the wait early.
        if (timer.elapsed() > timeout_ms || recorder_->parec.state() == QProcess::NotRunning) return false;
        QTest::qWait(10);
    }
}

bool sound_server_reachable() {
    QProcess info;
    info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    if (!info.waitForStarted(3000)) return false;
    if (!info.waitForFinished(3000)) {
        // A client that hangs is killed and collected here, so its process is not still running
        // when the QProcess object goes out of scope.
        info.kill();
        info.waitForFinished(1000);
        return false;
    }
    return info.exitStatus() == QProcess::NormalExit && info.exitCode() == 0;
}

SinkStateGuard::SinkStateGuard() {
    sink_ = QString::fromUtf8(PulseAudioSystem::pactl({"--", "get-default-sink"})).trimmed();
    // Ordered, so the channels keep the sink's own order.
    const auto sinks = nlohmann::ordered_json::parse(
        PulseAudioSystem::pactl({"-f", "json", "--", "list", "sinks"}).toStdString(), nullptr, false);
    if (!sinks.is_array()) throw OSError(QStringLiteral("unreadable list of sinks"));
    for (const auto& entry : sinks) {
        // The type is tested first because value() throws on anything but an object.
        if (!entry.is_object() || entry.value("name", std::string()) != sink_.toStdString()) continue;
        muted_ = entry.value("mute", false);
        for (const auto& channel : entry.at("volume")) volumes_.append(QString::number(channel.at("value").get<long long>()));
    }
    // This also catches a default sink that is missing from the list. Throwing from the
    // constructor means the destructor does not run, so no incomplete state is written back.
    if (volumes_.isEmpty()) throw OSError(QStringLiteral("the default sink %1 has no volume").arg(sink_));
}

SinkStateGuard::~SinkStateGuard() {
    // An exception that left a destructor would end the program, so a failing pactl call is caught
    // here. If setting the volumes fails, the mute is not attempted.
    try {
        PulseAudioSystem::pactl(QStringList{"--", "set-sink-volume", sink_} + volumes_);
        PulseAudioSystem::pactl({"--", "set-sink-mute", sink_, muted_ ? QStringLiteral("1") : QStringLiteral("0")});
    } catch (const std::exception&) {
        // The server went away: there is nothing left to restore.
    }
}

}  // namespace raravu_rarive::test_support
