// Time of a language switch of the fully built and shown main window, Arabic to English and
// back, against a target of 300 ms a switch. Each switch goes through the language list as
// the operator's does (store, save, the whole language pass) and ends when the events it
// posted (layouts, repaints) are processed. Prints wall and CPU time (all threads) of every
// direction: median and worst of the runs; then how long after the switch the timeline shows
// the day made for it, and the longest turn of the event loop meanwhile. Runs on the offscreen
// platform unless a display is named (QT_QPA_PLATFORM, DISPLAY); the settings are the defaults,
// in a fresh data folder, but for a playlist of N tracks with "--rows N", which
// "--unknown-lengths" leaves without their stored lengths (each then counts as a second: the
// most rows the day's timeline can be given).
//
// Usage: bench_language_switch [runs per direction, default 10] [--rows N [--unknown-lengths]]
#include "bench_playlist_document.h"

#include "raravu_rarive/window/main_window.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double process_cpu_ms() {
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return used.tv_sec * 1000.0 + used.tv_nsec / 1e6;
}

struct Sample {
    double wall_ms;
    double cpu_ms;
    double timeline_ms;       // from the switch until the timeline shows the day made for it
    double longest_after_ms;  // the longest turn of the event loop after the switch's own
};

Sample switch_to(raravu_rarive::MainWindow& window, const QString& code) {
    QElapsedTimer wall;
    const double cpu_start = process_cpu_ms();
    wall.start();
    window.language_combo->setCurrentIndex(window.language_combo->findData(code));
    QApplication::processEvents();
    Sample sample{wall.nsecsElapsed() / 1e6, process_cpu_ms() - cpu_start, 0.0, 0.0};
    // A long day is made over later turns, the switch's own turn having made its first slice.
    while (window._timeline_builder) {
        QElapsedTimer turn;
        turn.start();
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        sample.longest_after_ms = std::max(sample.longest_after_ms, turn.nsecsElapsed() / 1e6);
    }
    sample.timeline_ms = wall.nsecsElapsed() / 1e6;
    return sample;
}

void report(const char* direction, std::vector<Sample> samples) {
    auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    std::vector<double> wall;
    std::vector<double> cpu;
    std::vector<double> timeline;
    std::vector<double> after;
    for (const Sample& sample : samples) {
        wall.push_back(sample.wall_ms);
        cpu.push_back(sample.cpu_ms);
        timeline.push_back(sample.timeline_ms);
        after.push_back(sample.longest_after_ms);
    }
    std::printf("%-8s wall median %7.1f ms  worst %7.1f ms   CPU median %7.1f ms  worst %7.1f ms   (target < 300 ms)\n",
                direction, median(wall), *std::max_element(wall.begin(), wall.end()), median(cpu),
                *std::max_element(cpu.begin(), cpu.end()));
    std::printf("%-8s timeline shown after median %7.1f ms; longest turn after the switch's median %5.1f ms  worst "
                "%5.1f ms (target <= 50 ms)\n",
                "", median(timeline), median(after), *std::max_element(after.begin(), after.end()));
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 10;
    int rows = 0;
    bool lengths_known = true;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--rows" && i + 1 < argc) {
            rows = std::atoi(argv[++i]);
        } else if (argument == "--unknown-lengths") {
            lengths_known = false;
        } else {
            runs = std::max(1, std::atoi(argv[i]));
        }
    }
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir data;
    qputenv("APPDATA", data.path().toUtf8());
    if (rows > 0) {
        raravu_rarive::AppSettings settings = playlist_settings(rows);
        if (!lengths_known) settings.playlist.durations_ms.clear();
        raravu_rarive::SettingsStore().save(settings);
    }
    QApplication app(argc, argv);

    raravu_rarive::MainWindow window;
    window.complete_start();
    window.show();
    QApplication::processEvents();
    // Every page in place, as a few moments after the start: the switch reaches them all.
    window._attach_all_pages();
    // The first switch of each direction builds font and style caches; it is not counted.
    switch_to(window, QStringLiteral("en"));
    switch_to(window, QStringLiteral("ar"));

    std::vector<Sample> to_english;
    std::vector<Sample> to_arabic;
    for (int i = 0; i < runs; ++i) {
        to_english.push_back(switch_to(window, QStringLiteral("en")));
        to_arabic.push_back(switch_to(window, QStringLiteral("ar")));
    }
    std::printf("language switch of the built window, %d runs each way, %d playlist rows%s\n", runs, rows,
                rows > 0 && !lengths_known ? " without stored lengths" : "");
    report("ar -> en", to_english);
    report("en -> ar", to_arabic);
    return 0;
}
