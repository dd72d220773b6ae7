#pragma once

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace raravu_rarive {

// One playing stream of some program on an output device (a PulseAudio sink-input).
struct AudioStream {
    QString id;              // stable while the stream lives; the key of the saved mute states
    qint64 process_id = 0;   // the owning program's process, 0 when the server does not know it
    bool muted = false;      // the stream's mute as it was read
};

// A subscription to the streams that start on one device. `stop` ends it; the callback is
// not called once `stop` has returned.
class StreamWatch {
public:
    virtual ~StreamWatch() = default;
    virtual void stop() = 0;
};

// The computer's sound system as the system-audio worker needs it. Every call may block for
// a bounded time and reports a failure by throwing OSError with a readable text.
class AudioSystem {
public:
    virtual ~AudioSystem() = default;
    // The identifier of the default output device; fails when there is none.
    virtual QString default_output() = 0;
    // The device's master volume, 0.0..1.0.
    virtual double master_volume(const QString& device) = 0;
    // The master volume of the device that is the default output now, with the failures of
    // default_output. A poll asks only this, every second: a sound system that can answer it
    // in one question overrides it.
    virtual double default_master_volume() { return master_volume(default_output()); }
    virtual void set_master_volume(const QString& device, double level) = 0;
    // The streams now playing on the device, in the server's order.
    virtual std::vector<AudioStream> streams(const QString& device) = 0;
    virtual void set_stream_muted(const QString& stream_id, bool muted) = 0;
    // Calls `on_new` (on a thread of the audio system's choosing) for each stream that
    // starts on the device from now on.
    virtual std::unique_ptr<StreamWatch> watch_new_streams(const QString& device,
                                                           std::function<void(const AudioStream&)> on_new) = 0;
};

// An in-process sound system for tests: devices, streams and failures are set by hand, and
// `start_stream` reports the new stream to the watches of its device on the calling thread.
class FakeAudioSystem : public AudioSystem {
public:
    QString default_output() override;
    double master_volume(const QString& device) override;
    void set_master_volume(const QString& device, double level) override;
    std::vector<AudioStream> streams(const QString& device) override;
    void set_stream_muted(const QString& stream_id, bool muted) override;
    std::unique_ptr<StreamWatch> watch_new_streams(const QString& device,
                                                   std::function<void(const AudioStream&)> on_new) override;

    // Test controls; all thread-safe.
    void add_device(const QString& device, double volume = 1.0);
    void set_default(const QString& device);  // "" = no output device
    void add_stream(const QString& device, const AudioStream& stream);  // present before any watch
    void start_stream(const QString& device, const AudioStream& stream);  // reported to watches
    void end_stream(const QString& stream_id);
    void fail_mute_of(const QString& stream_id);
    void fail_unwatch(bool fail);
    bool muted(const QString& stream_id) const;
    double volume(const QString& device) const;
    int active_watches() const;
    int watches_made() const;

private:
    struct Watch {
        int id;
        QString device;
        std::function<void(const AudioStream&)> on_new;
    };
    class FakeWatch;

    mutable std::recursive_mutex mutex_;
    QString default_;
    std::map<QString, double> volumes_;
    std::vector<std::pair<QString, AudioStream>> streams_;  // device, stream
    std::vector<QString> failing_mutes_;
    std::vector<Watch> watches_;
    int next_watch_ = 1;
    bool fail_unwatch_ = false;
};

}  // namespace raravu_rarive
