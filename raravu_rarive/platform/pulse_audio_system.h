#pragma once

#include "raravu_rarive/platform/audio_system.h"

#include <QStringList>

#include <memory>
#include <mutex>

namespace raravu_rarive {

// The computer's sound system through a PulseAudio (or PipeWire's PulseAudio) server: the
// default sink stands for the output device, its sink-inputs for the programs' streams. The
// output device and its volume, which a poll asks for every second, are read over one client
// connection kept open between questions; the rest runs pactl with an argument vector, never
// a shell. Every call waits a bounded time for its answer.
class PulseAudioSystem : public AudioSystem {
public:
    PulseAudioSystem();
    ~PulseAudioSystem() override;

    QString default_output() override;
    double master_volume(const QString& device) override;
    double default_master_volume() override;
    void set_master_volume(const QString& device, double level) override;
    std::vector<AudioStream> streams(const QString& device) override;
    void set_stream_muted(const QString& stream_id, bool muted) override;
    std::unique_ptr<StreamWatch> watch_new_streams(const QString& device,
                                                   std::function<void(const AudioStream&)> on_new) override;

    // Runs pactl with `arguments` and returns its standard output; fails with OSError when
    // it cannot start, does not answer within a few seconds or reports a failure.
    static QByteArray pactl(const QStringList& arguments);

private:
    class Connection;
    // The server's output devices as one question finds them.
    struct Outputs {
        QString default_name;                           // empty when the server names none
        std::vector<std::pair<QString, double>> sinks;  // name, loudest channel 0.0..1.0

        // The default device's name; fails as default_output does when there is none.
        const QString& default_device() const;
        // The device's loudest channel; fails when the device is gone.
        double volume_of(const QString& device) const;
    };

    Outputs outputs();

    std::mutex connection_mutex_;
    std::unique_ptr<Connection> connection_;
};

}  // namespace raravu_rarive
