#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/time/manual_times.h"
#include "raravu_rarive/time/scheduler.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>

namespace raravu_rarive {

namespace {

constexpr int MANUAL_TIMES_STATUS_MS = 5000;

}  // namespace

void MainWindow::_apply_manual_times() {
    std::vector<std::pair<QString, QString>> times;
    try {
        times = parse_prayer_times(manual_times_input->toPlainText());
    } catch (const ValueError&) {
        _show_error(t(QStringLiteral("invalid_prayer_times")));
        return;
    }
    // "HH:MM" texts of equal width: text order is clock order, and all six lie in one day.
    for (std::size_t i = 1; i < times.size(); ++i) {
        if (times[i - 1].second >= times[i].second) {
            _show_error(t(QStringLiteral("prayer_times_order_error")));
            return;
        }
    }
    ManualPrayerSchedule schedule;
    schedule.enabled = true;
    // The city's date, not the computer's.
    schedule.day = scheduler->now().date().toString(Qt::ISODate);
    schedule.city_name = manual_city_input->text().trimmed();
    schedule.times = times;
    settings.manual_prayer_schedule = schedule;
    scheduler->set_manual_schedule(schedule);
    _replan_rundown_on_air();
    _autosave();
    apply_language();
    statusBar()->showMessage(t(QStringLiteral("manual_times_saved")), MANUAL_TIMES_STATUS_MS);
}

void MainWindow::_replan_rundown_on_air() {
    // The run-time events have been planned again; the rundown on the air still keeps its
    // windows where the old times or lengths put them, and would play content into the Adhan
    // and nothing where no Adhan comes.
    const DailyBroadcastConfig& daily = settings.daily_broadcast;
    if (daily.enabled && daily.active_manifest.status == QLatin1String("ready")) _regenerate_daily_playlist();
}

QString MainWindow::_manual_times_text(const ManualPrayerSchedule& schedule) const {
    QStringList lines;
    for (const QString& key : PRAYER_KEYS) {
        const auto found = std::find_if(schedule.times.begin(), schedule.times.end(),
                                        [&key](const auto& entry) { return entry.first == key; });
        lines.append(t(key) + QStringLiteral(": ") + (found == schedule.times.end() ? QString() : found->second));
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace raravu_rarive
