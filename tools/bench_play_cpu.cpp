// What playing costs against what playing alone costs: in one run, GStreamer's own player
// (gst-launch-1.0 playbin) plays a generated file of music-like sound, then the real program,
// on a virtual X display with a tray, plays the same file on the air with its window shown and
// its meters moving, and then with its window closed into the tray. Each is measured over the
// same span: its CPU time as a share of one core and the wakeups (context switches) of all its
// threads a second, with the ratios of the program to the player. Targets: at most 3 times the
// player's CPU with the window shown, at most 1.5 times with it hidden.
// Beside them, the floor of any program that keeps the timers a playing station must keep on its
// GUI thread whatever it shows: this benchmark runs the same timers with nothing in their slots
// on its own main thread over the same span, and adds that to the player's figure.
// Run it under a sound server (for example after `source tools/null_sink.sh; start_null_sink`):
// both players play into its default sink.
//
// Usage: bench_play_cpu [--seconds N] [--settle N] [--program PATH]
//   --seconds  each measured span (default 60)
//   --settle   the wait after each start (and after the window's close) before measuring (default 20)
//   --program  the program to run (default: dazaro beside this benchmark)

#include "bench_load.h"
#include "bench_process.h"
#include "station_city.h"
#include "tone_bench.h"

#include "raravu_rarive/settings/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace raravu_rarive;
using namespace bench_process;

