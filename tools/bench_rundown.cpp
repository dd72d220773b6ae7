// Builds a three-day rundown with separators, five Adhan events a day and a crossfade, from a
// Saturday evening to the Tuesday evening (no Friday, whose folders are not set here), over
// 1,000, 10,000 and 50,000 content files in eight folders, and asks the broadcast manager for
// the expected item as the window does every second. The files are empty: their durations
// come from a map, as the generation worker's cache gives them.
//
// Each figure stands beside its floor, measured in the same run, and the CPU time beside the
// wall time, so a run on a busy machine can still be judged:
// - the build's floor lists, sorts and hashes every folder of the build once;
// - the expected item's floor scans the items' windows, read beforehand, for the same moments.
//
//   bench_rundown [FILES]   one size only

#include "raravu_rarive/programme/audio_sources.h"
#include "raravu_rarive/programme/broadcast_manager.h"
#include "raravu_rarive/programme/daily_broadcast.h"
#include "raravu_rarive/programme/profiled_rundown.h"
#include "raravu_rarive/programme/rundown.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace raravu_rarive;

namespace {

// The default sizes divide by this without remainder: 1,000 files make 125 a folder, 10,000 make
// 1,250 and 50,000 make 6,250.
constexpr int FOLDERS = 8;
constexpr int SEPARATORS = 40;
// Spread over the 72 hours, 2,000 moments lie 129.6 seconds apart.
constexpr int EXPECTED_CALLS = 2000;

// Returns canonical paths, with symbolic links resolved, because they become the keys of the
// durations map, where another spelling of the same file would find nothing. canonicalFilePath()
// gives an empty string for a file that does not exist, so each file is created before its path is
// taken.
QStringList make_files(const QString& folder, int count, const QString& stem) {
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        // The number is padded to five digits, as in c3-00042.mp3, so sorting by name keeps the
        // order of creation.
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

// CPU time of the whole process, summed over its threads, so work spread over several threads can
// show more CPU than wall time.
double cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Timing {
    double wall_ms = 0;
    double cpu_ms = 0;
};

// The best of `runs` runs: the least the machine let the work cost.
Timing best_of(int runs, const std::function<void()>& work) {
    // Starts above any real time, so the first run always replaces it.
    Timing best{1e300, 1e300};
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        const double cpu_start = cpu_ms();
        timer.start();
        work();
        const double wall = double(timer.nsecsElapsed()) / 1e6;
        const double cpu = cpu_ms() - cpu_start;
        // Both figures come from the run with the shortest wall time; the CPU figure is that run's
        // own, not the lowest seen.
        if (wall < best.wall_ms) best = {wall, cpu};
    }
    return best;
}

// The files on disk and their made-up durations. The temporary folder is deleted with this object,
// so it has to outlive each build and listing that reads it.
struct Library {
    QTemporaryDir root;
    QHash<QString, std::int64_t> durations;
    DailyBroadcastConfig config;
    QString adhan;

    explicit Library(int content_files) {
        if (!root.isValid()) std::exit(1);
        for (int f = 0; f < FOLDERS; ++f) {
            const QString folder = root.filePath(QStringLiteral("content/%1").arg(f));
            int i = 0;
            for (const QString& path : make_files(folder, content_files / FOLDERS, QStringLiteral("c%1").arg(f))) {
                // The step 7919 shares no factor with 240000, so lengths within a folder do not
                // repeat at these sizes: file 0 gets 150000 ms, file 1 gets 157919 and file 31
                // wraps round to 155489. The count restarts in each folder, so files at the same
                // position have equal lengths.
                durations.insert(path, 150000 + (i++ * 7919 % 240000));  // 2.5 to 6.5 minutes
            }
            config.content_folders << folder;
        }
        int s = 0;
        for (const QString& path : make_files(root.filePath("separators"), SEPARATORS, "s")) {
            // From 5 seconds to just under 30: separator 19 gets 29700 ms, and separator 20 wraps
            // round to 6000.
            durations.insert(path, 5000 + (s++ * 1300 % 25000));
        }
        config.separator_sources = {root.filePath("separators")};
        adhan = make_files(root.filePath("clips"), 1, "adhan").front();
        durations.insert(adhan, 210000);
    }

