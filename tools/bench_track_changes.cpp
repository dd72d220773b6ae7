// Measures the seams between tracks: plays three tones of one format in a row through the
// playlist player into the PulseAudio null sink, records the sink's monitor with parec and
// reports, for each change of track, the longest silence and the longest overlap (both the
// old and the new tone sounding), with the crossfade off and on, for every format the
// program plays, with the CPU time the program used beside the wall time. Run it under the
// private sound server of the test command:
//   source tools/null_sink.sh; start_null_sink; build/<dir>/bench_track_changes; stop_null_sink
// An argument limits the run to the formats named (e.g. "aac wma"). BENCH_ROUNDS=N plays every
// format N times and ends with the longest and the shortest figure of each, since the seams vary
// with the machine's load (the one-minute load average stands beside every run). BENCH_VERBOSE=1
// also lists every silent stretch, where the tones of each seam end and start in the recording,
// and how long each new stream took to start. BENCH_BUSY=N puts N busy loops on the machine for
// the whole run (processes of their own that only spin), as a machine at full load has.

#include "bench_load.h"
#include "raravu_rarive/audio/playlist_controller.h"
#include "raravu_rarive/audio/media_metadata.h"
#include "raravu_rarive/core/clock.h"
#include "tone_bench.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <csignal>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace raravu_rarive;

namespace {

constexpr int RATE = 48000;                 // of the recording
constexpr int WINDOW = RATE / 1000;         // 1 ms analysis steps
constexpr int TONE_WINDOW = 10 * WINDOW;    // 10 ms to tell the tones apart
constexpr double SILENCE = 0.001;           // RMS below -60 dBFS counts as silence
constexpr double SOUNDING = 0.01;           // a tone above -40 dBFS sounds
constexpr double TRACK_SECONDS = 4.0;
const double FREQUENCIES[] = {400.0, 1000.0, 2500.0};  // one per track, far enough apart
// A seam's span reaches this far beyond the end of the old tone and the start of the new one,
// so a stutter just after the new track starts counts too.
constexpr int SEAM_MARGIN_MS = 1000;
constexpr int TONE_HELD_MS = 30;

struct Encoding {
    const char* format;
    int rate;
    int channels;
    const char* suffix;
};

const Encoding ENCODINGS[] = {
    {"wav", 48000, 1, ".wav"},     {"mp3-cbr", 44100, 2, ".mp3"}, {"mp3-vbr", 22050, 1, ".mp3"},
    {"ogg", 48000, 2, ".ogg"},     {"flac", 22050, 2, ".flac"},   {"m4a", 48000, 1, ".m4a"},
    {"aac", 44100, 1, ".aac"},     {"wma", 44100, 2, ".wma"},
};

struct Run {
    const char* label;
    const char* fade_mode;
    int fade_ms;
};

const Run RUNS[] = {{"crossfade off", "sequential", 0}, {"crossfade on", "crossfade", 1500}};

// The longest silence or overlap of each run of one format and fade mode, over the rounds.
struct Spread {
    int shortest = -1;
    int longest = -1;
    void add(int value) {
        shortest = shortest < 0 ? value : std::min(shortest, value);
        longest = std::max(longest, value);
    }
};

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool encode(const Encoding& encoding, double frequency, const QString& path) {
    QProcess encoder;
    encoder.start(QStringLiteral("bash"), {QStringLiteral(DAZARO_SOURCE_DIR "/tools/encode_tone.sh"),
                                          QLatin1String(encoding.format), QString::number(encoding.rate),
                                          QString::number(encoding.channels), QString::number(TRACK_SECONDS),
                                          QString::number(frequency), path});
    return encoder.waitForFinished(30000) && encoder.exitStatus() == QProcess::NormalExit && encoder.exitCode() == 0;
}

// The recording as samples, and measures over it.
struct Recording {
    std::vector<float> samples;

    int windows() const { return int(samples.size()) / WINDOW; }

