// Generates the daily programme in the real window (the longest rundown the settings allow, 24
// hours, with three city days of protected events) over 10,000 and then 50,000 audio files,
// while a 1 ms timer on the GUI thread measures how long the event loop was held up at most,
// from the request until the window has settled after the result (what the result sets off on
// later turns of the event loop counts too). Each size runs with an empty duration cache (the
// worker measures every file) and then with the lengths a run learned, as every later
// generation of a station runs; each a few rounds, of which the median is shown. One run prints
// both sizes side by side, with the ratio of their costs and the load average.
//
// The files are real WAV files at four samples a second, 2.5 to 6.5 minutes long, in eight
// content folders, with 40 separators. The window runs on the offscreen platform with its
// players' real decks and the quiet system layers of the other window benchmarks; nothing plays.
#include "bench_load.h"
#include "bench_window.h"

#include "raravu_rarive/settings/settings.h"
#include "raravu_rarive/window/main_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

using namespace raravu_rarive;

namespace {

constexpr int SAMPLE_RATE = 4;
constexpr int FOLDERS = 8;
constexpr int SEPARATORS = 40;
constexpr int ROUNDS = 5;
// After the result: time for what it sets off on later turns (the playlist's rows, the runtime
// events planned 300 ms after the last timeline refresh).
constexpr int SETTLE_MS = 500;
constexpr double MAX_STALL_MS = 50;  // every round with an empty duration cache, both sizes
constexpr double MAX_RATIO = 5.5;    // 50,000 files against 10,000
constexpr double MAX_KNOWN_MS = 1000;  // 10,000 files, lengths known

// A mono 16-bit PCM file of silence.
void write_wav(const QString& path, int seconds) {
    const quint32 data_bytes = quint32(seconds) * SAMPLE_RATE * 2;
    QByteArray bytes;
    const auto u32 = [&bytes](quint32 v) { for (int i = 0; i < 4; ++i) bytes.append(char((v >> (8 * i)) & 0xff)); };
    const auto u16 = [&bytes](quint16 v) { bytes.append(char(v & 0xff)).append(char(v >> 8)); };
    bytes.append("RIFF");
    u32(36 + data_bytes);
    bytes.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(SAMPLE_RATE);
    u32(SAMPLE_RATE * 2);
    u16(2);
    u16(16);
    bytes.append("data");
    u32(data_bytes);
    bytes.append(QByteArray(qsizetype(data_bytes), '\0'));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

QStringList make_tree(const QString& root, int files) {
    QStringList folders;
    for (int f = 0; f < FOLDERS; ++f) {
        const QString folder = QStringLiteral("%1/content/%2").arg(root).arg(f);
        QDir().mkpath(folder);
        folders << folder;
    }
    for (int i = 0; i < files; ++i) {
        write_wav(QStringLiteral("%1/track-%2.wav").arg(folders[i % FOLDERS]).arg(i, 5, 10, QLatin1Char('0')),
                  150 + (i * 7919) % 240);
    }
    QDir().mkpath(root + QStringLiteral("/separators"));
    for (int i = 0; i < SEPARATORS; ++i) write_wav(QStringLiteral("%1/separators/id-%2.wav").arg(root).arg(i), 5 + i % 25);
    return folders;
}

struct Figures {
    double generation_ms = 0;
    double longest_stall_ms = 0;
    std::size_t items = 0;
    QString error;
};

// One generation from the request to the applied result, timed from the GUI thread; the stall
// is watched until SETTLE_MS after the result.
Figures generate(MainWindow& window) {
    Figures figures;
    QElapsedTimer since_tick;
    QElapsedTimer total;
    QElapsedTimer settling;
    QEventLoop loop;
    bool requested = false;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // The first tick finds what the event loop had waiting before the request (the window's
        // own start-up work): the stall is counted from the request on.
        if (requested) {
            figures.longest_stall_ms = std::max(figures.longest_stall_ms, double(since_tick.nsecsElapsed()) / 1e6);
        }
        since_tick.restart();
        if (!requested) {
            requested = true;
            total.start();
            window._regenerate_daily_playlist();
        } else if (!settling.isValid() && !window._generation_in_progress) {
            figures.generation_ms = double(total.nsecsElapsed()) / 1e6;
            settling.start();
        } else if (settling.isValid() && settling.elapsed() >= SETTLE_MS) {
            loop.quit();
        }
    });
    since_tick.start();
    ticker.start();
    loop.exec();
    const DailyBroadcastConfig& daily = window.settings.daily_broadcast;
    figures.items = daily.active_manifest.items.size() + daily.standby_manifest.items.size();
    figures.error = daily.last_generation_error;
    return figures;
}

