// Measures how the Adhan takes the air from the playlist and gives it back: runs the real window
// with the real players into the PulseAudio null sink, on a clock that runs with real time but
// is set to a few seconds before each prayer in turn, records the sink's monitor with parec and
// reports for every prayer how late the Adhan (a 1000 Hz stand-in of 3 s) sounds after its
// minute, the silence between the last sound of the playlist (a 400 Hz tone) and the Adhan, and
// the silence after the Adhan until the playlist is heard again. Run it under the private sound
// server of the test command:
//   source tools/null_sink.sh; start_null_sink; build/<dir>/bench_adhan_air [--prayers N]; stop_null_sink
// It exits 0 when every prayer had the playlist before, the Adhan, and the playlist after.

#include "raravu_rarive/audio/media_metadata.h"
#include "raravu_rarive/core/clock.h"
#include "tone_bench.h"
#include "raravu_rarive/programme/rundown.h"
#include "raravu_rarive/settings/settings.h"
#include "raravu_rarive/time/scheduler.h"
#include "raravu_rarive/window/main_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

using namespace raravu_rarive;

namespace {

constexpr int RATE = 48000;
constexpr int WINDOW = RATE / 100;  // 10 ms analysis windows
constexpr double AUDIBLE = 0.001;   // a tone's amplitude above -60 dBFS is heard
constexpr double PLAYLIST_HZ = 400.0;  // whole cycles in a window: no leakage between the tones
constexpr double ADHAN_HZ = 1000.0;

// The station's clock, set to any instant, running on with real time from there.
class RunningClock : public Clock {
public:
    explicit RunningClock(const DateTime& start) { set(start); }
    DateTime now() const override {
        return DateTime::from_instant_us(base_.instant_us() + running_.nsecsElapsed() / 1000, QTimeZone::utc());
    }
    QTimeZone local_zone() const override { return QTimeZone::utc(); }
    void set(const DateTime& value) {
        base_ = value;
        running_.start();
    }

private:
    DateTime base_;
    QElapsedTimer running_;
};

// The amplitude of one frequency in each 10 ms window of the recording.
std::vector<double> tone_levels(const QByteArray& recorded, double frequency) {
    const auto* pcm = reinterpret_cast<const qint16*>(recorded.constData());
    const qint64 windows = recorded.size() / 2 / WINDOW;
    std::vector<double> levels(windows);
    const std::complex<double> step = std::polar(1.0, -2 * M_PI * frequency / RATE);
    for (qint64 w = 0; w < windows; ++w) {
        std::complex<double> sum = 0, turn = 1;
        for (int i = 0; i < WINDOW; ++i, turn *= step) sum += turn * (pcm[w * WINDOW + i] / 32768.0);
        levels[w] = 2.0 * std::abs(sum) / WINDOW;
    }
    return levels;
}

struct Prayer {
    QString key;
    DateTime minute;
    qint64 minute_at_ms = 0;  // recording time at which the clock read the minute
};

// First window at or after `from` (inclusive) and before `to` that is audible; -1 for none.
int first_audible(const std::vector<double>& levels, int from, int to) {
    for (int w = std::max(0, from); w < std::min<int>(int(levels.size()), to); ++w) {
        if (levels[w] > AUDIBLE) return w;
    }
    return -1;
}

int last_audible(const std::vector<double>& levels, int from, int to) {
    for (int w = std::min<int>(int(levels.size()), to) - 1; w >= std::max(0, from); --w) {
        if (levels[w] > AUDIBLE) return w;
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir data;
    qputenv("APPDATA", data.path().toUtf8());
    QApplication app(argc, argv);
    int count = 10;
    const QStringList arguments = app.arguments();
    if (const auto at = arguments.indexOf(QStringLiteral("--prayers")); at >= 0 && at + 1 < arguments.size())
        count = std::clamp(arguments[at + 1].toInt(), 1, 10);

    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    if (!pactl.waitForFinished(3000) || pactl.exitCode() != 0) {
        std::fprintf(stderr, "no PulseAudio server: source tools/null_sink.sh; start_null_sink\n");
        return 2;
    }

    const QDir folder(data.path());
    AppSettings stored;
    stored.language = QStringLiteral("en");
    stored.hourly_chime.enabled = false;
    for (int i = 0; i < 2; ++i) {
        const QString track = folder.filePath(QStringLiteral("track%1.wav").arg(i));
        write_tone(track, 40.0, PLAYLIST_HZ, RATE);
        stored.playlist.files << track;
    }
    stored.playlist.repeat_mode = QStringLiteral("all");
    SettingsStore(QDir(data_directory()).filePath(QStringLiteral("settings.json"))).save(stored);

    RunningClock clock(DateTime::from_wall(QDate(2026, 3, 10), QTime(0, 30), QTimeZone::utc()));
    MainWindow window(nullptr, clock);
    window.complete_start();
    std::vector<Prayer> prayers;
    for (const auto* day : {&window.scheduler->today, &window.scheduler->tomorrow}) {
        for (const char* key : {"fajr", "dhuhr", "asr", "maghrib", "isha"}) prayers.push_back({key, (*day)->times.at(key)});
    }
    prayers.resize(count);
    // Each Adhan is a planned event of its own, its protected window the length of the Adhan.
    for (const Prayer& prayer : prayers) {
        EventWithAudio wanted;
        wanted.event_id = prayer.key;
        wanted.kind = QStringLiteral("adhan");
        wanted.event_time = prayer.minute;
        // One file per prayer, as stations have: every Adhan is loaded afresh.
        wanted.main_path = folder.filePath(QStringLiteral("adhan-%1.wav").arg(prayer.key));
        if (!QFileInfo::exists(wanted.main_path)) write_tone(wanted.main_path, 3.0, ADHAN_HZ, RATE);
        wanted.duration_for = [](const QString& path) { return audio_duration_ms(path); };
        window._runtime_events.push_back(event_with_audio(wanted));
    }
    window._apply_active_transition_plan();

    QProcess parec;
    QByteArray recorded;
    QElapsedTimer elapsed;
    qint64 first_byte_at = -1;
    QObject::connect(&parec, &QProcess::readyReadStandardOutput, [&] {
        if (first_byte_at < 0) first_byte_at = elapsed.elapsed();
        recorded += parec.readAllStandardOutput();
    });
    elapsed.start();
    parec.start(QStringLiteral("parec"), {QStringLiteral("-d"), QStringLiteral("dazaro_null.monitor"),
                                          QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(RATE),
                                          QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=5")});
    if (!parec.waitForStarted(3000)) {
        std::fprintf(stderr, "parec could not be started\n");
        return 2;
    }
    window.playlist_controller->play_index(0);
    wait(2000);
    for (std::size_t i = 0; i < prayers.size(); ++i) {
        Prayer& prayer = prayers[i];
        // About four seconds before the minute; the scheduler's own one-second timer finds the
        // prayer. The lead differs by 97 ms from prayer to prayer, so that the minute meets the
        // timer at a different point of its second each time.
        const qint64 lead_ms = 4000 - qint64(i) * 97;
        clock.set(prayer.minute.add_us(-lead_ms * 1000));
        prayer.minute_at_ms = elapsed.elapsed() + lead_ms - first_byte_at;
        wait(4000 + 3000 + 4000);
        if (!window.playlist_controller->player->source().isValid() ||
            window.playlist_controller->player->playback_state() != QMediaPlayer::PlayingState)
            window.playlist_controller->play_index(0);  // a prayer that left it silent still gets measured
    }
    parec.terminate();
    if (!parec.waitForFinished(3000)) parec.kill();
    recorded += parec.readAllStandardOutput();

    const std::vector<double> playlist = tone_levels(recorded, PLAYLIST_HZ);
    const std::vector<double> adhan_levels = tone_levels(recorded, ADHAN_HZ);
    std::printf("prayer     Adhan after its minute   silence before the Adhan   silence after the Adhan\n");
    bool complete = true;
    double worst_late = 0, worst_before = 0, worst_after = 0;
    for (const Prayer& prayer : prayers) {
        const int minute = int(prayer.minute_at_ms / 10);
        const int onset = first_audible(adhan_levels, minute - 50, minute + 500);
        const int end = onset < 0 ? -1 : last_audible(adhan_levels, onset, onset + 600);
        const int before = onset < 0 ? -1 : last_audible(playlist, minute - 300, onset);
        const int back = end < 0 ? -1 : first_audible(playlist, end, end + 600);
        if (onset < 0 || before < 0 || back < 0) {
            std::printf("%-10s Adhan %s, playlist before %s, playlist after %s\n", qPrintable(prayer.key),
                        onset < 0 ? "not heard" : "heard", before < 0 ? "not heard" : "heard",
                        back < 0 ? "not heard" : "heard");
            complete = false;
            continue;
        }
        // Overlapping sound counts as no silence.
        const double late = (onset - minute) * 10.0, quiet_before = std::max(0, onset - before - 1) * 10.0,
                     quiet_after = std::max(0, back - end - 1) * 10.0;
        worst_late = std::max(worst_late, late);
        worst_before = std::max(worst_before, quiet_before);
        worst_after = std::max(worst_after, quiet_after);
        std::printf("%-10s %8.0f ms %24.0f ms %24.0f ms\n", qPrintable(prayer.key), late, quiet_before, quiet_after);
    }
    std::printf("worst      %8.0f ms %24.0f ms %24.0f ms   (targets 1000, 1500, 1500; %.1f s recorded)\n", worst_late,
                worst_before, worst_after, double(playlist.size()) / 100.0);
    return complete ? 0 : 1;
}
