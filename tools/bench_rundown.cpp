// Builds a three-day rundown over 10,000 content files with separators, five Adhan events a
// day and a crossfade, from a Saturday evening to the Tuesday evening (no Friday, whose
// folders are not set here), and prints how long the build took. The files are empty: their
// durations come from a map, as the generation worker's cache gives them.

#include "raravu_rarive/programme/profiled_rundown.h"
#include "raravu_rarive/programme/rundown.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <cstdio>

using namespace raravu_rarive;

namespace {

constexpr int CONTENT_FILES = 10000;
constexpr int FOLDERS = 8;
constexpr int SEPARATORS = 40;

QStringList make_files(const QString& folder, int count, const QString& stem) {
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("%1/%2-%3.mp3").arg(folder, stem).arg(i, 5, 10, QLatin1Char('0'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(path));
            std::exit(1);
        }
        paths << QFileInfo(path).canonicalFilePath();
    }
    return paths;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    if (!root.isValid()) return 1;

    QHash<QString, std::int64_t> durations;
    DailyBroadcastConfig config;
    for (int f = 0; f < FOLDERS; ++f) {
        const QString folder = root.filePath(QStringLiteral("content/%1").arg(f));
        int i = 0;
        for (const QString& path : make_files(folder, CONTENT_FILES / FOLDERS, QStringLiteral("c%1").arg(f))) {
            durations.insert(path, 150000 + (i++ * 7919 % 240000));  // 2.5 to 6.5 minutes
        }
        config.content_folders << folder;
    }
    int s = 0;
    for (const QString& path : make_files(root.filePath("separators"), SEPARATORS, "s")) {
        durations.insert(path, 5000 + (s++ * 1300 % 25000));
    }
    config.separator_sources = {root.filePath("separators")};
    const QString adhan = make_files(root.filePath("clips"), 1, "adhan").front();
    durations.insert(adhan, 210000);

    const QTimeZone zone("Asia/Riyadh");
    const DateTime start = DateTime::from_wall(QDate(2026, 3, 7), QTime(21, 0), zone, 0);
    RundownPayload payload;
    payload.config = config.to_dict();
    payload.starts_at = start;
    payload.target_ms = 72LL * 3600000;
    payload.fade_mode = "crossfade";
    payload.fade_ms = 3000;
    const DurationFor duration_for = [&durations](const QString& path) { return durations.value(path, 0); };
    for (int day = 0; day < 4; ++day) {
        const QDate date = start.date().addDays(day);
        const std::pair<const char*, QTime> prayers[] = {{"fajr", QTime(4, 55)}, {"dhuhr", QTime(12, 5)},
                                                         {"asr", QTime(15, 25)}, {"maghrib", QTime(18, 0)},
                                                         {"isha", QTime(19, 30)}};
        for (const auto& [key, time] : prayers) {
            payload.events.push_back(event_with_audio({.event_id = key, .kind = "adhan",
                                                       .event_time = DateTime::from_wall(date, time, zone, 0),
                                                       .main_path = adhan, .before_path = "", .after_path = "",
                                                       .safety_gap_seconds = 10, .duration_for = duration_for,
                                                       .priority = 100}));
        }
    }

    QElapsedTimer timer;
    timer.start();
    const auto [plan, manifest] = build_profiled_rundown(payload, duration_for);
    const double elapsed_ms = double(timer.nsecsElapsed()) / 1e6;

    std::printf("three-day rundown over %d files: %zu items, %.1f h planned, %s, %.1f ms (target < 1000 ms)\n",
                CONTENT_FILES, manifest.items.size(), double(plan.duration_ms) / 3600000.0, qPrintable(manifest.status),
                elapsed_ms);
    return manifest.status == QLatin1String("ready") && elapsed_ms < 1000.0 ? 0 : 1;
}