// The median of the rounds, time and stall each; the worst stall beside it.
struct Summary {
    double generation_ms = 0;
    double stall_ms = 0;
    double worst_stall_ms = 0;
    QString error;
};

Summary summarise(std::vector<Figures> rounds) {
    Summary summary;
    const auto median = [&rounds](double Figures::*field) {
        std::vector<double> values;
        for (const Figures& f : rounds) values.push_back(f.*field);
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    summary.generation_ms = median(&Figures::generation_ms);
    summary.stall_ms = median(&Figures::longest_stall_ms);
    for (const Figures& f : rounds) {
        summary.worst_stall_ms = std::max(summary.worst_stall_ms, f.longest_stall_ms);
        if (!f.error.isEmpty()) summary.error = f.error;
    }
    return summary;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double load_at_start = load_average();
    const std::vector<int> sizes{10000, 50000};
    const std::vector<const char*> caches{"empty duration cache", "lengths known"};
    std::map<std::pair<int, int>, Summary> results;  // (size, cache) -> figures
    for (std::size_t size = 0; size < sizes.size(); ++size) {
        QTemporaryDir data;
        QTemporaryDir audio;
        if (!data.isValid() || !audio.isValid()) return 1;
        qputenv("APPDATA", data.path().toUtf8());
        AppSettings stored;
        stored.daily_broadcast.enabled = true;
        stored.daily_broadcast.generation_mode = "manual";  // nothing at start-up: the bench asks
        stored.daily_broadcast.content_folders = make_tree(audio.path(), sizes[size]);
        stored.daily_broadcast.separator_sources = {audio.path() + QStringLiteral("/separators")};
        stored.audio.fade_mode = "crossfade";
        SettingsStore(data_directory() + QStringLiteral("/settings.json")).save(stored);
        const WindowLayers layers = quiet_window_layers();
        MainWindow window(nullptr, system_clock(), layers);
        window.complete_start();
        // The pages join the window one per turn of the event loop after its start: joined now,
        // they do not fall into the first round's watch.
        window._attach_all_pages();
        for (std::size_t cache = 0; cache < caches.size(); ++cache) {
            std::vector<Figures> rounds;
            for (int round = 0; round < ROUNDS; ++round) {
                if (cache == 0) window.settings.playlist.durations_ms.clear();
                rounds.push_back(generate(window));
                std::printf("%d files, %s, round %d: generation %.1f ms, longest GUI stall %.1f ms\n", sizes[size],
                            caches[cache], round + 1, rounds.back().generation_ms, rounds.back().longest_stall_ms);
                std::fflush(stdout);
            }
            results[{int(size), int(cache)}] = summarise(std::move(rounds));
        }
    }

    std::printf("median of %d rounds; load average %.2f at the start, %.2f at the end\n", ROUNDS, load_at_start,
                load_average());
    std::printf("%-42s %12s %12s %7s\n", "", "10,000 files", "50,000 files", "ratio");
    bool met = true;
    for (std::size_t cache = 0; cache < caches.size(); ++cache) {
        const Summary& small = results[{0, int(cache)}];
        const Summary& large = results[{1, int(cache)}];
        const double ratio = large.generation_ms / small.generation_ms;
        const bool empty = cache == 0;
        std::printf("%-42s %9.1f ms %9.1f ms %6.2fx %s\n", qPrintable(QStringLiteral("%1: generation").arg(caches[cache])),
                    small.generation_ms, large.generation_ms, ratio,
                    empty ? "(target <= 5.5x)" : "(target < 1000 ms at 10,000, <= 5.5x)");
        std::printf("%-42s %9.1f ms %9.1f ms         %s\n",
                    qPrintable(QStringLiteral("%1: longest GUI stall").arg(caches[cache])), small.stall_ms,
                    large.stall_ms, "");
        std::printf("%-42s %9.1f ms %9.1f ms         %s\n",
                    qPrintable(QStringLiteral("%1: worst round's stall").arg(caches[cache])), small.worst_stall_ms,
                    large.worst_stall_ms, empty ? "(target <= 50 ms in every round)" : "");
        for (const Summary* summary : {&small, &large}) {
            if (!summary->error.isEmpty()) std::printf("  generation failed: %s\n", qPrintable(summary->error));
            met &= summary->error.isEmpty();
        }
        met &= ratio <= MAX_RATIO;
        if (empty) met &= small.worst_stall_ms <= MAX_STALL_MS && large.worst_stall_ms <= MAX_STALL_MS;
        if (!empty) met &= small.generation_ms < MAX_KNOWN_MS;
    }
    return met ? 0 : 1;
}
