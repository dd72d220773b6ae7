#pragma once

#include "raravu_rarive/programme/daily_broadcast.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class QProcess;

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace raravu_rarive::test_support {

// Runs `body` as a user whom file permissions bind and returns its result. The superuser,
// whom they do not bind, runs it in a child process that has become "nobody" (the folders the
// body reads must then be open to others). Absent when the child cannot be made, cannot drop
// its rights, fails or takes longer than ten seconds.
std::optional<QStringList> run_unprivileged(const std::function<QStringList()>& body);

// A file under `folder` (its sub-folders made): a real one-second WAV when `wav` is set, else a
// few bytes no reader can decode. Returns its resolved path.
QString write_audio_fixture(const QString& folder, const QString& name, bool wav = false);

// A sparse file of `size` bytes at `path` that begins with `head` and reads as zeros after it:
// a gigabyte costs the disk nothing. Returns its resolved path, or the empty text when it could
// not be made.
QString write_sparse_file(const QString& path, qint64 size, const QByteArray& head = {});

// `count` frame headers of MPEG-1 Layer III at 128 kbit/s and 44.1 kHz, one every 417 bytes,
// their audio silent and no length in them: a reader that trusts them looks for the last frame.
QByteArray mp3_frame_headers(int count);

// A scratch folder tree of small files for the listings. Its root is the resolved path of a
// temporary folder, so the paths it hands out are those the listings return. Each file added
// lasts `duration_ms` for `duration_for`; paths never added last 0 ms.
class AudioTree {
public:
    AudioTree();

    QString path(const QString& relative = {}) const;
    // Creates the file (one byte) and its folders; returns its full path.
    QString add(const QString& relative, std::int64_t duration_ms = 1000);
    QString mkdir(const QString& relative) const;
    // A symbolic link at `relative` to `target`.
    QString link(const QString& target, const QString& relative) const;
    // The paths with the root cut off, for readable comparisons.
    QStringList relative(const QStringList& paths) const;
    // Answers from `durations` and notes every path it is asked about in `asked`.
    DurationFor duration_for() const;

    std::map<QString, std::int64_t> durations;
    mutable QStringList asked;

private:
    QTemporaryDir dir_;
    QString root_;
};

// A tone encoded by tools/encode_tone.sh in `format` ("wav", "mp3-cbr", "mp3-vbr", "ogg",
// "flac", "m4a", "aac" for ADTS, "wma"), written under `folder` as `name`. Returns its
// resolved path, or the empty text when the encoder failed.
QString write_encoded_tone(const QString& folder, const QString& name, const QString& format, int rate, int channels,
                           double seconds, double frequency = 440.0);

// Headers that claim more than their files hold: a WAV of `seconds` whose RIFF and data sizes
// say nearly 4 GB, and an encoded FLAC tone whose STREAMINFO counts 2^36 - 1 samples (18 days
// at 44.1 kHz). Each returns its path, or the empty text when it could not be made.
QString write_wav_claiming_4gb(const QString& path, double seconds);
QString write_flac_claiming_18_days(const QString& folder, const QString& name, double seconds);

// A PulseAudio server of the test's own, with one null sink, that the test may kill and start
// again; its address is the same each time. Killed, by its process id, when destroyed.
class PrivateSoundServer {
public:
    PrivateSoundServer();
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    // Starts the server and waits until it answers; false when it does not.
    bool start();
    void kill();
    // For PULSE_SERVER: set it before the first player is made, and every sink uses this server.
    QString address() const;

private:
    QString dir_;
    std::unique_ptr<QProcess> server_;
};

// The level that a null sink's monitor carries, window by window (50 ms each, in dBFS; silence
// is -200), recorded from construction on while the event loop runs.
class MonitorLevel {
public:
    static constexpr double SILENCE_DB = -200.0;

    explicit MonitorLevel(const QString& server_address = QString());
    ~MonitorLevel();
    // Runs the event loop until `holds` is true of `windows` windows in a row, all recorded
    // after this call, or `timeout_ms` has passed. The last window's level is kept either way.
    bool wait_for(const std::function<bool(double db)>& holds, int windows, int timeout_ms);
    double last_db() const { return last_db_; }

private:
    struct Recorder;
    std::unique_ptr<Recorder> recorder_;
    double last_db_ = SILENCE_DB;
};

// Records the monitor of a server's null sink and tells when it sounds.
class SinkMonitor {
public:
    // The null sink of the server at `server_address`, or of the default server.
    explicit SinkMonitor(const QString& server_address = QString()) : level_(server_address) {}
    // Runs the event loop until 50 ms louder than -40 dBFS arrive, or `timeout_ms` has passed.
    bool wait_for_sound(int timeout_ms) {
        return level_.wait_for([](double db) { return db > -40.0; }, 1, timeout_ms);
    }

private:
    MonitorLevel level_;
};

// True when `pactl info` answers within a few seconds: a PulseAudio (or PipeWire) server is
// there, normally the private null sink that the test command starts.
bool sound_server_reachable();

// Notes the default sink's raw channel volumes and mute when made and puts them back, exactly,
// when destroyed, so a test that turns the shared sink's volume leaves it as it found it even
// when it fails half-way.
class SinkStateGuard {
public:
    SinkStateGuard();
    ~SinkStateGuard();
    SinkStateGuard(const SinkStateGuard&) = delete;
    SinkStateGuard& operator=(const SinkStateGuard&) = delete;

    const QString& sink() const { return sink_; }
    // The raw volume of each channel, in the sink's channel order, as pactl accepts them.
    const QStringList& channel_volumes() const { return volumes_; }

private:
    QString sink_;
    QStringList volumes_;
    bool muted_ = false;
};

}  // namespace raravu_rarive::test_support
