/*
 * Handles the operator's city choices: the pickers cascade from country to region to city, and the
 * two longer handlers change the settings. Using a city replaces the active location, while adding
 * a custom one only extends the stored list, so a new city must still be picked before it becomes
 * the location. Both show an error and return early on refused input.
 */
#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/time/prayer_calculator.h"
#include "raravu_rarive/time/scheduler.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QTimeZone>

namespace raravu_rarive {

// ---- City choice and custom cities ---------------------------------------------------------

void MainWindow::_country_choice_changed(int) { _populate_regions(); }

void MainWindow::_region_choice_changed(int) { _populate_cities(); }

void MainWindow::_use_selected_city() {
    // Empty when the current row stands for no location; the press then does nothing.
    const std::optional<Location> chosen = _city_row_location(city_choice_combo->currentData());
    if (!chosen) return;
    // A city the calculator refuses (a hand-edited custom city beyond the poles, say) is
    // refused before anything changes, so the stored location always computes.
    try {
        (void)PrayerCalculator(*chosen, settings.calculation);
    } catch (const ValueError& error) {
        _show_error(error.message());
        return;
    }
    settings.location = *chosen;
    if (!_save_and_recalculate()) return;
    apply_language();
}

void MainWindow::_add_custom_city() {
    const QString zone = timezone_input->currentText().trimmed();
    // The match is exact, case included: " Europe/Paris " passes once trimmed, "europe/paris" is
    // refused.
    if (!QTimeZone::availableTimeZoneIds().contains(zone.toUtf8())) {
        _show_error(language() == QStringLiteral("en") ? QStringLiteral("Invalid time zone")
                                                       : QStringLiteral("المنطقة الزمنية غير صحيحة"));
        return;
    }
    const QString name_ar = city_ar_input->text().trimmed();
    const QString name_en = city_en_input->text().trimmed();
    const QString country_ar = country_ar_input->text().trimmed();
    const QString country_en = country_en_input->text().trimmed();
    // The fields are already trimmed, so one holding only spaces counts as missing.
    if (name_ar.isEmpty() || name_en.isEmpty() || country_ar.isEmpty() || country_en.isEmpty()) {
        _show_error(t(QStringLiteral("bilingual_city_required")));
        return;
    }
    // The calculator is not tried on these coordinates here; _use_selected_city does that when the
    // city is chosen.
    Location city{name_ar, name_en, country_ar, country_en, latitude_input->value(), longitude_input->value(), zone};
    city.elevation = elevation_input->value();
    city.custom = true;
    settings.custom_cities.push_back(city);
    try {
        store->save(settings);
    } catch (const OSError& error) {
        _show_error(error.message());
        return;
    }
    _refresh_cities();
}

}  // namespace raravu_rarive
