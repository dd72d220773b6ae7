/*
 * Binds the controls of the settings-related pages to MainWindow's private handlers, and the two
 * chime test keys straight to the HourlyChime object. The lambdas drop signal arguments that a
 * handler does not take, and control and window share a thread, so a handler runs inside the
 * emitting call. The function must run once, after the controls and the chime exist: lambda
 * connections are not deduplicated, so a second call would run each handler twice per signal.
 */
#include "raravu_rarive/window/main_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

namespace raravu_rarive {

// The last group of the wiring: the reference and settings pages, the commands page, and the
// print key, the large clock and the dashboard key elsewhere on the window. Each signal here
// has this one receiver.
void MainWindow::_connect_settings_signals() {
    // A combo also emits currentIndexChanged when code changes its index, not only on a user's
    // choice. Code that fills these combos must therefore block their signals wherever the handler
    // should not run.
    connect(from_combo, &QComboBox::currentIndexChanged, this, [this] { _calculate_difference(); });
    connect(to_combo, &QComboBox::currentIndexChanged, this, [this] { _calculate_difference(); });
    connect(print_prayer_times_nav_button, &QPushButton::clicked, this, [this] { _show_prayer_print_dialog(); });
    connect(copy_contact_button, &QPushButton::clicked, this, [this] { _copy_contact_email(); });
    connect(apply_manual_times_button, &QPushButton::clicked, this, [this] { _apply_manual_times(); });
    connect(clear_manual_times_button, &QPushButton::clicked, this, [this] { _clear_manual_times(); });
    // The new index is handed on here; Qt passes -1 when the combo is cleared or loses its
    // selection.
    connect(country_choice_combo, &QComboBox::currentIndexChanged, this, [this](int index) { _country_choice_changed(index); });
    connect(region_choice_combo, &QComboBox::currentIndexChanged, this, [this](int index) { _region_choice_changed(index); });
    connect(use_city_button, &QPushButton::clicked, this, [this] { _use_selected_city(); });
    connect(add_city_button, &QPushButton::clicked, this, [this] { _add_custom_city(); });
    connect(save_settings_button, &QPushButton::clicked, this, [this] { _save_calculation_settings(); });
    connect(factory_reset_button, &QPushButton::clicked, this, [this] { _factory_reset(); });
    connect(theme_combo, &QComboBox::currentIndexChanged, this, [this] { _theme_changed(); });
    connect(console_visibility_combo, &QComboBox::currentIndexChanged, this, [this] { _console_visibility_changed(); });
    connect(mini_dashboard_button, &QPushButton::clicked, this, [this] { _show_page(0); });
    connect(volume_mode_combo, &QComboBox::currentIndexChanged, this, [this] { _volume_mode_changed(); });
    // The fault action and the compensation check share one handler, which is not told which of
    // the two changed.
    connect(audio_fault_action_combo, &QComboBox::currentIndexChanged, this, [this] { _audio_recovery_changed(); });
    connect(audio_compensation_check, &QCheckBox::toggled, this, [this] { _audio_recovery_changed(); });
    connect(automatic_volume_target_slider, &QSlider::valueChanged, this,
            [this](int value) { _automatic_volume_target_changed(value); });
    connect(hijri_mode_combo, &QComboBox::currentIndexChanged, this, [this] { _hijri_mode_changed(); });
    // Four controls lead to one handler without their values, so setting several of them from code
    // runs it once for each value that really changes.
    connect(hijri_adjustment_spin, &QSpinBox::valueChanged, this, [this] { _hijri_values_changed(); });
    connect(hijri_manual_day_spin, &QSpinBox::valueChanged, this, [this] { _hijri_values_changed(); });
    connect(hijri_manual_month_combo, &QComboBox::currentIndexChanged, this, [this] { _hijri_values_changed(); });
    connect(hijri_manual_year_spin, &QSpinBox::valueChanged, this, [this] { _hijri_values_changed(); });
    connect(reset_hijri_button, &QPushButton::clicked, this, [this] { _reset_hijri_display(); });
    connect(large_clock, &ClickableLabel::clicked, this, [this] { _show_clock_customizer(); });
    connect(run_command_button, &QPushButton::clicked, this, [this] { _run_custom_command(); });
    connect(save_commands_button, &QPushButton::clicked, this, [this] { _save_automation(); });
    connect(power_schedule_mode_combo, &QComboBox::currentIndexChanged, this, [this] { _power_schedule_mode_changed(); });
    connect(power_schedule_button, &QPushButton::clicked, this, [this] { _schedule_power_action(); });
    connect(power_cancel_button, &QPushButton::clicked, this, [this] { _cancel_power_action(); });
    connect(hourly_chime_enabled_check, &QCheckBox::toggled, this,
            [this](bool enabled) { _hourly_chime_enabled_changed(enabled); });
    // With slider tracking on, Qt's default, this arrives for each step of a drag, so the handler
    // runs many times before the user lets go.
    connect(hourly_chime_volume_slider, &QSlider::valueChanged, this, [this](int volume) { _hourly_chime_volume_changed(volume); });
    // The raw pointer is taken once and serves as both context and capture: Qt drops the two
    // connections when this chime is destroyed, so neither lambda can call a dead object. If
    // hourly_chime were given another object later, the test keys would have to be connected
    // again.
    HourlyChime* chime = hourly_chime.get();
    connect(hourly_chime_test_short_button, &QPushButton::clicked, chime, [chime] { chime->play_short(); });
    connect(hourly_chime_test_long_button, &QPushButton::clicked, chime, [chime] { chime->play_long(); });
}

}  // namespace raravu_rarive
