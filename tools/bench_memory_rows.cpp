// What a station's memory does over many rows: the real window, shown on the offscreen platform,
// plays the daily programme of a folder of short tones in the formats a station meets (WAV, MP3,
// Ogg Vorbis, FLAC; with a separator between them) into the sound server on the real clock, and the process's resident memory is read after every hundred
// rows, with the bytes the heap holds beside it. Target: the resident memory after the first
// hundred rows and at the end differ by at most 5 MB. The city's prayers lie hours away. Run it
// under a sound server (for example after `source tools/null_sink.sh; start_null_sink`).
//
// Usage: bench_memory_rows [--rows N] [--seconds S]
//   --rows     how many rows to play (default 2000)
//   --seconds  the length of each content tone (default 1.0); separators are half as long
// BENCH_LEAVE_AT_ONCE=1 ends the process after the last figure without taking the window down, so
// that a heap profiler (heaptrack) counts everything the window still holds as not freed: two
// runs of different lengths then show which allocations grow with the rows.

#include "bench_load.h"
#include "bench_window.h"
#include "station_city.h"

#include "raravu_rarive/audio/playlist_controller.h"
#include "raravu_rarive/settings/settings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>

using namespace raravu_rarive;

namespace {

constexpr int CONTENT_TONES = 24;
constexpr int SEPARATOR_TONES = 3;
constexpr int RATE = 44100;

// A mono tone of the `kind`th format (in turn) at `stem` with that format's suffix.
bool encode_tone(const QString& stem, int kind, double seconds, double frequency) {
    static const char* const FORMATS[][2] = {{"wav", ".wav"}, {"mp3-cbr", ".mp3"}, {"ogg", ".ogg"}, {"flac", ".flac"}};
    const auto& [format, suffix] = FORMATS[kind % 4];
    QProcess encoder;
    encoder.start(QStringLiteral("bash"), {QStringLiteral(DAZARO_SOURCE_DIR "/tools/encode_tone.sh"), QLatin1String(format),
                                           QString::number(RATE), QStringLiteral("1"), QString::number(seconds),
                                           QString::number(frequency), stem + QLatin1String(suffix)});
    if (encoder.waitForFinished(60000) && encoder.exitCode() == 0) return true;
    std::fprintf(stderr, "encode_tone.sh %s: %s\n", format, encoder.readAllStandardError().constData());
    return false;
}

// VmRSS of this process, in MB.
double resident_mb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// What malloc has handed out and not had back, in MB.
double heap_in_use_mb() { return double(mallinfo2().uordblks) / (1024.0 * 1024.0); }

// A daily programme of two hours of the content folder with the separators between its rows, in a
// city whose Dhuhr lies three hours ahead.
AppSettings station(const QString& content, const QString& separators) {
    AppSettings settings;
    settings.language = QStringLiteral("en");
    settings.location = city_with_dhuhr_at(next_whole_minute(system_clock().now().add_seconds(3 * 3600)));
    settings.custom_cities = {settings.location};
    DailyBroadcastConfig& daily = settings.daily_broadcast;
    daily.enabled = true;
    daily.target_hours = 2;  // some thousands of rows of these tones, not a day's tens of thousands
    daily.content_folders = {content};
    daily.friday_folders = {content};
    daily.separator_folder = separators;
    daily.morning_folder.clear();
    daily.evening_folder.clear();
    daily.night_folder.clear();
    return settings;
}

struct Sample {
    int rows;
    double seconds;
    double resident;
    double heap;
};

void print(const Sample& sample) {
    std::printf("  %5d rows  %7.1f s  RSS %7.1f MB  heap %7.1f MB\n", sample.rows, sample.seconds, sample.resident,
                sample.heap);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const auto option = [&arguments](const char* name, const char* fallback) {
        const qsizetype at = arguments.indexOf(QLatin1String(name));
        return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : QString::fromLatin1(fallback);
    };
    const int rows = option("--rows", "2000").toInt();
    const double seconds = option("--seconds", "1.0").toDouble();
    if (rows < 200 || seconds <= 0.0) {
        std::fprintf(stderr, "--rows needs 200 or more, --seconds a positive length\n");
        return 1;
    }

    QTemporaryDir work;
    const QDir root(work.path());
    const QString content = root.filePath(QStringLiteral("content"));
    const QString separators = root.filePath(QStringLiteral("separators"));
    QDir().mkpath(content);
    QDir().mkpath(separators);
    for (int i = 0; i < CONTENT_TONES; ++i) {
        if (!encode_tone(QDir(content).filePath(QStringLiteral("tone-%1").arg(i, 2, 10, QLatin1Char('0'))), i,
                         seconds + 0.01 * i, 300.0 + 20.0 * i))
            return 1;
    }
    for (int i = 0; i < SEPARATOR_TONES; ++i) {
        if (!encode_tone(QDir(separators).filePath(QStringLiteral("separator-%1").arg(i)), i + 1, seconds / 2, 900.0 + 50.0 * i))
            return 1;
    }
    auto store = std::make_unique<SettingsStore>(root.filePath(QStringLiteral("settings.json")));
    store->save(station(content, separators));

    std::printf("bench_memory_rows: %d rows of %.2f s tones (separators %.2f s), load average %.2f at the start\n", rows,
                seconds, seconds / 2, load_average());
    MainWindow window(std::move(store), system_clock(), quiet_window_layers());
    window.complete_start();
    window.show();

    int played = 0;
    QElapsedTimer clock;
    clock.start();
    std::vector<Sample> samples;
    QObject::connect(window.playlist_controller.get(), &PlaylistController::track_changed, &app, [&] {
        ++played;
        if (played % 100 != 0 && played != rows) return;
        samples.push_back({played, double(clock.elapsed()) / 1000.0, resident_mb(), heap_in_use_mb()});
        print(samples.back());
        if (played < rows) return;
        if (qEnvironmentVariableIsSet("BENCH_LEAVE_AT_ONCE")) std::_Exit(0);
        app.quit();
    });
    // A station that stops playing ends the run rather than waiting for ever.
    QTimer stalled;
    int last_seen = -1;
    QObject::connect(&stalled, &QTimer::timeout, &app, [&] {
        if (played == last_seen) app.exit(2);
        last_seen = played;
    });
    stalled.start(60'000);
    std::printf("  start       RSS %7.1f MB  heap %7.1f MB\n", resident_mb(), heap_in_use_mb());
    const int code = app.exec();
    if (code != 0 || samples.size() < 2) {
        std::fprintf(stderr, "the station stopped after %d rows\n", played);
        return 1;
    }
    const Sample& first = samples.front();
    const Sample& last = samples.back();
    std::printf("RSS after %d rows %.1f MB, after %d rows %.1f MB: %+.1f MB (heap %+.1f MB); target within 5 MB\n",
                first.rows, first.resident, last.rows, last.resident, last.resident - first.resident,
                last.heap - first.heap);
    std::printf("load average %.2f at the end\n", load_average());
    return 0;
}
