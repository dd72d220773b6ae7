// What a long playlist costs the GUI thread: loading 10,000 rows into the playlist page, the
// first paint and scrolling through them, and the once-a-second recomputation of their air
// times, both laid out from the current row and taken from a ready rundown, and the change of
// row the daily programme makes at every seam (the window's handlers of the new track, the
// expected track moving on with it), the next day's rundown taking the air, the window resized
// with the page shown, the library's files gone while the page is open, and a list whose
// lengths are all unknown. Builds the real
// window on the offscreen platform with a manual clock, no sound and no power programs.
//
// Each figure stands beside its floor, measured in the same run, and the CPU time beside the
// wall time, so a run on a busy machine can still be judged:
// - the load's floor fills a bare list widget with the same 10,000 texts;
// - the air times' floor computes and formats the same windows without touching a row.
// The activation, the resizes, the files gone and the unknown lengths count as the longest
// single turn of the GUI thread: the handlers, then each pass of the event loop after them.
// Targets: no step of the load, the first paint or the scroll over 50 ms; air times under 50 ms;
// a change of row under 5 ms; no turn of the activation, a resize, the files gone or the
// unknown lengths over 50 ms; whatever the length of the list.
//
//   bench_playlist_rows [ROWS]

#include "raravu_rarive/core/clock.h"
#include "raravu_rarive/programme/airtime.h"
#include "raravu_rarive/programme/broadcast_manager.h"
#include "raravu_rarive/time/scheduler.h"
#include "raravu_rarive/settings/settings.h"
#include "raravu_rarive/time/broadcast_windows.h"
#include "raravu_rarive/window/main_window.h"
#include "bench_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QListWidget>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <thread>
#include <vector>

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

// The turns of the GUI thread that `work` starts: `work` itself, then each pass of the event
// loop after it, until the loop has stood idle for a while.
struct Turns {
    double longest_ms = 0;
    double sum_ms = 0;
    int count = 0;
};

Turns turns_of(QApplication& app, const std::function<void()>& work) {
    Turns turns;
    const auto note = [&turns](double ms) {
        turns.longest_ms = std::max(turns.longest_ms, ms);
        turns.sum_ms += ms;
        ++turns.count;
    };
    note(measure(work).wall_ms);
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 300) {
        const double pass = measure([&app] { app.processEvents(); }).wall_ms;
        if (pass >= 0.5) {
            note(pass);
            idle.restart();
        }
        QThread::usleep(500);
    }
    return turns;
}

