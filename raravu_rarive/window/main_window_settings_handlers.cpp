/*
 * Takes the values of the settings controls into the settings object and brings the rest of the
 * window in line with them. The handlers follow one path: read the combo's item data, turn away or
 * replace an unusable word, write it to settings, refresh what depends on it, then call _autosave.
 * The calculation group differs: it is gathered in one go, written through the store, and only
 * then handed to the scheduler as a new calculator. The Hijri handlers also keep a second copy of
 * the day adjustment in step with the one in the display settings.
 */
#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/platform/autostart.h"
#include "raravu_rarive/process/startup.h"
#include "raravu_rarive/settings/translations.h"
#include "raravu_rarive/time/hijri.h"
#include "raravu_rarive/time/prayer_calculator.h"
#include "raravu_rarive/time/scheduler.h"
#include "raravu_rarive/window/studio_widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>

namespace raravu_rarive {

namespace {

// In milliseconds, as QStatusBar::showMessage counts its timeout: the message goes after four
// seconds.
constexpr int SETTINGS_SAVED_MS = 4000;

// The comparison is exact and case-sensitive. A combo with no row selected gives an empty string,
// which matches none of the lists used here, so the handlers return before touching settings.
bool is_one_of(const QString& value, std::initializer_list<const char*> accepted) {
    return std::any_of(accepted.begin(), accepted.end(), [&](const char* item) { return value == QLatin1String(item); });
}

}  // namespace

// ---- Calculation, start-up, theme and console ----------------------------------------------

void MainWindow::_save_calculation_settings() {
    // A reference, so each assignment below changes the live settings at once, before anything is
    // written to the store.
    CalculationConfig& config = settings.calculation;
    config.method = enum_from_text<CalculationMethod>(method_combo->currentData().toString());
    config.madhab = enum_from_text<Madhab>(madhab_combo->currentData().toString());
    config.high_latitude_rule = enum_from_text<HighLatitudeRule>(high_lat_combo->currentData().toString());
    config.daylight_saving_mode = enum_from_text<DaylightSavingMode>(daylight_saving_combo->currentData().toString());
    config.custom_fajr_angle = custom_fajr_input->value();
    config.custom_isha_angle = custom_isha_input->value();
    // Built afresh from the spin boxes, so a stored key that has no spin box does not survive a
    // save.
    IntMap adjustments;
    for (const auto& [key, spin] : adjustment_spins) adjustments.emplace_back(key, spin->value());
    config.adjustments = adjustments;
    settings.start_with_windows = startup_check->isChecked();
    const QString theme = theme_combo->currentData().toString();
    settings.theme = theme.isEmpty() ? QStringLiteral("emerald") : theme;
    const QString console = console_visibility_combo->currentData().toString();
    settings.console_visibility_mode = console.isEmpty() ? QStringLiteral("compact_elsewhere") : console;
    // The adjustment is held in two places; the Hijri handlers below copy it in the same way.
    settings.hijri_adjustment_days = settings.hijri_display.adjustment_days;
    // Written or removed at every save; a refusal is shown and the save goes on.
    try {
        set_start_with_windows(settings.start_with_windows, running_autostart_target());
    } catch (const OSError& error) {
        _show_error(error.message());
    }
    // When the store refuses, the error has been shown already, and neither the new theme nor the
    // "saved" message follows.
    if (!_save_and_recalculate()) return;
    _apply_theme_stylesheet();
    _apply_clock_style();
    apply_language();
    statusBar()->showMessage(t(QStringLiteral("saved")), SETTINGS_SAVED_MS);
}

// Stores first and replaces the calculator second: if the store throws, the scheduler keeps the
// calculator it has and the caller learns of it by false.
bool MainWindow::_save_and_recalculate() {
    try {
        store->save(settings);
    } catch (const OSError& error) {
        _show_error(error.message());
        return false;
    }
    scheduler->set_calculator(std::make_unique<PrayerCalculator>(settings.location, settings.calculation));
    return true;
}

void MainWindow::_theme_changed() {
    const QString theme = theme_combo->currentData().toString();
    if (theme.isEmpty()) return;
    settings.theme = theme;
    _apply_theme_stylesheet();
    _apply_clock_style();
    _fill_reference_documents(theme);
    _autosave();
}

void MainWindow::_console_visibility_changed() {
    const QString mode = console_visibility_combo->currentData().toString();
    if (!is_one_of(mode, {"full_everywhere", "compact_elsewhere", "hidden_elsewhere"})) return;
    settings.console_visibility_mode = mode;
    _apply_console_visibility();
    _autosave();
}

void MainWindow::_copy_contact_email() {
    QApplication::clipboard()->setText(QString::fromLatin1(CONTACT_EMAIL));
    statusBar()->showMessage(t(QStringLiteral("contact_email_copied")), SETTINGS_SAVED_MS);
}

// ---- Volume mode and audio recovery --------------------------------------------------------

void MainWindow::_volume_mode_changed() {
    const QString mode = volume_mode_combo->currentData().toString();
    if (!is_one_of(mode, {"automatic", "manual"})) return;
    settings.audio.volume_mode = mode;
    // The mode must be in settings by now, because _update_volume_mode_controls reads it from
    // there and not from the combo.
    _refresh_volume_controllers();
    _update_volume_mode_controls();
    _autosave();
}

// Automatic mode enables the target slider and locks the three volume sliders; any other stored
// word counts as manual and does the reverse.
void MainWindow::_update_volume_mode_controls() {
    const bool automatic = settings.audio.volume_mode == QStringLiteral("automatic");
    automatic_volume_target_slider->setEnabled(automatic);
    automatic_volume_target_value->setEnabled(automatic);
    for (StudioVolumeSlider* slider : {volume_slider.get(), scheduled_volume_slider.get(), adhan_volume_slider}) {
        slider->setEnabled(!automatic);
    }
}

void MainWindow::_audio_recovery_changed() {
    const QString action = audio_fault_action_combo->currentData().toString();
    if (!is_one_of(action, {"quarantine", "skip_only", "delete"})) return;
    settings.audio_fault_action = action;
    settings.audio_compensation_enabled = audio_compensation_check->isChecked();
    _autosave();
}

// ---- Hijri display -------------------------------------------------------------------------

void MainWindow::_hijri_mode_visibility() {
    // Goes by the combo, not by settings, so the combo must show the right row before this is
    // called.
    const QString mode = hijri_mode_combo->currentData().toString();
    const bool adjustment = mode == QStringLiteral("adjustment");
    const bool manual = mode == QStringLiteral("manual");
    hijri_adjustment_label->setVisible(adjustment);
    hijri_adjustment_spin->setVisible(adjustment);
    for (QWidget* widget : std::initializer_list<QWidget*>{hijri_manual_label, hijri_manual_day_spin,
                                                          hijri_manual_month_combo, hijri_manual_year_spin}) {
        widget->setVisible(manual);
    }
}

void MainWindow::_hijri_mode_changed() {
    const QString chosen = hijri_mode_combo->currentData().toString();
    HijriDisplayConfig& display = settings.hijri_display;
    display.mode = chosen.isEmpty() ? QStringLiteral("automatic") : chosen;
    if (display.mode == QStringLiteral("manual") && display.manual_anchor_gregorian.isEmpty()) {
        // The first manual date is the one the adjustment shows today, anchored on today.
        const QDate today = scheduler->now().date();
        // With an adjustment of 1 and today 10 March, 11 March is converted, which gives the Hijri
        // date one day ahead.
        const HijriDate seeded = gregorian_to_hijri(today.addDays(display.adjustment_days));
        display.manual_year = seeded.year;
        display.manual_month = seeded.month;
        display.manual_day = seeded.day;
        display.manual_anchor_gregorian = today.toString(Qt::ISODate);
        // Shows the seeded date; the Hijri controls are blocked while they load, so
        // _hijri_values_changed does not run.
        _load_settings_controls();
    }
    _hijri_mode_visibility();
    _update_clock();
    _autosave();
}

void MainWindow::_hijri_values_changed() {
    HijriDisplayConfig& display = settings.hijri_display;
    display.adjustment_days = hijri_adjustment_spin->value();
    const QVariant month = hijri_manual_month_combo->currentData();
    display.manual_month = month.isValid() ? month.toInt() : 1;
    display.manual_year = hijri_manual_year_spin->value();
    const int length = islamic_month_length(display.manual_year, display.manual_month);
    {
        // Lowering the maximum can change the value and emit valueChanged in the middle of this
        // update. Day 30 in a month of 29 days becomes 29 without a second run.
        const QSignalBlocker blocker(hijri_manual_day_spin);
        hijri_manual_day_spin->setMaximum(length);
        if (hijri_manual_day_spin->value() > length) hijri_manual_day_spin->setValue(length);
    }
    // Read only after the limit is applied, so the stored day fits the month.
    display.manual_day = hijri_manual_day_spin->value();
    // The date typed in is today's Hijri date from now on.
    if (display.mode == QStringLiteral("manual")) {
        display.manual_anchor_gregorian = scheduler->now().date().toString(Qt::ISODate);
    }
    settings.hijri_adjustment_days = display.adjustment_days;
    _update_clock();
    _autosave();
}

void MainWindow::_reset_hijri_display() {
    HijriDisplayConfig& display = settings.hijri_display;
    display.mode = QStringLiteral("automatic");
    display.adjustment_days = 0;
    // The manual day, month and year stay in settings, but the empty anchor makes the next switch
    // to manual seed them again.
    display.manual_anchor_gregorian.clear();
    settings.hijri_adjustment_days = 0;
    _load_settings_controls();
    _update_clock();
    _autosave();
}

}  // namespace raravu_rarive
