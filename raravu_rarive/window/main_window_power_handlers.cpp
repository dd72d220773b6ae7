/*
 * Keeps one pending power action in settings.power_automation and carries it out when its time
 * comes. Scheduling works out a target from the form, asks for confirmation, registers or removes
 * a wake task with the power controller, and only then stores the schedule. The tick compares the
 * clock with the stored target and clears the schedule before it acts. A wake is different: its
 * task is registered at scheduling time, so the tick merely retires the record. The chime handlers
 * at the end copy each form change to the settings and to the running chime.
 */
#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/computer/system_automation.h"
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/time/broadcast_windows.h"
#include "raravu_rarive/window/studio_widgets.h"

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTimeEdit>

namespace raravu_rarive {

namespace {

constexpr int POWER_MESSAGE_MS = 5000;
constexpr int POWER_MISSED_MS = 8000;
// The limit is inclusive: with a target of 22:00:00, a tick at 22:10:00 still runs the action,
// while one at 22:10:01 reports it as missed.
constexpr std::int64_t LATEST_RUN_US = 600 * US_PER_SECOND;

const QString WAKE = QStringLiteral("wake");

// A combo without a current item gives an invalid variant, whose text is empty, so the fallback
// covers that case as well as empty data.
QString combo_value(const QComboBox* combo, const QString& fallback) {
    const QString value = combo->currentData().toString();
    return value.isEmpty() ? fallback : value;
}

// Runs one call to the computer's power layer; its failure text, or nothing.
template <typename Call>
std::optional<QString> power_failure(Call call) {
    try {
        call();
    } catch (const OSError& error) {
        return error.message();
    } catch (const ChildProcessError& error) {
        return error.message();
    } catch (const ValueError& error) {
        return error.message();
    }
    // Callers read nullopt as success. Exceptions other than the three types above pass through to
    // the caller.
    return std::nullopt;
}

}  // namespace

// ---- Power schedule ------------------------------------------------------------------------

std::optional<DateTime> MainWindow::_selected_power_target(const DateTime& now) const {
    if (combo_value(power_schedule_mode_combo, QStringLiteral("clock")) == QStringLiteral("countdown")) {
        const int minutes = power_countdown_hours_spin->value() * 60 + power_countdown_minutes_spin->value();
        // 1 hour and 30 minutes make 90; zero hours and zero minutes give no target, which the
        // caller turns into a message.
        if (minutes < 1) return std::nullopt;
        return now.add_minutes(minutes);
    }
    const QTime clock_time(power_fixed_time_edit->time().hour(), power_fixed_time_edit->time().minute());
    const DateTime today = DateTime::from_wall(now.date(), clock_time, now.zone(), 0);
    // The comparison is strict: at exactly 14:00:00 a chosen 14:00 means tomorrow, while 14:01 is
    // still today. Tomorrow is rebuilt from date and wall time instead of adding 24 hours, so the
    // clock reading stays as chosen when the zone's offset changes overnight.
    return today > now ? today : DateTime::from_wall(now.date().addDays(1), clock_time, now.zone(), 0);
}

void MainWindow::_schedule_power_action() {
    // Read once, before the dialog opens, so the time spent answering does not push a countdown
    // target back.
    const DateTime now = local_now(clock);
    const std::optional<DateTime> target = _selected_power_target(now);
    const QString title = t(QStringLiteral("power_scheduler"));
    if (!target) {
        dialogs->information(this, title, t(QStringLiteral("power_countdown_required")));
        return;
    }
    const QString action = combo_value(power_action_combo, QStringLiteral("sleep"));
    const QString question = t(QStringLiteral("power_schedule_confirm"),
                               {{QStringLiteral("action"), t(QStringLiteral("power_action_") + action)},
                                {QStringLiteral("time"), target->date().toString(QStringLiteral("yyyy-MM-dd")) +
                                                             QLatin1Char(' ') + hh_mm(*target)}});
    if (!dialogs->ask(this, title, question)) return;

    PowerAutomationConfig& config = settings.power_automation;
    // The wake task has one fixed name: a new wake replaces it, any other action must remove
    // it, or the computer would still wake at the old time.
    const bool old_wake_pending = config.enabled && !config.target_iso.isEmpty() && config.action == WAKE;
    const std::optional<QString> failure =
        action == WAKE ? power_failure([&] { power_controller->schedule_wake(*target); })
        : old_wake_pending ? power_failure([&] { power_controller->cancel_wake(); })
                           : std::nullopt;
    // Nothing in config has changed yet, so after a failure the earlier schedule stays stored.
    if (failure) {
        _show_error(*failure);
        return;
    }
    config.action = action;
    config.schedule_mode = combo_value(power_schedule_mode_combo, QStringLiteral("clock"));
    config.fixed_time = power_fixed_time_edit->time().toString(QStringLiteral("HH:mm"));
    config.countdown_hours = power_countdown_hours_spin->value();
    config.countdown_minutes = power_countdown_minutes_spin->value();
    // The tick works from this fixed moment, not from the mode, time and countdown fields above,
    // so a countdown does not start over from them.
    config.target_iso = target->iso();
    config.enabled = true;
    _autosave();
    _update_power_status();
    statusBar()->showMessage(t(QStringLiteral("power_schedule_saved")), POWER_MESSAGE_MS);
}

void MainWindow::_cancel_power_action() {
    // Each call on its own: a shutdown that cannot be aborted must not keep the wake task, and
    // a wake task that stays registered would wake the computer unasked, so its failure shows.
    (void)power_failure([&] { power_controller->cancel_shutdown(); });
    if (const std::optional<QString> failure = power_failure([&] { power_controller->cancel_wake(); })) {
        _show_error(*failure);
    }
    settings.power_automation.enabled = false;
    settings.power_automation.target_iso.clear();
    _autosave();
    _update_power_status();
    statusBar()->showMessage(t(QStringLiteral("power_schedule_cancelled")), POWER_MESSAGE_MS);
}

void MainWindow::_power_automation_tick() {
    PowerAutomationConfig& config = settings.power_automation;
    if (!config.enabled || config.target_iso.isEmpty()) return;
    const std::optional<DateTime> stored = DateTime::parse_iso(config.target_iso);
    // Leaves config.action in place, because the tick still reads it after clearing.
    const auto clear = [&] {
        config.enabled = false;
        config.target_iso.clear();
        _autosave();
    };
    // Text that cannot be parsed is dropped, or every later tick would meet it again.
    if (!stored) {
        clear();
        _update_power_status();
        return;
    }
    const DateTime now = local_now(clock);
    // A stored time without an offset is taken as wall time in the current zone.
    const DateTime target =
        stored->is_naive() ? DateTime::from_wall_us(stored->wall_us(), now.zone()) : *stored;
    const std::int64_t elapsed_us = now.us_since(target);
    if (elapsed_us < 0) {
        if (now.second() % 10 == 0) _update_power_status();
        return;
    }
    // Cleared and saved first: a restart or a resume from sleep never repeats the action.
    clear();
    // The wake task was handed to the controller when it was scheduled, so nothing is left to
    // execute.
    if (config.action == WAKE) {
        _update_power_status();
        return;
    }
    if (elapsed_us > LATEST_RUN_US) {
        statusBar()->showMessage(t(QStringLiteral("power_schedule_missed")), POWER_MISSED_MS);
        _update_power_status();
        return;
    }
    power_status_label->setProperty("powerState", QStringLiteral("executing"));
    power_status_label->setText(t(QStringLiteral("power_status_executing")));
    // Changing a dynamic property does not make Qt evaluate style sheet selectors again; unpolish
    // and polish force it.
    power_status_label->style()->unpolish(power_status_label);
    power_status_label->style()->polish(power_status_label);
    // A failure is shown but not retried, since the schedule is already cleared.
    if (const std::optional<QString> failure = power_failure([&] { power_controller->execute(config.action); })) {
        _show_error(*failure);
    }
    _update_power_status();
}

// ---- Hourly chime --------------------------------------------------------------------------

void MainWindow::_hourly_chime_enabled_changed(bool enabled) {
    settings.hourly_chime.enabled = enabled;
    hourly_chime->set_enabled(enabled);
    _autosave();
}

void MainWindow::_hourly_chime_volume_changed(int volume) {
    settings.hourly_chime.volume = volume;
    hourly_chime->set_volume(volume);
    hourly_chime_volume_value->setText(QString::number(volume) + QStringLiteral("%"));
    _autosave();
}

}  // namespace raravu_rarive
