#pragma once

#include <QString>
#include <QStringList>

namespace raravu_rarive::test_support {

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
