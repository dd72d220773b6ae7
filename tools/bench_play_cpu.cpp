// What playing costs against what playing alone costs: in one run, for a WAV and an MP3 file
// of music-like sound of five minutes, GStreamer's own player (gst-launch-1.0 playbin) plays the
// file, then the real program, on a virtual X display with a tray, plays the same file on the
// air with its window shown and its meters moving, and then with its window closed into the
// tray. Each is measured over the same span: its CPU time as a share of one core and the
// wakeups (context switches) of all its threads a second.
// Beside them, the floor of any program that keeps the timers a playing station must keep on its
// GUI thread whatever it shows: this benchmark runs the same timers with nothing in their slots
// on its own main thread over the same span, and adds that to the player's figure. Targets: at
// most 2 times the floor with the window shown, at most 1.25 times with it hidden.
// Measured a minute apart, the floor moves with the machine's load by as much as the targets'
// margins (0.8 to 1.25 % of a core in three runs of one hour): so each of the program's spans is
// also set against a floor measured beside it, over the same seconds, a second playbin playing
// the same file and the timers running on a thread of this benchmark; and the program's threads
// other than its main thread (its decoding, its sink and its sound-server connection) against
// that playbin's.
// Run it under a sound server (for example after `source tools/null_sink.sh; start_null_sink`):
// both players play into its default sink.
//
// Usage: bench_play_cpu [--seconds N] [--settle N] [--program PATH] [--format wav|mp3]
//   --seconds  each measured span (default 60)
//   --settle   the wait after each start (and after the window's close) before measuring (default 20)
//   --program  the program to run (default: dazaro beside this benchmark)
//   --format   one format alone (default: both, WAV first)

#include "bench_station.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

using namespace raravu_rarive;
using namespace bench_process;
using namespace bench_station;