void print_turns(const char* what, const Turns& turns, const QString& after = {}) {
    std::printf("%-44s %8.2f ms longest turn; %8.2f ms in %d turns%s\n", what, turns.longest_ms, turns.sum_ms,
                turns.count, qPrintable(after));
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
    // The player makes no sound here: kept in step with the plan, each change of row would start
    // the row again.
    seeded.daily_broadcast.auto_sync = false;
    // Empty files: the rows and the air times never open them, and the activation of a rundown
    // asks only that they exist. One file for every ten rows, as a day's programme repeats.
    RundownManifest manifest;
    manifest.status = QStringLiteral("ready");
    std::int64_t offset_ms = 0;
    std::vector<std::int64_t> starts_ms;
    for (int i = 0; i < rows; ++i) {
        const QString path = data.filePath(QStringLiteral("library/reciter %1/track %2.mp3")
                                               .arg(i % 40)
                                               .arg(i % (rows / 10 + 1), 5, 10, QLatin1Char('0')));
        if (!QFileInfo::exists(path)) {
            QDir().mkpath(QFileInfo(path).path());
            QFile(path).open(QIODevice::WriteOnly);
        }
        const std::int64_t length = 60000 + (i * 7919 % 240000);
        seeded.playlist.files << path;
        seeded.playlist.durations_ms[path] = length;
        RundownItem item;
        item.path = path;
        item.kind = QStringLiteral("content");
        item.planned_start = start.add_us(offset_ms * 1000).iso();
        item.duration_ms = length;
        manifest.items.push_back(item);
        starts_ms.push_back(offset_ms);
        offset_ms += length;
    }
    seeded.playlist.current_index = rows / 2;
    seeded.playlist.position_ms = 30000;
    store->save(seeded);

    const WindowLayers layers = quiet_window_layers();
    MainWindow window(std::move(store), clock, layers);
    window.complete_start();
    QObject::disconnect(window.scheduler.get(), &PrayerScheduler::ticked, &window, nullptr);
    window.resize(1280, 800);
    window.show();
    window._show_page(1);
    app.processEvents();
    QListView* list = window.playlist_list;

    // Loading: the rebuild, then the first paint that lays the rows out.
    const Timing load = best_of(3, [&] { window._refresh_playlist(); });
    const Timing first_paint = measure([&] { list->viewport()->repaint(); app.processEvents(); });
    QListWidget bare;
    bare.resize(list->size());
    const Timing load_floor = best_of(3, [&] {
        bare.clear();
        for (int i = 0; i < rows; ++i) bare.addItem(window.playlist_rows->index(i).data().toString());
    });

    // Scrolling from the top to the bottom, each step repainted at once: page steps over the
    // first rows, then jumps of a 200th of the list, the rows of every step new to the view.
    QScrollBar* bar = list->verticalScrollBar();
    bar->setValue(0);
    app.processEvents();
    double worst_step = 0.0;
    int steps = 0;
    const int jump = std::max(bar->pageStep(), (bar->maximum() - bar->minimum()) / 200);
    const Timing scroll = measure([&] {
        while (bar->value() < bar->maximum()) {
            const Timing step = measure([&] {
                bar->setValue(bar->value() + (steps < 50 ? bar->pageStep() : jump));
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

    // A change of row as the daily programme makes it: the player moves on to the next row as
    // the clock reaches that row's planned start. The slowest of ten, its handlers apart from the
    // paint that follows them.
    Timing change{};
    Timing change_paint{};
    for (int step = 1; step <= 10; ++step) {
        const int index = rows / 2 + step;
        window.settings.playlist.current_index = index;
        window.settings.playlist.position_ms = 0;
        clock.set(start.add_us((starts_ms[std::size_t(index)] + 200) * 1000));
        const Timing handlers = measure([&] { window._track_changed(index, playlist.files[index]); });
        const Timing paint = measure([&] { app.processEvents(); });
        if (handlers.wall_ms > change.wall_ms) change = handlers;
        if (paint.wall_ms > change_paint.wall_ms) change_paint = paint;
    }

    // The next day's rundown of the same rows taking the air as the day on the air ends, the
    // player between two rows: its handlers, and the paint of the new rows that follows.
    RundownManifest next_day = manifest;
    for (std::size_t i = 0; i < next_day.items.size(); ++i)
        next_day.items[i].planned_start = start.add_us((offset_ms + starts_ms[i]) * 1000).iso();
    // The clip that the start-up found on the air at midnight would hold the rundown back; its
    // end is a boundary where a waiting rundown takes the air, so it ends before one waits.
    window.scheduled_coordinator->stop();
    app.processEvents();
    window.broadcast_manager->stage(std::move(next_day));
    // Its files as the generation worker looks at them, on a thread of its own, once the
    // library's folders have stood unchanged as long as a look asks of them.
    QThread::sleep(3);
    std::thread worker([&] {
        QStringList paths;
        for (const RundownItem& item : std::as_const(window.settings.daily_broadcast.standby_manifest.items))
            paths << item.path;
        window._standby_file_looks = FileLooks::taken(paths);
    });
    worker.join();
    window.settings.daily_broadcast.auto_start = false;
    clock.set(start.add_us(offset_ms * 1000 - 500'000));
    const Turns activation = turns_of(app, [&] { window._try_activate_standby(); });
    const bool activated = window.settings.daily_broadcast.standby_manifest.items.empty();
    const int rows_after = window.playlist_rows->rowCount();

    // The window resized a few times with the page shown, each size painted before the next.
    Turns resize;
    for (const QSize size : {QSize(1100, 700), QSize(1500, 950), QSize(1000, 650), QSize(1280, 800)}) {
        const Turns one = turns_of(app, [&] {
            window.resize(size);
            list->viewport()->repaint();
        });
        resize.longest_ms = std::max(resize.longest_ms, one.longest_ms);
        resize.sum_ms += one.sum_ms;
        resize.count += one.count;
    }
    // The window dragged to a new size, a step a frame as a window manager hands them on, each
    // painted at once, then back at its size and left to settle.
    Turns drag;
    const auto dragged = [&drag](const Turns& turns) {
        drag.longest_ms = std::max(drag.longest_ms, turns.longest_ms);
        drag.sum_ms += turns.sum_ms;
        drag.count += turns.count;
    };
    for (int step = 1; step <= 24; ++step) {
        const double ms = measure([&] {
                              window.resize(1280 - 12 * step, 800 - 6 * step);
                              list->viewport()->repaint();
                          }).wall_ms;
        dragged({ms, ms, 1});
        QElapsedTimer frame;
        frame.start();
        while (frame.elapsed() < 16) {
            const double pass = measure([&app] { app.processEvents(); }).wall_ms;
            if (pass >= 0.5) dragged({pass, pass, 1});
            QThread::usleep(500);
        }
    }
    dragged(turns_of(app, [&] {
        window.resize(1280, 800);
        list->viewport()->repaint();
    }));

    // Lengths all unknown (a list whose lengths were lost): the rows built again and painted.
    const std::map<QString, std::int64_t> lengths = std::exchange(window.settings.playlist.durations_ms, {});
    const Turns unknown = turns_of(app, [&] { window._refresh_playlist(); });
    window.settings.playlist.durations_ms = lengths;

    // The library taken away while the page is open (a share that dropped out): a second of the
    // window's own work, kept in step with the rundown, then the player told to move on to the
    // next row, whose file is gone.
    QDir(data.filePath(QStringLiteral("library"))).removeRecursively();
    window.settings.daily_broadcast.auto_sync = true;
    const Turns gone = turns_of(app, [&] {
        clock.advance_seconds(1);
        window._update_clock();
        window.playlist_controller->next();
    });
    std::printf("playlist of %d rows\n", rows);
    print("load (rebuild of every row)", load, load_floor);
    std::printf("%-44s %8.2f ms wall %8.2f ms CPU\n", "first paint after the load", first_paint.wall_ms,
                first_paint.cpu_ms);
    std::printf("%-44s %8.2f ms wall %8.2f ms CPU; %d steps, worst step %.2f ms\n", "scroll top to bottom",
                scroll.wall_ms, scroll.cpu_ms, steps, worst_step);
    print("air times laid out from the current row", laid_out, laid_out_floor);
    print("air times from a ready rundown", planned, planned_floor);
    std::printf("%-44s %8.2f ms wall %8.2f ms CPU; the paint after it %.2f ms wall (the slowest of ten)\n",
                "change of row, its handlers", change.wall_ms, change.cpu_ms, change_paint.wall_ms);
    print_turns("activation of the next day's rundown", activation,
                QStringLiteral("; %1 rows after it%2").arg(rows_after).arg(activated ? "" : " (NOT ACTIVATED)"));
    print_turns("window resized four times, page shown", resize);
    print_turns("window dragged through 25 sizes, page shown", drag);
    print_turns("rows built with every length unknown", unknown);
    print_turns("library gone, a second and a next row", gone);
    const double worst_gui = std::max({load.wall_ms, first_paint.wall_ms, worst_step});
    const double worst_turn =
        std::max({activation.longest_ms, resize.longest_ms, unknown.longest_ms, gone.longest_ms});
    const bool passed = worst_gui < 50.0 && laid_out.wall_ms < 50.0 && planned.wall_ms < 50.0 &&
                        change.wall_ms < 5.0 && activated && worst_turn < 50.0;
    std::printf("target: load, first paint and each scroll step under 50 ms (worst %.2f ms); "
                "air times under 50 ms; a change of row's handlers under 5 ms; no turn of the activation, "
                "a resize, the files gone or the unknown lengths over 50 ms (worst %.2f ms): %s\n",
                worst_gui, worst_turn, passed ? "met" : "NOT MET");
    window.close();
    return passed ? 0 : 1;
}
