// What one studio tick costs. It runs four times a second for weeks, so it must stay small:
// target under 0.5 ms per tick with 50 weekly on-air windows and 200 scheduled clips (each one
// a planned event of the coming hours beside the Adhan events). Builds the real window on the
// offscreen platform with a manual clock that moves 250 ms per tick, an in-process sound
// system and no power programs, and prints the mean, median and 99th percentile per tick.
//
// Usage: bench_studio_tick [--ticks N]   (default 20000, about 83 minutes of ticks)

#include "raravu_rarive/core/clock.h"
#include "raravu_rarive/settings/settings.h"
#include "raravu_rarive/time/broadcast_windows.h"
#include "raravu_rarive/window/main_window.h"
#include "bench_window.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace raravu_rarive;

namespace {

constexpr int WINDOWS = 50;
constexpr int CLIPS = 200;

void fill(AppSettings& s, const DateTime& start, const QString& folder) {
    s.language = QStringLiteral("en");
    s.daily_broadcast.weekly_enabled = true;
    Json windows = Json::array();
    for (int i = 0; i < WINDOWS; ++i) {
        const int day = i % 7;
        const int hour = (i / 7) * 3;
        windows.push_back(Json{{"day", day},
                             {"start", QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0')).toStdString()},
                             {"end", QStringLiteral("%1:30").arg(hour + 2, 2, 10, QLatin1Char('0')).toStdString()}});
    }
    s.daily_broadcast.weekly_slots = windows;
    for (int i = 0; i < CLIPS; ++i) {
        ScheduledClip clip;
        clip.id = QStringLiteral("clip-%1").arg(i);
        clip.time = hh_mm(start.add_minutes(7 * i));
        clip.file = folder + QStringLiteral("/clip-%1.mp3").arg(i);
        s.scheduled_clips.push_back(clip);
    }
    s.computer_control = Json{{"sleep_rows", Json::array({Json{{"day", 6}, {"time", "23:59"}}})}};
}

std::vector<ProtectedEvent> planned_events(const AppSettings& s, const DateTime& start) {
    std::vector<ProtectedEvent> events;
    for (int i = 0; i < CLIPS; ++i) {
        ProtectedEvent event;
        event.id = s.scheduled_clips[std::size_t(i)].id;
        event.kind = QStringLiteral("scheduled");
        event.event_time = start.add_minutes(7 * i + 1).iso();
        event.protected_start = event.event_time;
        event.main_path = s.scheduled_clips[std::size_t(i)].file;
        events.push_back(event);
    }
    for (int i = 0; i < 6; ++i) {
        ProtectedEvent adhan;
        adhan.id = QStringLiteral("adhan-%1").arg(i);
        adhan.kind = QStringLiteral("adhan");
        adhan.event_time = start.add_minutes(240 * i + 3).iso();
        adhan.protected_start = adhan.event_time;
        adhan.main_path = QStringLiteral("/nonexistent/adhan.mp3");
        events.push_back(adhan);
    }
    return events;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QTemporaryDir data;
    qputenv("APPDATA", data.path().toUtf8());
    QApplication app(argc, argv);
    int ticks = 20000;
    const QStringList arguments = app.arguments();
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--ticks")) ticks = std::max(1, arguments[i + 1].toInt());
    }

    // Monday 09:00 UTC: inside the first windows of the week.
    const DateTime start = DateTime::from_wall(QDate(2026, 3, 9), QTime(9, 0), QTimeZone::utc());
    ManualClock clock(start);
    auto store = std::make_unique<SettingsStore>(data.filePath(QStringLiteral("settings.json")), clock);
    AppSettings seeded = store->load();
    fill(seeded, start, data.path());
    store->save(seeded);

    const WindowLayers layers = quiet_window_layers();
    MainWindow window(std::move(store), clock, layers);
    window.complete_start();
    // Every page in place, as a few moments after the start.
    window._attach_all_pages();
    window.studio_timer->stop();
    window._runtime_events = planned_events(window.settings, start);
    window._next_sleep = next_power_time(window.settings.computer_control["sleep_rows"], local_now(clock));

    std::vector<double> costs;
    costs.reserve(std::size_t(ticks));
    for (int i = 0; i < ticks; ++i) {
        clock.advance_us(250'000);
        const auto before = std::chrono::steady_clock::now();
        window._studio_tick();
        costs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
        if (i % 64 == 0) app.processEvents();
    }
    double total = 0.0;
    for (double cost : costs) total += cost;
    std::sort(costs.begin(), costs.end());
    std::printf("studio tick, %d weekly windows, %d scheduled clips, %d ticks\n", WINDOWS, CLIPS, ticks);
    std::printf("mean %.4f ms  median %.4f ms  p99 %.4f ms  max %.4f ms  (target < 0.5 ms)\n", total / ticks,
                costs[costs.size() / 2], costs[costs.size() * 99 / 100], costs.back());
    window.close();
    return 0;
}