    double rms(int window) const {
        double sum = 0;
        for (int i = 0; i < WINDOW; ++i) sum += double(samples[window * WINDOW + i]) * samples[window * WINDOW + i];
        return std::sqrt(sum / WINDOW);
    }

    // Amplitude of one tone in the 10 ms after 1 ms step `window` (Goertzel over a Hann window).
    double tone(int window, double frequency) const {
        const std::size_t start = std::size_t(window) * WINDOW;
        if (start + TONE_WINDOW > samples.size()) return 0;
        const double coefficient = 2 * std::cos(2 * M_PI * frequency / RATE);
        double s1 = 0, s2 = 0, weights = 0;
        for (int i = 0; i < TONE_WINDOW; ++i) {
            const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * i / (TONE_WINDOW - 1));
            weights += hann;
            const double s0 = samples[start + i] * hann + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        return 2 * std::sqrt(std::max(0.0, power)) / weights;
    }

    // The first and the last 1 ms step of the stretches in which the tone sounds for at least
    // TONE_HELD_MS on end; -1 when it never does. A click where a track starts or stops sounds
    // at every frequency, but only for a few steps.
    int first(double frequency) const { return held(frequency, 0, windows(), 1); }
    int last(double frequency) const { return held(frequency, windows() - 1, -1, -1); }

    int held(double frequency, int from, int to, int step) const {
        int run = 0;
        for (int w = from; w != to; w += step) {
            run = tone(w, frequency) > SOUNDING ? run + 1 : 0;
            if (run == TONE_HELD_MS) return w - step * (TONE_HELD_MS - 1);
        }
        return -1;
    }

