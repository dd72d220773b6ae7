// Measures how soon a row started part-way in is heard, as the synchronisation with a rundown
// starts one: the playlist is silent, `play_index` asks for a row at a position, and the null
// sink's monitor, read in blocks of 5 ms stamped with when they sounded, tells when it was
// heard. Rows of four formats; each start is made with the row's file on no deck, and with it
// loaded on the standby deck; and each with the GUI thread free and held up for 250 ms by the
// handlers of the change of track, as the window's were. Reports the median and the longest
// time from the call to sound (louder than -40 dBFS).
//   build/<dir>/bench_sync_start [starts]      (target: every start heard within 300 ms)
// Run it under the private null sink (source tools/null_sink.sh; start_null_sink).

#include "raravu_rarive/audio/playlist_controller.h"
#include "raravu_rarive/core/clock.h"

#include "monitor_blocks.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

using namespace raravu_rarive;

namespace {

constexpr qint64 START_POSITION_MS = 7000;
constexpr int BUSY_HANDLERS_MS = 250;
constexpr std::int64_t TARGET_US = 300'000;

QString encoded_tone(const QString& folder, const QString& name, const QString& format) {
    const QString path = QDir(folder).filePath(name);
    QProcess encoder;
    encoder.start(QStringLiteral("bash"), {QStringLiteral(DAZARO_SOURCE_DIR "/tools/encode_tone.sh"), format,
                                          QStringLiteral("44100"), QStringLiteral("2"), QStringLiteral("30"),
                                          QStringLiteral("440"), path});
    encoder.waitForFinished(60000);
    return encoder.exitCode() == 0 ? path : QString();
}

struct Case {
    const char* what;
    bool preloaded;
    bool busy;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int starts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
    QTemporaryDir dir;
    PlaylistState state;
    for (const char* format : {"wav", "mp3-cbr", "ogg", "flac"}) {
        const QString path = encoded_tone(dir.path(), QStringLiteral("%1.%2").arg(format, format == QLatin1String("mp3-cbr") ? "mp3" : format), format);
        if (path.isEmpty()) {
            std::fprintf(stderr, "cannot encode a tone as %s\n", format);
            return 2;
        }
        state.files << path;
    }
    state.repeat_mode = QStringLiteral("all");
    MonitorBlocks monitor;
    if (!monitor.start("bench_sync_start")) return 2;
    AudioConfig config;
    config.fade_ms = 0;
    PlaylistController playlist(state, system_clock(), nullptr, &config);
    bool busy = false;
    QObject::connect(&playlist, &PlaylistController::track_changed, [&busy] {
        if (busy) std::this_thread::sleep_for(std::chrono::milliseconds(BUSY_HANDLERS_MS));
    });
    const auto heard = [](double db) { return db > -40.0; };
    const auto silent = [](double db) { return db < -90.0; };
    const int rows = int(state.files.size());
    bool all_within = true;
    for (const Case& c : {Case{"cold", false, false}, Case{"cold, handlers 250 ms", false, true},
                          Case{"preloaded", true, false}, Case{"preloaded, handlers 250 ms", true, true}}) {
        std::vector<std::int64_t> delays;
        for (int i = 0; i < starts; ++i) {
            const int row = i % rows;
            // The row before plays into its last seconds, so that the standby holds the row (or,
            // when it is not to, it is started away from the row before it).
            const int before = c.preloaded ? (row + rows - 1) % rows : (row + 2) % rows;
            busy = false;
            playlist.play_index(before, 30000 - 4000);
            wait(2000);
            playlist.pause();
            monitor.first_after(now_us(), silent, 2000);
            wait(300);
            busy = c.busy;
            const std::int64_t asked = now_us();
            playlist.play_index(row, START_POSITION_MS);
            const std::int64_t sounded = monitor.first_after(asked, heard, 5000);
            delays.push_back(sounded < 0 ? -1 : sounded - asked);
        }
        std::sort(delays.begin(), delays.end());
        if (delays.front() < 0) {
            std::printf("%-28s not heard within 5 s at least once\n", c.what);
            all_within = false;
            continue;
        }
        all_within = all_within && delays.back() <= TARGET_US;
        std::printf("%-28s median %6.1f ms   longest %6.1f ms   (%zu starts)\n", c.what, double(delays[delays.size() / 2]) / 1000.0,
                    double(delays.back()) / 1000.0, delays.size());
    }
    playlist.stop();
    std::printf("%s\n", all_within ? "every start heard within 300 ms" : "SOME START NOT HEARD WITHIN 300 ms");
    return all_within ? 0 : 1;
}
