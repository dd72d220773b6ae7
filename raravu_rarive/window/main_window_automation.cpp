/*
 * Moves the before and after Adhan command rules between their widgets and the settings, and shows
 * the timed power action and the hourly chime as the settings hold them. The loaders copy settings
 * into widgets, and the status line is worked out from the stored target and the present time.
 * Saving goes the other way for the two Adhan rules alone: it reads the widgets, asks about risky
 * choices, replaces the stored map and then writes the store. Loading the power controls ends with
 * two explicit refreshes, since the widgets' signals are blocked while they are filled.
 */
#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/computer/command_engine.h"
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/time/broadcast_windows.h"
#include "raravu_rarive/window/studio_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTimeEdit>

namespace raravu_rarive {

namespace {

// The after-Adhan actions that can take the computer off the air.
const QStringList CONFIRMED_AFTER_ACTIONS{QStringLiteral("shutdown"), QStringLiteral("restart"), QStringLiteral("hibernate")};

// How long the status bar keeps the message of a successful save, in milliseconds.
constexpr int SAVED_MS = 4000;

// A stored target: ISO 8601 with an optional time (a date alone is midnight) and an optional
// offset (none is read as the computer's local time now).
std::optional<DateTime> read_target(const QString& text) {
    // A time without an offset comes back naive; _update_power_status gives it the offset in force
    // now.
    if (auto instant = DateTime::parse_iso(text)) return instant;
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (day.isValid()) return DateTime::naive(day, QTime(0, 0));
    return std::nullopt;
}

// A rule of the stored map, read leniently: the store passes hand edits through unchecked.
CommandRule stored_rule(const Json& automation, const char* key) {
    // A map that is no object and a map without the key both hand from_dict an empty Json, so one
    // place decides what a missing rule looks like.
    return CommandRule::from_dict(automation.is_object() ? automation.value(key, Json()) : Json());
}

// Takes the action from the item's data, not its caption, so the stored rule does not depend on
// the language of the window.
Json rule_map(const QComboBox* action, int delay_seconds, const QLineEdit* command) {
    CommandRule rule;
    rule.action = action->currentData().toString();
    rule.delay_seconds = delay_seconds;
    rule.command = command->text().trimmed();
    return rule.to_dict();
}

}  // namespace

// Only the after rule has a delay widget. A delay stored with the before rule is therefore not
// shown, and the next save writes it as 0.
void MainWindow::_load_automation_controls() {
    // None of these widgets has a change handler, so nothing is blocked.
    const CommandRule before = stored_rule(settings.automation, "before");
    const CommandRule after = stored_rule(settings.automation, "after");
    select_by_data(before_action_combo, before.action);
    before_command_input->setText(before.command);
    select_by_data(after_action_combo, after.action);
    after_command_input->setText(after.command);
    after_delay_spin->setValue(after.delay_seconds);
}

void MainWindow::_load_power_controls() {
    const PowerAutomationConfig& config = settings.power_automation;
    const HourlyChimeConfig& chime = settings.hourly_chime;
    {
        // Filling the widgets must not pass for an edit by the user, which could act on
        // half-loaded values. The blockers let go at the closing brace.
        const QSignalBlocker action(power_action_combo);
        const QSignalBlocker mode(power_schedule_mode_combo);
        const QSignalBlocker time(power_fixed_time_edit);
        const QSignalBlocker hours(power_countdown_hours_spin);
        const QSignalBlocker minutes(power_countdown_minutes_spin);
        const QSignalBlocker enabled(hourly_chime_enabled_check);
        const QSignalBlocker volume(hourly_chime_volume_slider);
        select_by_data(power_action_combo, config.action);
        select_by_data(power_schedule_mode_combo, config.schedule_mode);
        const QTime fixed = QTime::fromString(config.fixed_time, QStringLiteral("HH:mm"));
        // Stored text that is not HH:mm shows as 23:00; the settings themselves are not changed
        // here.
        power_fixed_time_edit->setTime(fixed.isValid() ? fixed : QTime(23, 0));
        power_countdown_hours_spin->setValue(config.countdown_hours);
        power_countdown_minutes_spin->setValue(config.countdown_minutes);
        hourly_chime_enabled_check->setChecked(chime.enabled);
        hourly_chime_volume_slider->setValue(chime.volume);
        // Written by hand, as the blocked slider tells nobody about its new value.
        hourly_chime_volume_value->setText(QString::number(chime.volume) + QLatin1Char('%'));
    }
    // The mode combo was filled in silence, so the rows that belong to its mode have to be shown
    // or hidden here.
    _power_schedule_mode_changed();
    _update_power_status();
}

// Shows either the fixed time or the countdown fields. Data other than "clock", also that of a
// combo with nothing selected, brings up the countdown.
void MainWindow::_power_schedule_mode_changed() {
    const bool clock_mode = power_schedule_mode_combo->currentData().toString() == QStringLiteral("clock");
    power_fixed_time_label->setVisible(clock_mode);
    power_fixed_time_edit->setVisible(clock_mode);
    for (QWidget* widget : std::initializer_list<QWidget*>{power_countdown_label, power_countdown_hours_spin,
                                                           power_countdown_hours_caption, power_countdown_minutes_spin,
                                                           power_countdown_minutes_caption}) {
        widget->setVisible(!clock_mode);
    }
}

// Works from the settings, not from the widgets, so an edit shows only once it is stored. The
// remaining time is a snapshot and moves on only when this is called again.
void MainWindow::_update_power_status() {
    const PowerAutomationConfig& config = settings.power_automation;
    QString state = QStringLiteral("none");
    QString text = t(QStringLiteral("power_status_none"));
    // An unreadable target only shows "none" here; the power tick clears it.
    const std::optional<DateTime> target =
        config.enabled && !config.target_iso.isEmpty() ? read_target(config.target_iso) : std::nullopt;
    if (target) {
        const DateTime now = local_now(clock);
        // Both sides must be instants before they are subtracted. A naive 23:00 with the computer
        // at +03:00 becomes 20:00 UTC; at 19:58:30.5 UTC that leaves 89.5 s, shown as 89.
        const std::int64_t target_us =
            target->is_naive() ? target->wall_us() - std::int64_t(now.offset_seconds()) * US_PER_SECOND : target->instant_us();
        // Whole seconds, the fraction dropped; none once the target has passed.
        const std::int64_t remaining = std::max<std::int64_t>(0, (target_us - now.instant_us()) / US_PER_SECOND);
        state = QStringLiteral("scheduled");
        // The clock time as stored, in the offset it carries.
        const QString time = target->date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
                             target->time().toString(QStringLiteral("HH:mm"));
        // The stored action completes the text key, and format_span takes milliseconds, hence the
        // factor of 1000.
        text = t(QStringLiteral("power_status_scheduled"),
                 {{QStringLiteral("action"), t(QStringLiteral("power_action_") + config.action)},
                  {QStringLiteral("time"), time},
                  {QStringLiteral("remaining"), format_span(remaining * 1000)}});
    }
    power_status_label->setProperty("powerState", state);
    power_status_label->setText(text);
    // Qt does not match a style sheet's property selectors again when a dynamic property changes;
    // without this pair the label would keep the look of its former state.
    power_status_label->style()->unpolish(power_status_label);
    power_status_label->style()->polish(power_status_label);
}

// The question comes before anything is stored: a refusal leaves the settings as they were, while
// the combo goes on showing the refused choice. It is asked at each save with such an action, even
// an unchanged one.
void MainWindow::_save_automation() {
    const QString action = after_action_combo->currentData().toString();
    if (CONFIRMED_AFTER_ACTIONS.contains(action)) {
        const QString question = language() == QStringLiteral("ar")
                                     ? QStringLiteral("هل تريد فعلاً ربط أمر طاقة ويندوز بانتهاء الأذان؟")
                                     : QStringLiteral("Do you really want to run a Windows power action after Adhan?");
        if (!dialogs->ask(this, t(QStringLiteral("confirm")), question)) return;
    }
    // The whole map is replaced, so keys other than these two do not survive a save. The before
    // rule has no delay and gets 0.
    settings.automation = Json{{"before", rule_map(before_action_combo, 0, before_command_input)},
                               {"after", rule_map(after_action_combo, after_delay_spin->value(), after_command_input)}};
    // The rules are in the settings already; a failed write shows the system's message, and
    // the next save that succeeds writes them.
    try {
        store->save(settings);
    } catch (const OSError& error) {
        _show_error(error.message());
        return;
    }
    statusBar()->showMessage(t(QStringLiteral("saved")), SAVED_MS);
}

}  // namespace raravu_rarive
