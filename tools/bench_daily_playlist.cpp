// Times the folder listings, the daily playlist builder and the generation worker's whole run
// (24 hours, no protected events) over two generated libraries of tiny audio files, 10,000 and
// 50,000, 50 to a folder. The builder takes the durations from a table; the worker once with
// all of them in its seed cache (lengths known) and once with none (each file "measured" from
// the table, so that the figure leaves the disk out). One run prints both sizes side by side
// with the ratio of their costs: the build must grow near-linearly with the library.
//
// Every figure is the best of a few rounds (the machine is shared); the plans of one size
// come from one seed, so every round builds the same plan. The load average is printed at
// the start and at the end.

#include "bench_load.h"
#include "raravu_rarive/programme/broadcast_sequence.h"
#include "raravu_rarive/programme/daily_broadcast.h"
#include "raravu_rarive/programme/profiled_rundown.h"
#include "raravu_rarive/window/rundown_worker.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <random>

using namespace raravu_rarive;

namespace {

constexpr int SIZES[] = {10000, 50000};
constexpr int PER_FOLDER = 50;
constexpr int ROUNDS = 5;
constexpr double MAX_RATIO = 5.5;  // 50,000 files may cost at most this many times 10,000
constexpr double MAX_BUILD_MS = 1000.0;  // build_daily_playlist at 10,000 files

// The shortest of a few runs of `work`, in milliseconds.
double best_ms(const std::function<void()>& work) {
    double best = std::numeric_limits<double>::max();
    for (int round = 0; round < ROUNDS; ++round) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

struct Library {
    QString content;
    QString separators;
    QHash<QString, std::int64_t> durations;
    QStringList previous;  // a third of the files, as played before
};

// Two levels of folders, so sub-folders take part in the rotation as folders of their own.
bool make_library(const QString& root, int files, Library& library) {
    library.content = root + "/content";
    library.separators = root + "/separators";
    std::mt19937 lengths(20260314);
    std::uniform_int_distribution<std::int64_t> track_ms(60000, 900000);
    for (int f = 0; f < files / PER_FOLDER; ++f) {
        const QString folder = QStringLiteral("%1/group %2/reciter %3").arg(library.content).arg(f % 20).arg(f);
        QDir().mkpath(folder);
        for (int i = 0; i < PER_FOLDER; ++i) {
            const QString path = QStringLiteral("%1/track %2.mp3").arg(folder).arg(i + 1);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write("x", 1) != 1) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                return false;
            }
            library.durations.insert(path, i % 97 == 0 ? 0 : track_ms(lengths));
            if (i % 3 == 0) library.previous.append(path);
        }
    }
    QDir().mkpath(library.separators);
    for (int i = 0; i < 20; ++i) {
        const QString path = QStringLiteral("%1/jingle %2.mp3").arg(library.separators).arg(i);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return false;
        library.durations.insert(path, 8000);
    }
    return true;
}

struct Figures {
    double listing_ms = 0;
    double natural_ms = 0;
    double build_ms = 0;
    double worker_known_ms = 0;
    double worker_empty_ms = 0;
    qsizetype content = 0;
    std::size_t items = 0;
};

Figures measure(const Library& library) {
    const DurationFor duration_for = [&library](const QString& path) { return library.durations.value(path, 0); };
    Figures figures;
    figures.listing_ms = best_ms([&] { folder_audio_files(library.content); });
    figures.natural_ms = best_ms([&] { sequence_files(library.content); });

    DailyPlaylistRequest request;
    request.day = QDate(2026, 3, 14);
    request.content_folders = {library.content};
    request.separator_folder = library.separators;
    request.previous_content_files = library.previous;
    request.duration_for = duration_for;
    request.target_ms = std::numeric_limits<std::int64_t>::max();
    request.seed = 20260314;
    figures.build_ms = best_ms([&] { figures.content = build_daily_playlist(request).content_files.size(); });

    DailyBroadcastConfig config;
    config.enabled = true;
    config.content_folders = {library.content};
    config.separator_sources = {library.separators};
    config.selection_history = library.previous;
    RundownWorkerPayload payload;
    payload.day = request.day;
    payload.rundown.config = config.to_dict();
    payload.rundown.starts_at = DateTime::from_wall(request.day, QTime(10, 0), QTimeZone::utc(), 0);
    payload.rundown.target_ms = 24LL * 60 * 60 * 1000;
    payload.rundown.fade_mode = QStringLiteral("crossfade");
    payload.rundown.fade_ms = 1500;
    const auto run_worker = [&](const RundownWorkerPayload& given) {
        RundownWorker worker(given, {}, duration_for);
        QObject::connect(&worker.worker_signals, &RundownWorkerSignals::finished,
                         [&](const std::shared_ptr<RundownResult>& result) {
                             figures.items = result->manifest ? result->manifest->items.size() : 0;
                         });
        worker.run();
    };
    figures.worker_empty_ms = best_ms([&] { run_worker(payload); });
    const std::map<QString, std::int64_t> sorted(library.durations.keyValueBegin(), library.durations.keyValueEnd());
    payload.durations.assign(sorted.begin(), sorted.end());
    figures.worker_known_ms = best_ms([&] { run_worker(payload); });
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double load_at_start = load_average();
    std::vector<Figures> figures;
    for (const int files : SIZES) {
        QTemporaryDir scratch;
        Library library;
        if (!scratch.isValid() || !make_library(QFileInfo(scratch.path()).canonicalFilePath(), files, library)) {
            std::fprintf(stderr, "cannot create the library of %d files\n", files);
            return 1;
        }
        figures.push_back(measure(library));
    }
    const Figures& small = figures[0];
    const Figures& large = figures[1];
    std::printf("best of %d rounds, load average %.2f at the start, %.2f at the end\n", ROUNDS, load_at_start,
                load_average());
    std::printf("%-34s %12s %12s %7s\n", "", "10,000 files", "50,000 files", "ratio");
    const auto row = [](const char* name, double a, double b, const char* target) {
        std::printf("%-34s %9.1f ms %9.1f ms %6.2fx %s\n", name, a, b, b / a, target);
    };
    row("folder_audio_files", small.listing_ms, large.listing_ms, "");
    row("sequence_files", small.natural_ms, large.natural_ms, "");
    row("build_daily_playlist", small.build_ms, large.build_ms, "(target <= 5.5x, < 1000 ms at 10,000)");
    row("worker, 24 h, lengths known", small.worker_known_ms, large.worker_known_ms, "(target <= 5.5x)");
    row("worker, 24 h, empty duration cache", small.worker_empty_ms, large.worker_empty_ms, "(target <= 5.5x)");
    std::printf("%-34s %12lld %12lld\n", "content files planned", static_cast<long long>(small.content),
                static_cast<long long>(large.content));
    std::printf("%-34s %12zu %12zu\n", "rundown items", small.items, large.items);
    const bool met = small.build_ms < MAX_BUILD_MS && large.build_ms <= MAX_RATIO * small.build_ms &&
                     large.worker_known_ms <= MAX_RATIO * small.worker_known_ms &&
                     large.worker_empty_ms <= MAX_RATIO * small.worker_empty_ms;
    return met ? 0 : 1;
}
