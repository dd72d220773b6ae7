// Measures building the shipped world city index and searching it.
// Usage: bench_world_cities [data folder]  (default: the data folder beside the program)

#include "raravu_rarive/cities/world_cities.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace raravu_rarive;

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : world_city_data_folder();

    std::vector<double> loads;
    std::optional<WorldCityIndex> index;
    for (int round = 0; round < 5; ++round) {
        index.reset();  // the old index's teardown is not part of a load
        QElapsedTimer timer;
        timer.start();
        index.emplace(folder);
        loads.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("cities: %lld\n", static_cast<long long>(index->count()));
    std::printf("load: median %.1f ms, first %.1f ms (target < 500 ms)\n", median(loads), loads.front());

    const QStringList queries{QString::fromUtf8("بغداد"), QStringLiteral("jakarta"), QStringLiteral("san"),
                              QStringLiteral("new york"), QString::fromUtf8("مكة"), QStringLiteral("a"),
                              QString()};
    double worst = 0.0;
    for (const QString& query : queries) {
        std::vector<double> times;
        std::size_t found = 0;
        for (int round = 0; round < 20; ++round) {
            QElapsedTimer timer;
            timer.start();
            found = index->search(query).size();
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        worst = std::max(worst, median(times));
        std::printf("search \"%s\": %zu results, median %.2f ms\n", query.toUtf8().constData(), found, median(times));
    }
    std::printf("search: worst median %.2f ms (target < 5 ms)\n", worst);
    return 0;
}
