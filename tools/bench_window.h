#pragma once

// What the benchmarks that build the real window share: a computer that sleeps, plays and
// powers nothing, so that a run measures the window alone.

#include "raravu_rarive/platform/audio_system.h"
#include "raravu_rarive/platform/power_system.h"
#include "raravu_rarive/window/main_window.h"

#include <QString>

#include <memory>

class NoKeepAwake : public raravu_rarive::KeepAwake {
public:
    void set_held(bool) override {}
};

// System programs that do not exist, no keep-awake and one speaker at its default volume.
inline raravu_rarive::WindowLayers quiet_window_layers() {
    using namespace raravu_rarive;
    WindowLayers layers;
    const QString nowhere = QStringLiteral("/nonexistent/dazaro-bench/");
    layers.programs = SystemPrograms{nowhere + "shutdown", nowhere + "systemctl", nowhere + "systemd-run", nowhere + "pactl"};
    layers.keep_awake = [] { return std::make_unique<NoKeepAwake>(); };
    layers.audio_system = [] {
        auto system = std::make_shared<FakeAudioSystem>();
        system->add_device(QStringLiteral("speakers"));
        system->set_default(QStringLiteral("speakers"));
        return system;
    };
    return layers;
}
