// What a long playlist costs the GUI thread: loading 10,000 rows into the playlist page, the
// first paint and scrolling through them, and the once-a-second recomputation of their air
// times, both laid out from the current row and taken from a ready rundown. Builds the real
// window on the offscreen platform with a manual clock, no sound and no power programs.
//
// Each figure stands beside its floor, measured in the same run, and the CPU time beside the
// wall time, so a run on a busy machine can still be judged:
// - the load's floor fills a bare list widget with the same 10,000 texts;
// - the air times' floor computes and formats the same windows without touching a row.
// Targets: no step of the load, the first paint or the scroll over 50 ms; air times under 50 ms.
//
//   bench_playlist_rows [ROWS]

#include "raravu_rarive/core/clock.h"
#include "raravu_rarive/programme/airtime.h"
#include "raravu_rarive/settings/settings.h"
#include "raravu_rarive/time/broadcast_windows.h"
#include "raravu_rarive/window/main_window.h"
#include "bench_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

using namespace raravu_rarive;

namespace {

double cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Timing {
    double wall_ms = 0;
    double cpu_ms = 0;
};

Timing measure(const std::function<void()>& work) {
    QElapsedTimer timer;
    const double cpu_start = cpu_ms();
    timer.start();
    work();
    return {double(timer.nsecsElapsed()) / 1e6, cpu_ms() - cpu_start};
}

// The best of `runs` runs: the least the machine let the work cost.
Timing best_of(int runs, const std::function<void()>& work) {
    Timing best{1e300, 1e300};
    for (int run = 0; run < runs; ++run) {
        const Timing timing = measure(work);
        if (timing.wall_ms < best.wall_ms) best = timing;
    }
    return best;
}

void print(const char* what, const Timing& timing, const Timing& floor) {
    std::printf("%-44s %8.2f ms wall %8.2f ms CPU; floor %7.2f ms wall %7.2f ms CPU; ratio %.2f\n", what,
                timing.wall_ms, timing.cpu_ms, floor.wall_ms, floor.cpu_ms, timing.wall_ms / floor.wall_ms);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QTemporaryDir data;
    qputenv("APPDATA", data.path().toUtf8());
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10000;

    const DateTime start = DateTime::from_wall(QDate(2026, 3, 19), QTime(0, 0), QTimeZone::utc());
    ManualClock clock(start);
    auto store = std::make_unique<SettingsStore>(data.filePath(QStringLiteral("settings.json")), clock);
    AppSettings seeded = store->load();
    seeded.language = QStringLiteral("en");
    seeded.playlist.start_anchor = QStringLiteral("now");
    // Files that need not exist: the rows and the air times never open them.
    RundownManifest manifest;
    manifest.status = QStringLiteral("ready");
    std::int64_t offset_ms = 0;
    for (int i = 0; i < rows; ++i) {
        const QString path = QStringLiteral("/srv/library/reciter %1/track %2.mp3").arg(i % 40).arg(i, 5, 10, QLatin1Char('0'));
        const std::int64_t length = 60000 + (i * 7919 % 240000);
        seeded.playlist.files << path;
        seeded.playlist.durations_ms[path] = length;
        RundownItem item;
        item.path = path;
        item.kind = QStringLiteral("content");
        item.planned_start = start.add_us(offset_ms * 1000).iso();
        item.duration_ms = length;
        manifest.items.push_back(item);
        offset_ms += length;
    }
    seeded.playlist.current_index = rows / 2;
    seeded.playlist.position_ms = 30000;
    store->save(seeded);

    const WindowLayers layers = quiet_window_layers();
    MainWindow window(std::move(store), clock, layers);
    window.complete_start();
    window.clock_timer->stop();
    window.resize(1280, 800);
    window.show();
    window._show_page(1);
    app.processEvents();
    QListWidget* list = window.playlist_list;

    // Loading: the rebuild, then the first paint that lays the rows out.
    const Timing load = best_of(3, [&] { window._refresh_playlist(); });
    const Timing first_paint = measure([&] { list->viewport()->repaint(); app.processEvents(); });
    QListWidget bare;
    bare.resize(list->size());
    const Timing load_floor = best_of(3, [&] {
        bare.clear();
        for (int i = 0; i < rows; ++i) bare.addItem(list->item(i)->text());
    });

    // Scrolling from the top to the bottom in page steps, each repainted at once.
    QScrollBar* bar = list->verticalScrollBar();
    bar->setValue(0);
    app.processEvents();
    double worst_step = 0.0;
    int steps = 0;
    const Timing scroll = measure([&] {
        while (bar->value() < bar->maximum()) {
            const Timing step = measure([&] {
                bar->setValue(bar->value() + bar->pageStep());
                list->viewport()->repaint();
            });
            worst_step = std::max(worst_step, step.wall_ms);
            ++steps;
        }
    });

    // Air times, laid out around the current row: the clock moves while the player is paused,
    // so every text changes at each call.
    const Timing laid_out = best_of(5, [&] {
        clock.advance_seconds(1);
        window._update_playlist_airtimes(local_now(clock));
    });
    const PlaylistState& playlist = window.settings.playlist;
    const Timing laid_out_floor = best_of(5, [&] {
        clock.advance_seconds(1);
        for (const AirtimeWindow& row : playlist_airtime_windows(playlist.files, playlist.durations_ms,
                                                                window.settings.daily_broadcast.active_manifest,
                                                                playlist.current_index, playlist.position_ms,
                                                                local_now(clock))) {
            volatile int size = format_airtime(row).size();
            (void)size;
        }
    });
    // From a ready rundown of the same files: the texts hold, so no row is written.
    window.settings.daily_broadcast.active_manifest = manifest;
    window._update_playlist_airtimes(local_now(clock));
    const Timing planned = best_of(5, [&] {
        clock.advance_seconds(1);
        window._update_playlist_airtimes(local_now(clock));
    });
    const Timing planned_floor = best_of(5, [&] {
        for (const AirtimeWindow& row : playlist_airtime_windows(playlist.files, playlist.durations_ms, manifest,
                                                                playlist.current_index, playlist.position_ms,
                                                                local_now(clock))) {
            volatile int size = format_airtime(row).size();
            (void)size;
        }
    });

    std::printf("playlist of %d rows\n", rows);
    print("load (rebuild of every row)", load, load_floor);
    std::printf("%-44s %8.2f ms wall %8.2f ms CPU\n", "first paint after the load", first_paint.wall_ms,
                first_paint.cpu_ms);
    std::printf("%-44s %8.2f ms wall %8.2f ms CPU; %d page steps, worst step %.2f ms\n", "scroll top to bottom",
                scroll.wall_ms, scroll.cpu_ms, steps, worst_step);
    print("air times laid out from the current row", laid_out, laid_out_floor);
    print("air times from a ready rundown", planned, planned_floor);
    const double worst_gui = std::max({load.wall_ms, first_paint.wall_ms, worst_step});
    const bool passed = worst_gui < 50.0 && laid_out.wall_ms < 50.0 && planned.wall_ms < 50.0;
    std::printf("target: load, first paint and each scroll step under 50 ms (worst %.2f ms); "
                "air times under 50 ms: %s\n",
                worst_gui, passed ? "met" : "NOT MET");
    window.close();
    return passed ? 0 : 1;
}
