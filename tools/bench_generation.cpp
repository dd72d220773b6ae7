// Generates the daily programme in the real window (the longest rundown the settings allow, 24
// hours, with three city days of protected events) over 10,000 and then 50,000 audio files,
// while a 1 ms timer on the GUI thread measures how long the event loop was held up at most.
// Each size runs twice: first with an empty duration cache (the worker measures every file),
// then with the lengths the first run learned, as every later generation of a station runs.
//
// The files are real WAV files at four samples a second, 2.5 to 6.5 minutes long, in eight
// content folders, with 40 separators. The window runs on the offscreen platform with its
// players' real decks; nothing plays.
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
#include <vector>

using namespace raravu_rarive;

namespace {

constexpr int SAMPLE_RATE = 4;
constexpr int FOLDERS = 8;
constexpr int SEPARATORS = 40;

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

// One generation from the request to the applied result, timed from the GUI thread.
Figures generate(MainWindow& window) {
    Figures figures;
    QElapsedTimer since_tick;
    QElapsedTimer total;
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
        } else if (!window._generation_in_progress) {
            figures.generation_ms = double(total.nsecsElapsed()) / 1e6;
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

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bool met = true;
    for (int files : {10000, 50000}) {
        QTemporaryDir data;
        QTemporaryDir audio;
        if (!data.isValid() || !audio.isValid()) return 1;
        qputenv("APPDATA", data.path().toUtf8());
        AppSettings stored;
        stored.daily_broadcast.enabled = true;
        stored.daily_broadcast.generation_mode = "manual";  // nothing at start-up: the bench asks
        stored.daily_broadcast.content_folders = make_tree(audio.path(), files);
        stored.daily_broadcast.separator_sources = {audio.path() + QStringLiteral("/separators")};
        stored.audio.fade_mode = "crossfade";
        SettingsStore(data_directory() + QStringLiteral("/settings.json")).save(stored);
        MainWindow window;
        window.complete_start();
        for (const char* cache : {"empty duration cache", "lengths known"}) {
            const Figures f = generate(window);
            std::printf("%5d files, %-20s: generation %7.1f ms (target < 1000), longest GUI stall %5.1f ms "
                        "(target <= 50), %zu items%s%s\n",
                        files, cache, f.generation_ms, f.longest_stall_ms, f.items, f.error.isEmpty() ? "" : ", error ",
                        qPrintable(f.error));
            if (QLatin1String(cache) == QLatin1String("lengths known") && files == 10000) met &= f.generation_ms < 1000;
            met &= f.longest_stall_ms <= 50 && f.error.isEmpty();
        }
    }
    return met ? 0 : 1;
}
