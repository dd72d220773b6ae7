#include "raravu_rarive/window/main_window.h"


#include <QLabel>

#include <algorithm>

namespace raravu_rarive {

void MainWindow::_automatic_volume_target_changed(int value) {
    // Also in manual mode, where the slider is disabled and only a change from outside comes.
    settings.audio.automatic_volume_target = std::clamp(value, 20, 100);
    automatic_volume_target_value->setText(QString::number(settings.audio.automatic_volume_target) + QLatin1Char('%'));
    _refresh_volume_controllers();
    _autosave();
}

void MainWindow::_refresh_volume_controllers() {
    playlist_controller->refresh_volume_mode();
    scheduled_coordinator->refresh_volume_mode();
    adhan_coordinator->refresh_volume_mode();
}

}  // namespace raravu_rarive
