// Measures how loading the settings document grows with the playlist: a plain playlist of N
// rows, each with its stored length, written by the program's own writer, then read back by the
// store as the window's start reads it. Beside it stands the floor: the same bytes parsed into
// the library's plain (sorted) JSON value, which finds each key in logarithmic time. Target:
// the load at most 3 times its floor at 50,000 rows, growing linearly. Each load's settings are
// written again and must give the same bytes.
//
// Usage: bench_settings_load [--rows N[,N...]] [--runs N]
//   --rows  the playlists' lengths (default 100,1000,10000,50000,200000)
//   --runs  the loads measured per length; the median is reported (default 5)
#include "bench_load.h"
#include "bench_playlist_document.h"

#include "raravu_rarive/core/values.h"
#include "raravu_rarive/settings/settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace raravu_rarive;

namespace {

double now_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double median_ms(int runs, const std::function<void()>& work) {
    std::vector<double> spans;
    for (int run = 0; run < runs; ++run) {
        const double start = now_ms();
        work();
        spans.push_back(now_ms() - start);
    }
    std::sort(spans.begin(), spans.end());
    return spans[spans.size() / 2];
}

QByteArray file_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString option(const QStringList& arguments, const char* name, const QString& fallback) {
    const qsizetype at = arguments.indexOf(QLatin1String(name));
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int runs = std::max(1, option(arguments, "--runs", QStringLiteral("5")).toInt());
    std::vector<int> lengths;
    for (const QString& rows : option(arguments, "--rows", QStringLiteral("100,1000,10000,50000,200000")).split(u','))
        lengths.push_back(rows.toInt());

    QTemporaryDir folder;
    std::printf("load %.2f\n", load_average());
    std::printf("%8s %9s %10s %10s %7s %s\n", "rows", "bytes", "load ms", "floor ms", "ratio", "written back");
    bool all_same = true;
    for (const int rows : lengths) {
        const QString path = folder.filePath(QStringLiteral("settings-%1.json").arg(rows));
        const SettingsStore store(path);
        store.save(playlist_settings(rows));
        const QByteArray bytes = file_bytes(path);
        const std::string text = bytes.toStdString();

        AppSettings loaded;
        const double load = median_ms(runs, [&] { loaded = store.load(); });
        const double floor = median_ms(runs, [&] { (void)nlohmann::json::parse(text).size(); });

        const QString again = folder.filePath(QStringLiteral("again-%1.json").arg(rows));
        SettingsStore(again).save(loaded);
        const bool same = file_bytes(again) == bytes && loaded.playlist.files.size() == rows;
        all_same = all_same && same;
        std::printf("%8d %9lld %10.1f %10.1f %7.2f %s\n", rows, static_cast<long long>(bytes.size()), load, floor,
                    load / floor, same ? "same bytes" : "DIFFERENT");
        std::fflush(stdout);
    }
    std::printf("load %.2f\n", load_average());
    return all_same ? 0 : 1;
}