namespace {

// Of the windows shown, the main window: the largest, where the tray icon's is a small one.
// Closed as a window manager's close button does, with the delete message of the window manager
// protocol, which the program answers by hiding into the tray. Nothing when none is shown.
std::optional<xcb_window_t> close_main_window(const QString& display, const QStringList& windows) {
    xcb_connection_t* connection = xcb_connect(display.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return std::nullopt;
    }
    std::optional<xcb_window_t> main;
    int largest = 0;
    for (const QString& name : windows) {
        const auto window = xcb_window_t(name.toULong());
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
        if (geometry && geometry->width * geometry->height > largest) {
            largest = geometry->width * geometry->height;
            main = window;
        }
        std::free(geometry);
    }
    const auto atom = [connection](const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    };
    if (main) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = *main;
        message.type = atom("WM_PROTOCOLS");
        message.data.data32[0] = atom("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        // Waited for: a server that reads the end of the connection before it has handled the
        // request drops it, and the window stays.
        std::free(xcb_request_check(connection, xcb_send_event_checked(connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT,
                                                                       reinterpret_cast<const char*>(&message))));
    }
    xcb_disconnect(connection);
    return main;
}

// The timers of a playing station's GUI thread (start_station_timers) over `seconds` on this
// thread.
Figures timers_alone(int seconds) {
    QEventLoop loop;
    const auto timers = start_station_timers();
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

// The floor over the same span as a measurement of the program: a second playbin playing the same
// file, started as the program settles, and the timers on a thread of their own.
class FloorBeside {
public:
    FloorBeside(const QString& music, const QProcessEnvironment& environment) : environment_(environment) {
        player_.setProcessEnvironment(environment);
        player_.setStandardOutputFile(QProcess::nullDevice());
        player_.start(QStringLiteral("gst-launch-1.0"), {QStringLiteral("-q"), QStringLiteral("playbin"),
                                                         QStringLiteral("uri=file://") + music});
        started_ = player_.waitForStarted(10000);
    }
    ~FloorBeside() { stop(player_); }

    // `pid` over `seconds`, and beside it the player and the timers; false when one of them
    // could not be measured, or the player does not sound.
    bool measure_with(qint64 pid, int seconds, Figures& program, Figures& player, Figures& floor) {
        if (!started_ || !sounding(player_.processId(), environment_)) return false;
        Figures timers;
        QThread* timing = QThread::create([&timers, seconds] { timers = timers_alone(seconds); });
        bool player_measured = false;
        std::thread playing([&] { player_measured = measure(player_.processId(), seconds, player); });
        timing->start();
        const bool measured = measure(pid, seconds, program);
        playing.join();
        timing->wait();
        delete timing;
        floor = {player.cpu_percent + timers.cpu_percent, player.wakeups + timers.wakeups, timers.gui_wakeups, timers.load};
        return measured && player_measured;
    }

private:
    QProcessEnvironment environment_;
    QProcess player_;
    bool started_ = false;
};

// A span of the program against the floor measured beside it.
void print_beside(const char* what, const Figures& program, const Figures& player, const Figures& floor) {
    print("  playbin beside it", player, nullptr);
    print("  the floor beside it", floor, nullptr);
    std::printf("  %s: %.2fx the floor beside it; its threads but the main one %.2f %% against playbin's %.2f %% (%.2fx)\n",
                what, program.cpu_percent / std::max(0.01, floor.cpu_percent), program.cpu_percent - program.gui_cpu_percent,
                player.cpu_percent, (program.cpu_percent - program.gui_cpu_percent) / std::max(0.01, player.cpu_percent));
    std::fflush(stdout);
}


// gst-launch-1.0 playbin playing `music` over the span; false when it does not sound.
bool measure_player(const QString& music, const QProcessEnvironment& environment, const Measure& options,
                    Figures& figures) {
    QProcess player;
    player.setProcessEnvironment(environment);
    player.setStandardOutputFile(QProcess::nullDevice());
    player.start(QStringLiteral("gst-launch-1.0"), {QStringLiteral("-q"), QStringLiteral("playbin"),
                                                    QStringLiteral("uri=file://") + music});
    if (!player.waitForStarted(10000)) return false;
    pause_for(std::min(options.settle, 5));
    const bool measured = sounding(player.processId(), environment) && measure(player.processId(), options.seconds, figures);
    stop(player);
    return measured;
}

// The program playing the station of `appdata`, shown and then hidden in the tray; the reason
// when it cannot be measured. The shown span is printed against `floor` as soon as it is
// measured: a window that does not close into the tray leaves it standing.
const char* measure_program(const QString& appdata, const QString& music, const QProcessEnvironment& environment,
                            const Measure& options, const Figures& floor, Figures& shown, Figures& hidden,
                            Figures& shown_floor, Figures& hidden_floor) {
    QProcess dazaro;
    const bool started = start_station(dazaro, options.program, {}, appdata, environment);
    const auto finish = [&dazaro](const char* message) {
        stop(dazaro);
        return message;
    };
    if (!started) return finish("the program did not start");
    const qint64 pid = dazaro.processId();
    Figures player;
    QStringList windows;
    {
        FloorBeside beside(music, environment);
        pause_for(options.settle);
        if (!sounding(pid, environment)) return finish("the program does not play the station's file");
        windows = shown_windows(pid, environment);
        if (windows.isEmpty()) return finish("the program shows no window");
        if (!beside.measure_with(pid, options.seconds, shown, player, shown_floor))
            return finish("the program or the playbin beside it ended before the measurement did");
    }
    print("program, window shown", shown, &floor);
    print_beside("shown", shown, player, shown_floor);
    const std::optional<xcb_window_t> main = close_main_window(environment.value(QStringLiteral("DISPLAY")), windows);
    if (!main) return finish("cannot reach the main window on the virtual display");
    // A busy machine may take the program a while to answer.
    bool closed = false;
    for (int wait = 0; wait < 20 && !closed; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        closed = !shown_windows(pid, environment).contains(QString::number(*main));
    }
    if (!closed) return finish("the window did not close into the tray");
    FloorBeside beside(music, environment);
    pause_for(options.settle);
    if (!sounding(pid, environment)) return finish("the program stopped playing when its window closed");
    if (!beside.measure_with(pid, options.seconds, hidden, player, hidden_floor))
        return finish("the program or the playbin beside it ended before the measurement did");
    print("program, window hidden in the tray", hidden, &floor);
    print_beside("hidden", hidden, player, hidden_floor);
    return finish(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString error;
    const Measure options = measure_options(app, 20, error);
    if (!error.isEmpty()) return fail(qPrintable(error));
    const QStringList arguments = app.arguments();
    const qsizetype format_at = arguments.indexOf(QStringLiteral("--format"));
    const QString format = format_at >= 0 ? arguments.value(format_at + 1) : QString();
    if (format_at >= 0 && format != QLatin1String("wav") && format != QLatin1String("mp3"))
        return fail("--format is wav or mp3");
    const QStringList formats = format.isEmpty() ? QStringList{QStringLiteral("wav"), QStringLiteral("mp3")} : QStringList{format};
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString unready_here = unready({"gst-launch-1.0", "pactl", "trayer", "xdotool"}, environment);
    if (!unready_here.isEmpty()) return fail(qPrintable(unready_here));

    QTemporaryDir work;
    QFile::setPermissions(work.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Five minutes, or long enough for the program's start, both of its spans and the close
    // between them.
    const QString wav = QDir(work.path()).filePath(QStringLiteral("music.wav"));
    write_music(wav, std::max(300, 2 * options.settle + 2 * options.seconds + 30));

    QProcess display;
    const QString display_name = start_display(display);
    if (display_name.isEmpty()) return fail("the virtual display did not start: tools/install_deps.sh installs Xvfb");
    QProcessEnvironment on_display = environment;
    on_display.insert(QStringLiteral("DISPLAY"), display_name);
    // The tray the window closes into.
    QProcess tray;
    tray.setProcessEnvironment(on_display);
    tray.setProcessChannelMode(QProcess::MergedChannels);
    tray.setStandardOutputFile(QProcess::nullDevice());
    tray.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("bottom")});
    pause_for(2);
    const auto finish = [&](const char* message) {
        stop(tray);
        stop(display);
        return message ? fail(message) : 0;
    };

    bool met = true;
    bool met_beside = true;
    for (const QString& suffix : formats) {
        // Each format on the air alone: a folder of its one file.
        const QString content = QDir(work.path()).filePath(QStringLiteral("content-") + suffix);
        QDir().mkpath(content);
        const QString music = QDir(content).filePath(QStringLiteral("music.") + suffix);
        if (suffix == QLatin1String("wav") ? !QFile::copy(wav, music) : !encode_mp3(wav, music))
            return finish("cannot write the station's file");
        const QString appdata = QDir(work.path()).filePath(QStringLiteral("appdata-") + suffix);
        if (!write_station(appdata, content)) return finish("cannot write the station's data folder");
        std::printf("%s\n", qPrintable(suffix.toUpper()));
        Figures player_figures;
        if (!measure_player(music, environment, options, player_figures))
            return finish("gst-launch-1.0 playbin did not play the file into the sound server");
        print("gst-launch-1.0 playbin", player_figures, nullptr);
        const Figures timers = timers_alone(options.seconds);
        print("the station's timers alone", timers, nullptr);
        const Figures floor{player_figures.cpu_percent + timers.cpu_percent, player_figures.wakeups + timers.wakeups,
                            timers.gui_wakeups, timers.load};
        print("the floor: playbin and the timers", floor, &player_figures);
        Figures shown, hidden, shown_floor, hidden_floor;
        if (const char* problem =
                measure_program(appdata, music, on_display, options, floor, shown, hidden, shown_floor, hidden_floor))
            return finish(problem);
        met = met && shown.cpu_percent <= 2.0 * floor.cpu_percent && hidden.cpu_percent <= 1.25 * floor.cpu_percent;
        met_beside = met_beside && shown.cpu_percent <= 2.0 * shown_floor.cpu_percent &&
                     hidden.cpu_percent <= 1.25 * hidden_floor.cpu_percent;
    }
    std::printf("targets: shown at most 2x, hidden at most 1.25x the floor's CPU: %s; against the floor beside: %s\n",
                met ? "met" : "NOT MET", met_beside ? "met" : "NOT MET");
    return finish(nullptr);
}