    // Longest run of 1 ms steps within [from, to) for which `holds` is true.
    template <typename Predicate>
    int longest(int from, int to, Predicate holds) const {
        int best = 0, current = 0;
        for (int w = std::max(0, from); w < std::min(windows(), to); ++w) {
            current = holds(w) ? current + 1 : 0;
            best = std::max(best, current);
        }
        return best;
    }
};

struct Seams {
    std::vector<int> silence;
    std::vector<int> overlap;
};

std::optional<Seams> measure(const Run& run, const QStringList& files) {
    PlaylistState state;
    state.files = files;
    // As the playlist's editing measures them: the crossfade of media loaded at the seam
    // takes its length from here.
    state.durations_ms = refresh_durations(files, {});
    state.repeat_mode = QStringLiteral("off");
    state.volume = 100;
    AudioConfig config;
    config.fade_mode = QLatin1String(run.fade_mode);
    config.fade_ms = run.fade_ms;
    PlaylistController playlist(state, system_clock(), nullptr, &config);

    QProcess parec;
    QByteArray recorded;
    QObject::connect(&parec, &QProcess::readyReadStandardOutput, [&] { recorded += parec.readAllStandardOutput(); });
    parec.start(QStringLiteral("parec"), {QStringLiteral("-d"), QStringLiteral("dazaro_null.monitor"),
                                          QStringLiteral("--format=float32le"), QStringLiteral("--rate=%1").arg(RATE),
                                          QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=5")});
    if (!parec.waitForStarted(3000)) {
        std::fprintf(stderr, "parec could not be started\n");
        return std::nullopt;
    }
    wait(500);  // the recording runs before the first track

    int changes = 0;
    // With BENCH_VERBOSE, where the former track stood at each change and how long the new
    // stream took before its position moved (the time its sink needs, apart from the file).
    const bool verbose = qEnvironmentVariableIsSet("BENCH_VERBOSE");
    MediaDeck* starting = nullptr;
    QElapsedTimer since_change;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (starting != playlist.player || starting->position() <= 0) return;
        std::printf("  change %d: the new stream moved after %lld ms\n", changes, since_change.elapsed() - qint64(starting->position()));
        poll.stop();
    });
    QObject::connect(&playlist, &PlaylistController::track_changed, [&](int, const QString&) {
        ++changes;
        if (!verbose) return;
        if (changes > 1)
            std::printf("  change %d: former track at %lld of %lld ms\n", changes, qint64(playlist._standby_player->position()),
                        qint64(playlist._standby_player->duration()));
        starting = playlist.player;
        since_change.start();
        poll.start(2);
    });
    if (verbose) {
        QObject::connect(&playlist, &PlaylistController::error_occurred,
                         [](const QString& text) { std::printf("  error: %s\n", qPrintable(text)); });
        QObject::connect(&playlist, &PlaylistController::track_rejected, [](const QString& path, const QString& reason) {
            std::printf("  rejected %s: %s\n", qPrintable(QFileInfo(path).fileName()), qPrintable(reason));
        });
    }
    playlist.play_index(0);
    QElapsedTimer limit;
    limit.start();
    while (!(changes == 3 && playlist.player->playback_state() == QMediaPlayer::StoppedState)) {
        if (limit.elapsed() > 60000) {
            std::fprintf(stderr, "%s: playback did not finish in time\n", run.label);
            break;
        }
        wait(20);
    }
    wait(500);
    parec.terminate();
    if (!parec.waitForFinished(3000)) parec.kill();
    recorded += parec.readAllStandardOutput();
    if (changes != 3) return std::nullopt;

    Recording recording;
    recording.samples.resize(recorded.size() / sizeof(float));
    std::memcpy(recording.samples.data(), recorded.constData(), recording.samples.size() * sizeof(float));
    if (verbose) {  // every silent stretch of 10 ms or more
        int start = -1;
        for (int w = 0; w <= recording.windows(); ++w) {
            const bool silent = w < recording.windows() && recording.rms(w) < SILENCE;
            if (silent && start < 0) start = w;
            if (!silent && start >= 0) {
                if (w - start >= 10) std::printf("  silence %d..%d ms\n", start, w);
                start = -1;
            }
        }
    }
    Seams seams;
    for (int i = 1; i < 3; ++i) {
        // The seam is found in the recording itself, from the end of the old tone to the start
        // of the new one: the monitor's first bytes arrive with a latency that varies by up to
        // a second and a half, so the times of the changes cannot place it, and a span placed
        // by them may reach back to the silence before the first track sounds.
        const int old_end = recording.last(FREQUENCIES[i - 1]);
        const int new_start = recording.first(FREQUENCIES[i]);
        if (old_end < 0 || new_start < 0) {
            std::fprintf(stderr, "%s: tone %d never sounded\n", run.label, old_end < 0 ? i : i + 1);
            return std::nullopt;
        }
        const int from = std::min(old_end, new_start) - SEAM_MARGIN_MS;
        const int to = std::max(old_end, new_start) + SEAM_MARGIN_MS;
        if (verbose) std::printf("  seam %d: old tone ends at %d ms, new one starts at %d ms\n", i, old_end, new_start);
        seams.silence.push_back(recording.longest(from, to, [&](int w) { return recording.rms(w) < SILENCE; }));
        seams.overlap.push_back(recording.longest(from, to, [&](int w) {
            return recording.tone(w, FREQUENCIES[i - 1]) > SOUNDING && recording.tone(w, FREQUENCIES[i]) > SOUNDING;
        }));
    }
    return seams;
}

// Processes that spin until they are killed, so that the sound has to hold its time against them.
class BusyLoops {
public:
    explicit BusyLoops(int count) {
        for (int i = 0; i < count; ++i) {
            const pid_t child = fork();
            if (child == 0) {
                // They go with the benchmark however it ends.
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                volatile unsigned long spin = 0;
                for (;;) spin = spin + 1;
            }
            if (child > 0) children_.push_back(child);
        }
    }
    ~BusyLoops() {
        for (pid_t child : children_) kill(child, SIGKILL);
        for (pid_t child : children_) waitpid(child, nullptr, 0);
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

private:
    std::vector<pid_t> children_;
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    // Forked before any thread of the program's own exists.
    const int busy = std::max(0, qEnvironmentVariableIntValue("BENCH_BUSY"));
    BusyLoops loops(busy);
    QCoreApplication app(argc, argv);
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    if (!pactl.waitForFinished(3000) || pactl.exitCode() != 0) {
        std::fprintf(stderr, "no PulseAudio server: source tools/null_sink.sh; start_null_sink\n");
        return 2;
    }
    const QStringList wanted = app.arguments().mid(1);
    QTemporaryDir dir;
    std::printf("Per change of track: longest silence (1 ms RMS below -60 dBFS) and longest overlap (old and new\n"
                "tone both above -40 dBFS), in ms; three %.0f s tones per format. Targets: silence <= 20 ms off,\n"
                "0 on; overlap <= 30 ms off. Busy loops beside it: %d (load %.1f at the start).\n", TRACK_SECONDS, busy,
                load_average());
    const int rounds = std::max(1, qEnvironmentVariableIntValue("BENCH_ROUNDS"));
    int worst_silence_off = 0, worst_silence_on = 0, worst_overlap_off = 0;
    std::vector<std::string> spreads;
    bool ok = true;
    for (const Encoding& encoding : ENCODINGS) {
        if (!wanted.isEmpty() && !wanted.contains(QLatin1String(encoding.format))) continue;
        QStringList files;
        for (int i = 0; i < 3; ++i) {
            const QString path = QDir(dir.path()).filePath(QStringLiteral("%1-%2%3").arg(QLatin1String(encoding.format)).arg(i).arg(QLatin1String(encoding.suffix)));
            if (!encode(encoding, FREQUENCIES[i], path)) {
                std::fprintf(stderr, "%s could not be encoded\n", encoding.format);
                return 2;
            }
            files << path;
        }
        Spread silence[2], overlap[2];  // per run: off, on
        for (int round = 0; round < rounds; ++round) {
            for (int r = 0; r < 2; ++r) {
                const Run& run = RUNS[r];
                const double cpu_before = cpu_seconds();
                QElapsedTimer wall;
                wall.start();
                const auto seams = measure(run, files);
                const double cpu = cpu_seconds() - cpu_before;
                std::printf("%-8s %5d Hz %d ch  %-13s", encoding.format, encoding.rate, encoding.channels, run.label);
                if (!seams) {
                    std::printf("  did not play through  load %.1f\n", load_average());
                    std::fflush(stdout);
                    ok = false;
                    continue;
                }
                const bool off = run.fade_mode != std::string("crossfade");
                for (std::size_t i = 0; i < seams->silence.size(); ++i) {
                    std::printf("  seam %zu: silence %4d overlap %4d", i + 1, seams->silence[i], seams->overlap[i]);
                    (off ? worst_silence_off : worst_silence_on) = std::max(off ? worst_silence_off : worst_silence_on, seams->silence[i]);
                    if (off) worst_overlap_off = std::max(worst_overlap_off, seams->overlap[i]);
                }
                silence[r].add(*std::max_element(seams->silence.begin(), seams->silence.end()));
                overlap[r].add(*std::max_element(seams->overlap.begin(), seams->overlap.end()));
                std::printf("   cpu %.2f s / wall %.1f s  load %.1f\n", cpu, wall.elapsed() / 1000.0, load_average());
                std::fflush(stdout);
            }
        }
        char line[160];
        std::snprintf(line, sizeof line, "%-8s off: silence %d-%d overlap %d-%d; on: silence %d-%d", encoding.format,
                      silence[0].shortest, silence[0].longest, overlap[0].shortest, overlap[0].longest,
                      silence[1].shortest, silence[1].longest);
        spreads.push_back(line);
    }
    if (rounds > 1) {
        std::printf("Longest per run over %d rounds, shortest-longest, in ms:\n", rounds);
        for (const auto& line : spreads) std::printf("  %s\n", line.c_str());
    }
    std::printf("Longest: crossfade off silence %d ms, overlap %d ms; crossfade on silence %d ms\n", worst_silence_off,
                worst_overlap_off, worst_silence_on);
    return ok ? 0 : 1;
}
