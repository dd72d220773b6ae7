#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/audio/volume_control.h"
#include "raravu_rarive/programme/broadcast_manager.h"
#include "raravu_rarive/time/broadcast_windows.h"

namespace raravu_rarive {

QString MainWindow::_scheduled_mixer_bus() const {
    if (_scheduled_role == QStringLiteral("pre_transition") || _scheduled_role == QStringLiteral("post_transition"))
        return QStringLiteral("transitions");
    for (const char* prefix : {"morning-", "evening-", "night-"}) {
        if (_active_scheduled_clip_id.startsWith(QLatin1String(prefix))) return QStringLiteral("remembrances");
    }
    return QStringLiteral("scheduled");
}

void MainWindow::_apply_mixer_audio() {
    // The processor records are the settings' own: later edits count at the levellers' next refresh.
    MixerConfig& mixer = settings.mixer;
    const MixerProcessorConfig* master = &mixer.buses.at(QStringLiteral("master")).processor;
    auto apply = [&](AutomaticVolumeLeveler* leveler, const QString& bus) {
        leveler->set_mixer_profile(mixer.effective_gain(bus), &mixer.buses.at(bus).processor, master);
    };
    apply(playlist_controller->volume_leveler, QStringLiteral("daily"));
    apply(scheduled_coordinator->volume_leveler, _scheduled_mixer_bus());
    apply(adhan_coordinator->volume_leveler, QStringLiteral("adhan"));
}

void MainWindow::_return_from_live() {
    // The return rule of the live takeover, without its output fade: the programme comes back
    // at full gain at once.
    if (adhan_coordinator->is_active() || scheduled_coordinator->is_active()) {
        _live_return_pending = true;
        playlist_controller->pause();
        return;
    }
    const auto expected = broadcast_manager->expected(local_now(clock));
    if (!expected) {
        _live_return_pending = true;
        playlist_controller->pause();
        return;
    }
    int index = expected->index;
    qint64 position = expected->position_ms;
    const int count = int(settings.playlist.files.size());
    if (settings.mixer.live_return_mode == QStringLiteral("next_safe") && count > 0) {
        index = (index + 1) % count;
        position = 0;
    }
    _live_return_pending = false;
    playlist_controller->play_index(index, position);
    playlist_controller->set_output_gain(1.0);
}

}  // namespace raravu_rarive
