// Measures one settings save of a station at its largest: a selection history as long as the
// daily programme keeps, and three rundowns of as many items as asked (50,000 unless a count is
// given: the one on the air, the one waiting and the one it replaced) with the playlist it fills
// and a duration for each file of the two days. Reported: what a save costs the GUI thread (the window's saves hand a copy
// to the store's thread; target at most 50 ms), the whole background write, a save written on
// the caller's thread, and their floor: the same bytes written to a new file with write, fsync
// and rename. They run in turns, so a busy machine slows all alike; CPU time stands beside
// wall time (the process's, all threads).
#include "raravu_rarive/settings/settings.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

using namespace raravu_rarive;

namespace {

struct Cost {
    double wall_ms;
    double cpu_ms;
};

double clock_ms(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

Cost measure(const std::function<void()>& work) {
    const double wall = clock_ms(CLOCK_MONOTONIC);
    const double cpu = clock_ms(CLOCK_PROCESS_CPUTIME_ID);
    work();
    return {clock_ms(CLOCK_MONOTONIC) - wall, clock_ms(CLOCK_PROCESS_CPUTIME_ID) - cpu};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Series {
    std::vector<double> wall;
    std::vector<double> cpu;
    void add(const Cost& cost) {
        wall.push_back(cost.wall_ms);
        cpu.push_back(cost.cpu_ms);
    }
};

// The least a durable replacement of the document costs: one new file, flushed, renamed.
bool write_fsync_rename(const QByteArray& temporary, const QByteArray& target, const std::string& bytes) {
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && ::fsync(fd) == 0;
    return ::close(fd) == 0 && written && ::rename(temporary.constData(), target.constData()) == 0;
}

// A rundown of short tracks, as a station of 5 to 12 second clips plans a day of them.
RundownManifest station_rundown(const QString& day, int variant, int count) {
    RundownManifest manifest;
    manifest.day = day;
    manifest.generated_at = manifest.starts_at = day + QStringLiteral("T00:00:13.046000+03:00");
    manifest.ends_at = day + QStringLiteral("T23:59:58+03:00");
    manifest.source_name = QStringLiteral("General daily content");
    manifest.status = QStringLiteral("ready");
    manifest.items.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        RundownItem item;
        const bool separator = i % 4 == 3;
        item.path = separator ? QStringLiteral("/srv/audio/separators/separator-%1.mp3").arg((i + variant) % 12, 2, 10, QLatin1Char('0'))
                              : QStringLiteral("/srv/audio/content/folder-%1/track-%2 - recitation.mp3")
                                    .arg((i + variant) % 250, 3, 10, QLatin1Char('0'))
                                    .arg(i, 6, 10, QLatin1Char('0'));
        item.kind = separator ? QStringLiteral("interstitial") : QStringLiteral("content");
        item.planned_start = day + QStringLiteral("T%1:%2:%3.500000+03:00")
                                       .arg(i / 2100 % 24, 2, 10, QLatin1Char('0'))
                                       .arg(i / 35 % 60, 2, 10, QLatin1Char('0'))
                                       .arg(i % 60, 2, 10, QLatin1Char('0'));
        item.duration_ms = 5000 + (i * 37) % 7000;
        item.planned_play_ms = item.duration_ms - 1500;
        item.source_folder = separator ? QString() : QStringLiteral("/srv/audio/content/folder-%1").arg(i % 250, 3, 10, QLatin1Char('0'));
        item.interruptible = separator;
        manifest.items.push_back(std::move(item));
    }
    return manifest;
}

AppSettings station(int count) {
    AppSettings settings;
    for (int i = 0; i < SELECTION_HISTORY_LIMIT; ++i) {
        settings.daily_broadcast.selection_history
            << QStringLiteral("/srv/audio/content/folder-%1/track-%2 - recitation.mp3").arg(i % 250, 3, 10, QLatin1Char('0')).arg(i, 5, 10, QLatin1Char('0'));
    }
    DailyBroadcastConfig& daily = settings.daily_broadcast;
    daily.enabled = true;
    daily.active_manifest = station_rundown(QStringLiteral("2026-03-11"), 0, count);
    daily.standby_manifest = station_rundown(QStringLiteral("2026-03-12"), 2, count);
    daily.previous_manifest = station_rundown(QStringLiteral("2026-03-10"), 1, count);
    for (const RundownItem& item : daily.active_manifest.items) settings.playlist.files << item.path;
    for (const RundownManifest* manifest : {&daily.active_manifest, &daily.previous_manifest}) {
        for (const RundownItem& item : manifest->items) settings.playlist.durations_ms[item.path] = item.duration_ms;
    }
    settings.playlist.current_index = 1200;
    return settings;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 50000;
    if (count < 1) {
        std::fprintf(stderr, "usage: bench_settings_save [items per rundown]\n");
        return 2;
    }
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    AppSettings settings = station(count);
    const SettingsStore store(dir.filePath(QStringLiteral("settings.json")));
    store.save(settings);  // the first save has no backup to copy
    const QByteArray written = [&store] {
        QFile file(store.path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const std::string text = written.toStdString();
    const QByteArray floor_temporary = QFile::encodeName(dir.filePath(QStringLiteral("floor.tmp")));
    const QByteArray floor_target = QFile::encodeName(dir.filePath(QStringLiteral("floor.json")));
    QObject receiver;
    QString failure;
    const auto finished = [&failure](const QString& message) { failure = message; };

    // A longer list takes seconds a round: fewer rounds give its median as well.
    const int rounds = count > 50000 ? 7 : 21;
    Series handed;
    Series background;
    Series saves;
    Series floors;
    Series maps;
    Series texts;
    Series flattened;
    for (int i = 0; i < rounds; ++i) {
        bool ok = true;
        floors.add(measure([&] { ok = write_fsync_rename(floor_temporary, floor_target, text); }));
        if (!ok) {
            std::fprintf(stderr, "cannot write %s\n", floor_target.constData());
            return 1;
        }
        // The GUI thread's part is the copy handed over; the rest runs on the store's thread.
        background.add(measure([&] {
            handed.add(measure([&] { store.save_in_background(settings, &receiver, finished); }));
            store.wait_for_background();
        }));
        QCoreApplication::processEvents();
        // The part of the handing over that grows with the duration cache.
        flattened.add(measure([&] {
            const std::map<QString, std::int64_t>& cache = settings.playlist.durations_ms;
            const std::vector<std::pair<QString, std::int64_t>> block(cache.begin(), cache.end());
        }));
        if (!failure.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(failure));
            return 1;
        }
        saves.add(measure([&] { store.save(settings); }));
        Json map;
        maps.add(measure([&] { map = settings.to_dict(); }));
        texts.add(measure([&] { (void)settings_document_text(map); }));
    }

    const double floor_wall = median(floors.wall);
    std::printf("settings save, three rundowns of %d items, %zu cached durations, %d history paths, %.1f MB document, "
                "median of %d rounds:\n",
                count, settings.playlist.durations_ms.size(), SELECTION_HISTORY_LIMIT, double(text.size()) / 1e6, rounds);
    std::printf("  GUI thread       %7.1f ms wall, %7.1f ms CPU (worst %.1f ms wall); target at most 50 ms\n",
                median(handed.wall), median(handed.cpu), *std::max_element(handed.wall.begin(), handed.wall.end()));
    std::printf("    of it the durations as one block %5.1f ms wall\n", median(flattened.wall));
    std::printf("  background save  %7.1f ms wall, %7.1f ms CPU, handing over included\n", median(background.wall),
                median(background.cpu));
    std::printf("  save on the caller's thread %7.1f ms wall, %7.1f ms CPU\n", median(saves.wall), median(saves.cpu));
    std::printf("    map form       %7.1f ms wall, %7.1f ms CPU\n", median(maps.wall), median(maps.cpu));
    std::printf("    document text  %7.1f ms wall, %7.1f ms CPU (map form with both copies of the playlist)\n",
                median(texts.wall), median(texts.cpu));
    std::printf("  floor            %7.1f ms wall, %7.1f ms CPU (write, fsync and rename of the same bytes)\n",
                floor_wall, median(floors.cpu));
    std::printf("  ratio            %7.2f x the floor's wall time for the background save\n",
                median(background.wall) / floor_wall);
    return 0;
}