namespace {

constexpr int RATE = 44100;

// A stereo 16-bit WAV of a chord under a beat and a slow swell, with a little noise: levels
// that rise and fall several times a second in each channel differently, as music does, so
// that the meters keep moving.
void write_music(const QString& path, int seconds) {
    const qint64 frames = qint64(seconds) * RATE;
    QByteArray data(frames * 4, '\0');
    QRandomGenerator noise(7);
    for (qint64 i = 0; i < frames; ++i) {
        const double t = double(i) / RATE;
        const double chord = std::sin(2 * M_PI * 220 * t) + 0.6 * std::sin(2 * M_PI * 277.2 * t) +
                             0.5 * std::sin(2 * M_PI * 329.6 * t);
        const double beat = std::pow(1.0 - std::fmod(t * 2.1, 1.0), 3.0);
        const double swell = 0.55 + 0.45 * std::sin(2 * M_PI * 0.13 * t);
        for (int channel = 0; channel < 2; ++channel) {
            const double pan = channel == 0 ? 1.0 : 0.6 + 0.4 * std::sin(2 * M_PI * 0.31 * t);
            const double value = 0.3 * swell * pan * (0.35 * chord * (0.4 + 0.6 * beat) + 0.25 * (noise.generateDouble() - 0.5));
            const auto sample = qint16(std::lround(std::clamp(value, -1.0, 1.0) * 32767));
            data[4 * i + 2 * channel] = char(sample & 0xff);
            data[4 * i + 2 * channel + 1] = char((sample >> 8) & 0xff);
        }
    }
    write_wav(path, data, RATE, 2);
}

// A data folder whose settings put the content folder on the air: a daily broadcast of it in a
// city whose Dhuhr lies two hours ahead, so that no prayer comes near the run.
bool write_station(const QString& appdata, const QString& content) {
    const QString data = QDir(appdata).filePath(QStringLiteral("DAZARO/ZizareVurud"));
    if (!QDir().mkpath(data)) return false;
    AppSettings settings;
    settings.language = QStringLiteral("en");
    settings.location = city_with_dhuhr_at(next_whole_minute(system_clock().now().add_seconds(2 * 3600)));
    settings.custom_cities = {settings.location};
    DailyBroadcastConfig& daily = settings.daily_broadcast;
    daily.enabled = true;
    daily.content_folders = {content};
    daily.friday_folders = {content};
    daily.separator_sources.clear();
    daily.friday_separator_sources.clear();
    daily.morning_folder.clear();
    daily.evening_folder.clear();
    daily.night_folder.clear();
    QFile file(QDir(data).filePath(QStringLiteral("settings.json")));
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(QByteArray::fromStdString(settings_document_text(settings.to_dict())));
    return true;
}

QString output_of(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// Whether the process `pid` has a stream on the sound server that is not paused.
bool sounding(qint64 pid, const QProcessEnvironment& environment) {
    const QString streams = output_of(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")}, environment);
    for (const QString& stream : streams.split(QStringLiteral("Sink Input #"))) {
        if (stream.contains(QStringLiteral("application.process.id = \"%1\"").arg(pid)) &&
            stream.contains(QStringLiteral("Corked: no")))
            return true;
    }
    return false;
}

// The mapped windows of the process `pid`.
QStringList shown_windows(qint64 pid, const QProcessEnvironment& environment) {
    return output_of(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                                 QString::number(pid)},
                     environment)
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Closes the windows as a window manager's close button does: the delete message of the
// window manager protocol, which the program answers by hiding into the tray.
bool close_windows(const QString& display, const QStringList& windows) {
    xcb_connection_t* connection = xcb_connect(display.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const auto atom = [connection](const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    };
    const xcb_atom_t protocols = atom("WM_PROTOCOLS");
    const xcb_atom_t delete_window = atom("WM_DELETE_WINDOW");
    for (const QString& window : windows) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = xcb_window_t(window.toULong());
        message.type = protocols;
        message.data.data32[0] = delete_window;
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    }
    xcb_flush(connection);
    xcb_disconnect(connection);
    return true;
}

struct Figures {
    double cpu_percent = 0.0;
    double wakeups = 0.0;      // a second, all threads
    double gui_wakeups = 0.0;  // a second, the main thread
    double load = 0.0;
};

// Measures `pid` over `seconds`; false when it ended first.
bool measure(qint64 pid, int seconds, Figures& figures) {
    const double cpu_before = cpu_seconds_of(pid);
    Wakeups wakeups(pid, pid);
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        wakeups.sample();
    }
    const double span = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu_after = cpu_seconds_of(pid);
    if (cpu_before < 0 || cpu_after < 0) return false;
    figures = {100.0 * (cpu_after - cpu_before) / span, double(wakeups.all()) / span, double(wakeups.gui()) / span,
               load_average()};
    return true;
}

void print(const char* what, const Figures& figures, const Figures* peer) {
    std::printf("%-34s %6.2f %% of one core, %7.1f wakeups/s (main thread %6.1f)", what, figures.cpu_percent,
                figures.wakeups, figures.gui_wakeups);
    if (peer && peer->cpu_percent > 0)
        std::printf(", %.2fx the CPU, %.2fx the wakeups", figures.cpu_percent / peer->cpu_percent,
                    figures.wakeups / std::max(1.0, peer->wakeups));
    std::printf("; load %.2f\n", figures.load);
    std::fflush(stdout);
}


// The timers of a playing station's GUI thread, of the kind Qt gives them by default: the
// playing track's envelope (25 ms), the playlist's preload tick and the deck's position report
// (50 ms), the meters' fall (120 ms), the studio tick (250 ms), the clock, the scheduler, the
// Adhan's watch, the live and the power checks (1 s) and the health tick (5 s), over `seconds` on
// this thread with nothing in their slots.
Figures timers_alone(int seconds) {
    QEventLoop loop;
    std::vector<std::unique_ptr<QTimer>> timers;
    for (int interval : {25, 50, 50, 120, 250, 1000, 1000, 1000, 1000, 1000, 5000}) {
        timers.push_back(std::make_unique<QTimer>());
        QObject::connect(timers.back().get(), &QTimer::timeout, [] {});
        timers.back()->start(interval);
    }
    const QString status = QStringLiteral("/proc/self/task/%1/status").arg(gettid());
    const long long switches = switches_of(status);
    const double cpu = thread_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double span = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double wakeups = double(switches_of(status) - switches) / span;
    return {100.0 * (thread_cpu_seconds() - cpu) / span, wakeups, wakeups, load_average()};
}

void pause_for(int seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString error;
    const Measure options = measure_options(app, 20, error);
    if (!error.isEmpty()) return fail(qPrintable(error));
    const int seconds = options.seconds, settle = options.settle;
    const QString& program = options.program;
    for (const char* needed : {"gst-launch-1.0", "pactl", "trayer", "xdotool"}) {
        if (QStandardPaths::findExecutable(QLatin1String(needed)).isEmpty()) {
            std::fprintf(stderr, "%s is missing: tools/install_deps.sh installs it\n", needed);
            return 1;
        }
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("XDG_RUNTIME_DIR")) ||
        output_of(QStringLiteral("pactl"), {QStringLiteral("info")}, environment).isEmpty())
        return fail("no sound server answers: run under one (source tools/null_sink.sh; start_null_sink)");

    QTemporaryDir work;
    QFile::setPermissions(work.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString content = QDir(work.path()).filePath(QStringLiteral("content"));
    QDir().mkpath(content);
    // Long enough for the program's start, both of its spans and the close between them.
    const QString music = QDir(content).filePath(QStringLiteral("music.wav"));
    write_music(music, 3 * settle + 2 * seconds + 120);
    const QString appdata = QDir(work.path()).filePath(QStringLiteral("appdata"));
    if (!write_station(appdata, content)) return fail("cannot write the station's data folder");

    Figures player_figures;
    {
        QProcess player;
        player.setProcessEnvironment(environment);
        player.setStandardOutputFile(QProcess::nullDevice());
        player.start(QStringLiteral("gst-launch-1.0"), {QStringLiteral("-q"), QStringLiteral("playbin"),
                                                        QStringLiteral("uri=file://") + music});
        if (!player.waitForStarted(10000)) return fail("gst-launch-1.0 did not start");
        pause_for(std::min(settle, 5));
        const bool playing = sounding(player.processId(), environment);
        const bool measured = playing && measure(player.processId(), seconds, player_figures);
        stop(player);
        if (!measured) return fail("gst-launch-1.0 playbin did not play the file into the sound server");
    }
    print("gst-launch-1.0 playbin", player_figures, nullptr);
    const Figures timers = timers_alone(seconds);
    print("the station's timers alone", timers, nullptr);
    const Figures floor{player_figures.cpu_percent + timers.cpu_percent, player_figures.wakeups + timers.wakeups,
                        timers.gui_wakeups, timers.load};
    print("the floor: playbin and the timers", floor, &player_figures);

    QProcess display;
    const QString display_name = start_display(display);
    if (display_name.isEmpty()) return fail("the virtual display did not start: tools/install_deps.sh installs Xvfb");
    environment.insert(QStringLiteral("DISPLAY"), display_name);
    // The tray the window closes into.
    QProcess tray;
    tray.setProcessEnvironment(environment);
    tray.setProcessChannelMode(QProcess::MergedChannels);
    tray.setStandardOutputFile(QProcess::nullDevice());
    tray.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("bottom")});
    pause_for(2);
    QProcessEnvironment station = environment;
    station.insert(QStringLiteral("APPDATA"), appdata);
    station.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess dazaro;
    dazaro.setProcessEnvironment(station);
    dazaro.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    dazaro.setStandardOutputFile(QProcess::nullDevice());
    dazaro.start(program, {});
    const auto finish = [&](const char* message) {
        stop(dazaro);
        stop(tray);
        stop(display);
        return message ? fail(message) : 0;
    };
    if (!dazaro.waitForStarted(10000)) return finish("the program did not start");
    const qint64 pid = dazaro.processId();
    pause_for(settle);
    if (!sounding(pid, environment)) return finish("the program does not play the station's file");
    const QStringList windows = shown_windows(pid, environment);
    if (windows.isEmpty()) return finish("the program shows no window");
    Figures shown;
    if (!measure(pid, seconds, shown)) return finish("the program ended before the measurement did");
    print("program, window shown", shown, &player_figures);

    if (!close_windows(display_name, windows)) return finish("cannot reach the virtual display");
    pause_for(3);
    if (!shown_windows(pid, environment).isEmpty()) return finish("the window did not close into the tray");
    pause_for(settle);
    if (!sounding(pid, environment)) return finish("the program stopped playing when its window closed");
    Figures hidden;
    if (!measure(pid, seconds, hidden)) return finish("the program ended before the measurement did");
    print("program, window hidden in the tray", hidden, &player_figures);
    std::printf("targets: shown at most 3x, hidden at most 1.5x the player's CPU\n");
    return finish(nullptr);
}
