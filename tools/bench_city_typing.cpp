// What one keystroke in the city search of the cities page costs on the GUI thread: target
// under 50 ms for the worst key. Builds the real window on the offscreen platform with the
// shipped world city data, types ten queries (five Arabic, five English) letter by letter into
// the search field as key events, and times each key with the events it leaves behind. The
// first query is typed while the index is still being built after the first paint, where a
// key must not wait for the build. CPU time of the GUI thread is printed beside wall time, so
// that a figure taken on a busy machine can still be checked.
//
// Usage: bench_city_typing

#include "raravu_rarive/cities/world_cities.h"
#include "raravu_rarive/window/main_window.h"
#include "bench_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace raravu_rarive;

namespace {

double now_ms(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct KeyCost {
    double wall = 0.0;
    double cpu = 0.0;
};

// One key typed into the field, with whatever it posts handled too.
KeyCost type_key(QWidget* field, QChar letter) {
    const double wall = now_ms(CLOCK_MONOTONIC);
    const double cpu = now_ms(CLOCK_THREAD_CPUTIME_ID);
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(letter));
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(letter));
    QApplication::sendEvent(field, &release);
    QApplication::processEvents();
    return {now_ms(CLOCK_MONOTONIC) - wall, now_ms(CLOCK_THREAD_CPUTIME_ID) - cpu};
}

struct QueryCost {
    QString query;
    int results = 0;
    KeyCost worst;
};

QueryCost type_query(MainWindow& window, const QString& query) {
    window.city_search_input->clear();
    QueryCost cost{query, 0, {}};
    for (const QChar letter : query) {
        const KeyCost key = type_key(window.city_search_input, letter);
        if (key.wall > cost.worst.wall) cost.worst = key;
    }
    cost.results = window.city_search_results->count();
    return cost;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QTemporaryDir data;
    qputenv("APPDATA", data.path().toUtf8());
    QApplication app(argc, argv);

    const WindowLayers layers = quiet_window_layers();
    MainWindow window(nullptr, system_clock(), layers);
    window.complete_start();
    window.show();
    window._show_page(8);
    QApplication::processEvents();  // the first paint starts the build of the index

    const QStringList queries{"بغداد", "القاهرة", "مكة المكرمة", "الرياض", "كوالا لمبور",
                              "baghdad", "new york", "kuala lumpur", "san", "zzqx"};
    std::vector<QueryCost> costs;
    // Typed while the index is built on its worker.
    const bool building = !window.world_city_index.ready();
    costs.push_back(type_query(window, queries[0]));
    const double wait_start = now_ms(CLOCK_MONOTONIC);
    while (!window.world_city_index.ready()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    QApplication::processEvents();  // the build's end searches what was typed
    const double waited = now_ms(CLOCK_MONOTONIC) - wait_start;
    const int results_after_build = window.city_search_results->count();
    for (const QString& query : queries) costs.push_back(type_query(window, query));

    KeyCost worst;
    std::printf("cities in the index: %lld\n", static_cast<long long>(window.world_city_index->count()));
    std::printf("typed during the build (%s): \"%s\" worst key %.2f ms (CPU %.2f ms); %d results once built, "
                "%.0f ms later\n",
                building ? "still building" : "already built", qPrintable(costs[0].query), costs[0].worst.wall,
                costs[0].worst.cpu, results_after_build, waited);
    for (std::size_t i = 1; i < costs.size(); ++i) {
        const QueryCost& cost = costs[i];
        std::printf("\"%s\": %d results, worst key %.2f ms (CPU %.2f ms)\n", qPrintable(cost.query), cost.results,
                    cost.worst.wall, cost.worst.cpu);
    }
    for (const QueryCost& cost : costs) {
        if (cost.worst.wall > worst.wall) worst = cost.worst;
    }
    const bool met = worst.wall < 50.0;
    std::printf("worst GUI-thread time per keystroke: %.2f ms (CPU %.2f ms); target < 50 ms: %s\n", worst.wall,
                worst.cpu, met ? "met" : "MISSED");
    return met ? 0 : 1;
}
