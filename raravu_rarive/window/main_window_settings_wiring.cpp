#include "raravu_rarive/window/main_window.h"

#include <QComboBox>
#include <QPushButton>
#include <QSlider>

namespace raravu_rarive {

// The last group of the wiring: the reference and settings pages, the commands page, and the
// print key, the large clock and the dashboard key elsewhere on the window. Each signal here
// has this one receiver.
void MainWindow::_connect_settings_signals() {
    connect(apply_manual_times_button, &QPushButton::clicked, this, [this] { _apply_manual_times(); });
    connect(factory_reset_button, &QPushButton::clicked, this, [this] { _factory_reset(); });
    connect(mini_dashboard_button, &QPushButton::clicked, this, [this] { _show_page(0); });
    connect(automatic_volume_target_slider, &QSlider::valueChanged, this,
            [this](int value) { _automatic_volume_target_changed(value); });
    connect(run_command_button, &QPushButton::clicked, this, [this] { _run_custom_command(); });
    connect(save_commands_button, &QPushButton::clicked, this, [this] { _save_automation(); });
    connect(power_schedule_mode_combo, &QComboBox::currentIndexChanged, this, [this] { _power_schedule_mode_changed(); });
    HourlyChime* chime = hourly_chime.get();
    connect(hourly_chime_test_short_button, &QPushButton::clicked, chime, [chime] { chime->play_short(); });
    connect(hourly_chime_test_long_button, &QPushButton::clicked, chime, [chime] { chime->play_long(); });
}

}  // namespace raravu_rarive
