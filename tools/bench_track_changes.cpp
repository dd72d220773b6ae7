// Measures the silence at each change of track: plays three generated tone files in a row
// through the playlist player into the PulseAudio null sink, records the sink's monitor with
// parec and reports the longest silent stretch around each change, with the crossfade off
// and on. Run it under the private sound server of the test command:
//   source tools/null_sink.sh; start_null_sink; build/<dir>/bench_track_changes; stop_null_sink
// BENCH_VERBOSE=1 also lists every silent stretch and the recording time of each start.

#include "raravu_rarive/audio/audio.h"
#include "raravu_rarive/core/clock.h"
#include "tone_bench.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace raravu_rarive;

namespace {

constexpr int RATE = 48000;
constexpr int WINDOW = RATE / 1000;  // 1 ms analysis windows
constexpr double SILENCE = 0.001;    // RMS below -60 dBFS counts as silence

struct Run {
    QString label;
    QString fade_mode;
    int fade_ms;
};

// Longest run of silent 1 ms windows within [from, to) ms of the recording.
int longest_silence(const std::vector<double>& rms, int from, int to) {
    int longest = 0;
    int current = 0;
    for (int i = std::max(0, from); i < std::min(int(rms.size()), to); ++i) {
        current = rms[i] < SILENCE ? current + 1 : 0;
        longest = std::max(longest, current);
    }
    return longest;
}

bool measure(const Run& run, const QStringList& files) {
    PlaylistState state;
    state.files = files;
    state.repeat_mode = QStringLiteral("off");
    state.volume = 100;
    AudioConfig config;
    config.fade_mode = run.fade_mode;
    config.fade_ms = run.fade_ms;
    PlaylistController playlist(state, system_clock(), nullptr, &config);

    QProcess parec;
    QByteArray recorded;
    QElapsedTimer clock;
    qint64 first_byte_at = -1;
    QObject::connect(&parec, &QProcess::readyReadStandardOutput, [&] {
        if (first_byte_at < 0) first_byte_at = clock.elapsed();
        recorded += parec.readAllStandardOutput();
    });
    clock.start();
    parec.start(QStringLiteral("parec"), {QStringLiteral("-d"), QStringLiteral("dazaro_null.monitor"),
                                          QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(RATE),
                                          QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=5")});
    if (!parec.waitForStarted(3000)) {
        std::fprintf(stderr, "parec could not be started\n");
        return false;
    }
    wait(500);  // the recording runs before the first track

    std::vector<qint64> changes;
    QObject::connect(&playlist, &PlaylistController::track_changed, [&](int, const QString&) { changes.push_back(clock.elapsed()); });
    playlist.play_index(0);
    QElapsedTimer limit;
    limit.start();
    while (!(changes.size() == 3 && playlist.player->playback_state() == QMediaPlayer::StoppedState)) {
        if (limit.elapsed() > 60000) {
            std::fprintf(stderr, "%s: playback did not finish in time\n", qPrintable(run.label));
            break;
        }
        wait(20);
    }
    wait(500);
    parec.terminate();
    if (!parec.waitForFinished(3000)) parec.kill();
    recorded += parec.readAllStandardOutput();

    const qint64 samples = recorded.size() / 2;
    std::vector<double> rms(samples / WINDOW);
    const auto* pcm = reinterpret_cast<const qint16*>(recorded.constData());
    for (std::size_t w = 0; w < rms.size(); ++w) {
        double sum = 0;
        for (int i = 0; i < WINDOW; ++i) {
            double value = pcm[w * WINDOW + i] / 32768.0;
            sum += value * value;
        }
        rms[w] = std::sqrt(sum / WINDOW);
    }
    if (qEnvironmentVariableIsSet("BENCH_VERBOSE")) {  // every silent stretch of 10 ms or more
        int start = -1;
        for (int i = 0; i <= int(rms.size()); ++i) {
            bool silent = i < int(rms.size()) && rms[i] < SILENCE;
            if (silent && start < 0) start = i;
            if (!silent && start >= 0) {
                if (i - start >= 10) std::printf("  silence %d..%d ms\n", start, i);
                start = -1;
            }
        }
        for (auto c : changes) std::printf("  change at %lld ms\n", (long long)(c - first_byte_at));
    }
    std::printf("%-34s", qPrintable(run.label));
    for (std::size_t i = 1; i < changes.size(); ++i) {
        // Recording time of the change; the window covers the end of the old track and the
        // start of the new one whatever the latency of the monitor.
        const int at = int(changes[i] - first_byte_at);
        std::printf("  change %zu: %4d ms", i, longest_silence(rms, at - 1500, at + 1500));
    }
    std::printf("   (%zu starts, %.1f s recorded)\n", changes.size(), double(rms.size()) / 1000.0);
    return changes.size() == 3;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QCoreApplication app(argc, argv);
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    if (!pactl.waitForFinished(3000) || pactl.exitCode() != 0) {
        std::fprintf(stderr, "no PulseAudio server: source tools/null_sink.sh; start_null_sink\n");
        return 2;
    }
    QTemporaryDir dir;
    QStringList files;
    const double frequencies[] = {440.0, 550.0, 660.0};
    for (int i = 0; i < 3; ++i) {
        QString path = QDir(dir.path()).filePath(QStringLiteral("tone%1.wav").arg(i));
        write_tone(path, 6.0, frequencies[i], RATE);
        files << path;
    }
    std::printf("Longest silence (RMS of 1 ms windows below -60 dBFS) within 1.5 s of each change of track\n");
    const std::vector<Run> runs{
        {"crossfade off, no fades", "sequential", 0},
        {"crossfade off, fades 1500 ms", "sequential", 1500},
        {"crossfade on, fades 1500 ms", "crossfade", 1500},
    };
    bool ok = true;
    for (const auto& run : runs) ok = measure(run, files) && ok;
    return ok ? 0 : 1;
}