    // The returned function holds a pointer to this library, so it must not be called after the
    // library is gone or moved. A path missing from the map has duration 0.
    DurationFor duration_for() const {
        return [this](const QString& path) { return durations.value(path, 0); };
    }
};

struct Size {
    int files = 0;
    std::size_t items = 0;
    bool ready = false;
    Timing build;
    Timing floor;
    // Kept in milliseconds like the other timings; main multiplies by 1e3 to print microseconds.
    Timing expected;         // per call
    Timing expected_floor;   // per call
};

Size measure(int content_files) {
    Library library(content_files);
    const DurationFor duration_for = library.duration_for();
    const QTimeZone zone("Asia/Riyadh");
    const DateTime start = DateTime::from_wall(QDate(2026, 3, 7), QTime(21, 0), zone, 0);
    RundownPayload payload;
    payload.config = library.config.to_dict();
    payload.starts_at = start;
    payload.target_ms = 72LL * 3600000;
    payload.fade_mode = "crossfade";
    payload.fade_ms = 3000;
    // Four dates, since the span runs from Saturday 21:00 to Tuesday 21:00 and Tuesday's prayers
    // fall inside it. Saturday's five are all before the start, which leaves 15 of the 20 events
    // within the span.
    for (int day = 0; day < 4; ++day) {
        const QDate date = start.date().addDays(day);
        const std::pair<const char*, QTime> prayers[] = {{"fajr", QTime(4, 55)}, {"dhuhr", QTime(12, 5)},
                                                         {"asr", QTime(15, 25)}, {"maghrib", QTime(18, 0)},
                                                         {"isha", QTime(19, 30)}};
        for (const auto& [key, time] : prayers) {
            payload.events.push_back(event_with_audio({.event_id = key, .kind = "adhan",
                                                       .event_time = DateTime::from_wall(date, time, zone, 0),
                                                       .main_path = library.adhan, .before_path = "", .after_path = "",
                                                       .safety_gap_seconds = 10, .duration_for = duration_for,
                                                       .priority = 100}));
        }
    }

    Size size;
    size.files = content_files;
    RundownManifest manifest;
    // Each run builds from the same payload and overwrites the manifest, so the last one is what
    // gets counted and staged.
    size.build = best_of(3, [&] { manifest = build_profiled_rundown(payload, duration_for).second; });
    size.items = manifest.items.size();
    size.ready = manifest.status == QLatin1String("ready");
    size.floor = best_of(3, [&] {
        std::size_t listed = 0;
        for (const QString& folder : library.config.content_folders) listed += folder_audio_files(folder).size();
        for (const QString& folder : library.config.separator_sources) listed += folder_audio_files(folder).size();
        // The check gives the sum a use, and keeps a listing that found nothing from passing as a
        // very low floor.
        if (listed == 0) std::exit(1);
    });

    // The expected item at moments spread over the whole span, through the manager the window asks.
    DailyBroadcastConfig station;
    BroadcastManager manager(station);
    // Staging comes first and activation only if it succeeds. The active manifest and the error
    // text are then read back from the station config, not from the manager.
    if (!manager.stage(manifest) || manager.activate().isEmpty()) {
        std::fprintf(stderr, "the built rundown cannot be staged: %s\n", qPrintable(station.last_generation_error));
        std::exit(1);
    }
    std::vector<DateTime> moments;
    // The step is worked out before multiplying by i: 129,600,000 us, so the last moment falls
    // 129.6 seconds before the end of the span.
    for (int i = 0; i < EXPECTED_CALLS; ++i) moments.push_back(start.add_us(payload.target_ms * 1000 / EXPECTED_CALLS * i));
    int found = 0;
    const Timing expected = best_of(3, [&] {
        // Reset in every run, so the count compared below covers one pass over the moments and not
        // three.
        found = 0;
        for (const DateTime& now : moments) found += manager.expected(now) ? 1 : 0;
    });
    struct Window {
        std::int64_t start_us;
        std::int64_t end_us;
    };
    std::vector<Window> windows;
    for (const RundownItem& item : station.active_manifest.items) {
        // Start times are converted here, outside the timed scan, so the floor holds integer
        // comparisons alone.
        const std::int64_t start_us = _as_datetime(item.planned_start).instant_us();
        windows.push_back({start_us, start_us + item.planned_play_ms * 1000});
    }
    int floor_found = 0;
    const Timing scan = best_of(3, [&] {
        floor_found = 0;
        for (const DateTime& now : moments) {
            const std::int64_t now_us = now.instant_us();
            for (const Window& window : windows) {
                // The end is exclusive: a moment exactly on a boundary belongs to the item that
                // starts there. The break counts a moment once even where windows overlap.
                if (window.start_us <= now_us && now_us < window.end_us) {
                    ++floor_found;
                    break;
                }
            }
        }
    });
    // Timings are comparable only if both ways did the same work, so a differing count ends the
    // benchmark.
    if (found != floor_found) {
        std::fprintf(stderr, "the expected item was found %d times, the scan found %d\n", found, floor_found);
        std::exit(1);
    }
    // From a whole pass to one call: a pass of 4 ms gives 0.002 ms, printed as 2.00 us.
    size.expected = {expected.wall_ms / EXPECTED_CALLS, expected.cpu_ms / EXPECTED_CALLS};
    size.expected_floor = {scan.wall_ms / EXPECTED_CALLS, scan.cpu_ms / EXPECTED_CALLS};
    return size;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<int> counts{1000, 10000, 50000};
    if (argc > 1) counts = {QString::fromLocal8Bit(argv[1]).toInt()};

    bool passed = true;
    std::vector<Size> sizes;
    for (const int count : counts) {
        const Size size = measure(count);
        sizes.push_back(size);
        std::printf("three-day rundown over %6d files: %5zu items, %s; build %8.1f ms wall %8.1f ms CPU; "
                    "floor (each folder listed once) %7.1f ms wall %7.1f ms CPU; ratio %.2f\n",
                    size.files, size.items, size.ready ? "ready" : "NOT READY", size.build.wall_ms, size.build.cpu_ms,
                    size.floor.wall_ms, size.floor.cpu_ms, size.build.wall_ms / size.floor.wall_ms);
        std::printf("  expected item: %.2f us wall %.2f us CPU a call; floor (a scan of windows read beforehand) "
                    "%.2f us wall %.2f us CPU; ratio %.1f\n",
                    size.expected.wall_ms * 1e3, size.expected.cpu_ms * 1e3, size.expected_floor.wall_ms * 1e3,
                    size.expected_floor.cpu_ms * 1e3, size.expected.wall_ms / size.expected_floor.wall_ms);
        passed = passed && size.ready;
        // The limit is on CPU time, so waiting for other programs does not count against it.
        // Smaller sizes only have to be ready.
        if (size.files >= 50000) passed = passed && size.build.cpu_ms < 500.0;
    }
    for (std::size_t i = 1; i < sizes.size(); ++i) {
        // The slope between neighbouring sizes on a log scale: ten times the files at ten times
        // the CPU time gives 1.00, at twenty times 1.30. With a single size there is no pair and
        // nothing is printed.
        const double exponent = std::log(sizes[i].build.cpu_ms / sizes[i - 1].build.cpu_ms) /
                                std::log(double(sizes[i].files) / double(sizes[i - 1].files));
        std::printf("growth from %d to %d files: N^%.2f (CPU time; target: linear)\n", sizes[i - 1].files,
                    sizes[i].files, exponent);
    }
    std::printf("target: the 50,000-file build under 500 ms\n");
    return passed ? 0 : 1;
}
