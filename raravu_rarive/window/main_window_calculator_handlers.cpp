/*
 * Works out the time between two of today's prayers, gathers what the timetable print dialog
 * needs, and shows or clears the prayer times entered by hand. Today's date and times come from
 * the scheduler, not from the computer's clock directly. Manual times live both in the settings
 * and in the scheduler, so clearing them has to reach both before the rundown is planned again.
 */
#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/time/hijri.h"
#include "raravu_rarive/time/scheduler.h"
#include "raravu_rarive/window/print_dialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>

#include <algorithm>

namespace raravu_rarive {

namespace {

// How long the message about restored times stays, in milliseconds.
constexpr int MANUAL_TIMES_CLEARED_MS = 5000;

}  // namespace

// ---- Time between two of today's prayers ----------------------------------------------------

void MainWindow::_calculate_difference() {
    // With no times for today, nothing chosen or a prayer missing from the map, the method returns
    // and the last result stays on show.
    if (!scheduler->today) return;
    const QString first = from_combo->currentData().toString();
    const QString second = to_combo->currentData().toString();
    if (first.isEmpty() || second.isEmpty()) return;
    const std::map<QString, DateTime>& times = scheduler->today->times;
    const auto start = times.find(first);
    const auto end = times.find(second);
    if (start == times.end() || end == times.end()) return;
    // Between the two clock readings of the city's day: a clock change between them counts
    // nothing. An earlier second prayer is today's time moved to the next day.
    std::int64_t span_us = end->second.wall_us() - start->second.wall_us();
    // From 19:30 to 04:10 the span is -15:20, and a day added makes it 8:40. The same prayer
    // chosen twice stays at 0 and does not become 24 hours.
    if (span_us < 0) span_us += US_PER_DAY;
    // Seconds are dropped, not rounded: 8:40:50 gives 520 minutes, which splits into 8 hours and
    // 40 minutes.
    const std::int64_t total = DateTime::floor_div(span_us, US_PER_MINUTE);
    difference_result->setText(t(QStringLiteral("hours_minutes"), {{QStringLiteral("hours"), QString::number(total / 60)},
                                                                   {QStringLiteral("minutes"), QString::number(total % 60)}}));
}

// ---- The month timetable -------------------------------------------------------------------

void MainWindow::_show_prayer_print_dialog() {
    // One reading of today feeds both calendars, so the Gregorian and Hijri months handed over
    // belong to the same day.
    const QDate today = scheduler->now().date();
    const HijriDate hijri = _effective_hijri_date(today);
    PrintDialogInputs inputs;
    inputs.language = language();
    for (const QString& key : PRAYER_KEYS) inputs.prayer_names.append(t(key));
    inputs.city = _location_text();
    inputs.source = t(QStringLiteral("monthly_calculated_times_source"));
    inputs.gregorian_year = today.year();
    inputs.gregorian_month = today.month();
    inputs.hijri_year = hijri.year;
    inputs.hijri_month = hijri.month;
    // Rows are built when the dialog asks for a mode and month. The lambda holds a bare pointer to
    // the window, so it must not be called once the window is gone.
    inputs.month_builder = [this](const QString& mode, int year, int month) {
        return _build_print_month_rows(mode, year, month);
    };
    inputs.hijri_month_names = language() == QStringLiteral("ar") ? MONTHS_AR : MONTHS_EN;
    _open_print_dialog(inputs);
}

// ---- Manual times of today ------------------------------------------------------------------

void MainWindow::_load_manual_times_controls() {
    const ManualPrayerSchedule& schedule = settings.manual_prayer_schedule;
    manual_city_input->setText(schedule.city_name);
    // Without stored times the field is left empty rather than filled with bare prayer names.
    if (schedule.times.empty()) {
        manual_times_input->clear();
    } else {
        QStringList lines;
        // Lines follow PRAYER_KEYS, not the stored order, and a prayer without a stored time still
        // gets its line, with nothing after the colon.
        for (const QString& key : PRAYER_KEYS) {
            const auto found = std::find_if(schedule.times.begin(), schedule.times.end(),
                                            [&key](const auto& entry) { return entry.first == key; });
            lines.append(t(key) + QStringLiteral(": ") + (found == schedule.times.end() ? QString() : found->second));
        }
        manual_times_input->setPlainText(lines.join(QLatin1Char('\n')));
    }
    _update_manual_times_status();
}

// The day is compared as text, so a stored day counts as today only in the form yyyy-MM-dd.
void MainWindow::_update_manual_times_status() {
    const ManualPrayerSchedule& schedule = settings.manual_prayer_schedule;
    const QString today = scheduler->now().date().toString(Qt::ISODate);
    QString text;
    if (schedule.enabled && schedule.day == today) {
        QString city = schedule.city_name.trimmed();
        // A city name of blanks alone counts as none, and the configured location's name stands
        // in.
        if (city.isEmpty()) city = settings.location.display_name(language());
        text = t(QStringLiteral("manual_times_active"), {{QStringLiteral("city"), city}, {QStringLiteral("day"), schedule.day}});
    } else if (schedule.enabled) {
        text = t(QStringLiteral("manual_times_expired"), {{QStringLiteral("day"), schedule.day}});
    } else {
        text = t(QStringLiteral("calculated_times_active"));
    }
    manual_times_status->setText(text);
}

void MainWindow::_clear_manual_times() {
    const ManualPrayerSchedule cleared;
    settings.manual_prayer_schedule = cleared;
    // The scheduler is given the cleared schedule before the rundown is planned again, so that the
    // new plan does not start from the manual times.
    scheduler->set_manual_schedule(cleared);
    _replan_rundown_on_air();
    manual_city_input->clear();
    manual_times_input->clear();
    _autosave();
    apply_language();
    statusBar()->showMessage(t(QStringLiteral("calculated_times_restored")), MANUAL_TIMES_CLEARED_MS);
}

}  // namespace raravu_rarive
