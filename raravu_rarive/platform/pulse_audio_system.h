#pragma once

#include "raravu_rarive/platform/audio_system.h"

#include <QStringList>

#include <atomic>

namespace raravu_rarive {

// The computer's sound system through a PulseAudio (or PipeWire's PulseAudio) server, asked
// with pactl: the default sink stands for the output device, its sink-inputs for the
// programs' streams. Every call runs pactl with an argument vector, never a shell, and
// waits a bounded time for it.
class PulseAudioSystem : public AudioSystem {
public:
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
    std::atomic<bool> asking_separately_{false};  // the last default_master_volume failed
};

}  // namespace raravu_rarive
