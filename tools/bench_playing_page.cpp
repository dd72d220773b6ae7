// What the "Playing now" page costs while a day's rundown plays: the real program, on a virtual
// X display of 1920×1080 with its window at the screen's size, puts a folder of some hundreds of
// music-like files of 2 to 7 minutes on the air, once showing the dashboard and once opened on
// the "Playing now" page, in turns, each measured over the same span after the same settling.
// Both sides run in one run, so a busy machine weighs on both alike. Target: the page at most
// 1.2 times the dashboard's CPU.
// Run it under a sound server (for example after `source tools/null_sink.sh; start_null_sink`).
//
// Usage: bench_playing_page [--seconds N] [--settle N] [--program PATH] [--rows N] [--runs N] [--format wav|mp3] [--planned]
//   --seconds  each measured span (default 30)
//   --settle   the wait after each start before measuring (default 20)
//   --rows     the files of the folder on the air (default 300)
//   --runs     the turns of dashboard and page (default 3)
//   --format   the files' format (default wav)
//   --planned  every file of the folder on the air as one stored rundown, a playlist of --rows
//              rows, instead of the day's rundown that the program makes of the folder

#include "bench_station.h"

#include "raravu_rarive/time/broadcast_windows.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

using namespace bench_process;
using namespace bench_station;

namespace {

const char* const SCREEN = "1920x1080";

QString option(const QStringList& arguments, const char* name, const QString& fallback) {
    const qsizetype at = arguments.indexOf(QLatin1String(name));
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : fallback;
}

// A folder of `rows` files cycling through six lengths of 2 to 7 minutes, each name its own:
// links to six files written once, so that the folder holds a day without its bytes.
bool write_folder(const QString& work, const QString& content, int rows, bool mp3) {
    if (!QDir().mkpath(content)) return false;
    QStringList lengths;
    for (int minutes = 2; minutes <= 7; ++minutes) {
        const QString wav = QDir(work).filePath(QStringLiteral("music-%1.wav").arg(minutes));
        write_music(wav, minutes * 60);
        QString file = wav;
        if (mp3) {
            file = QDir(work).filePath(QStringLiteral("music-%1.mp3").arg(minutes));
            if (!encode_mp3(wav, file)) return false;
        }
        lengths << file;
    }
    const QString suffix = mp3 ? QStringLiteral(".mp3") : QStringLiteral(".wav");
    for (int row = 0; row < rows; ++row) {
        const QString name = QStringLiteral("track %1").arg(row + 1, 3, 10, QLatin1Char('0')) + suffix;
        if (!QFile::link(lengths[row % lengths.size()], QDir(content).filePath(name))) return false;
    }
    return true;
}

// Puts the folder's files on the air as one stored rundown of today, ready and planned from half
// a minute ago, with their lengths known and nothing to generate: a playlist of every file,
// which the program takes up as it starts, however long the folder.
bool plan_folder(const QString& appdata, const QString& content) {
    const SettingsStore store(QDir(appdata).filePath(QStringLiteral("DAZARO/ZizareVurud/settings.json")));
    AppSettings settings = store.load();
    DailyBroadcastConfig& daily = settings.daily_broadcast;
    daily.generation_mode = QStringLiteral("manual");
    const DateTime now = local_now().without_fraction();
    daily.last_generated_on = now.date().toString(Qt::ISODate);
    RundownManifest& manifest = daily.active_manifest;
    manifest.day = daily.last_generated_on;
    manifest.generated_at = manifest.starts_at = now.iso();
    manifest.status = QStringLiteral("ready");
    DateTime start = now.add_seconds(-30);
    for (const QFileInfo& file : QDir(content).entryInfoList(QDir::Files, QDir::Name)) {
        const QString path = file.absoluteFilePath();
        // The six lengths of write_folder, by the file each name links to.
        const std::int64_t length = file.symLinkTarget().section(QLatin1Char('-'), -1).section(QLatin1Char('.'), 0, 0).toLongLong() * 60000;
        RundownItem item;
        item.path = path;
        item.kind = QStringLiteral("content");
        item.planned_start = start.iso();
        item.duration_ms = length;
        manifest.items.push_back(item);
        settings.playlist.files << path;
        settings.playlist.durations_ms[path] = length;
        start = start.add_us(length * 1000);
    }
    manifest.ends_at = start.iso();
    settings.playlist.current_index = 0;
    store.save(settings);
    return !manifest.items.empty();
}

// Starts the program on `page` (the dashboard when empty) with a fresh data folder, lets it
// settle and measures it; false with `error` set when it does not play.
bool run_program(const QString& program, const QString& page, const QProcessEnvironment& environment,
                 const QString& work, const QString& content, bool planned, const Measure& options, Figures& figures,
                 const char*& error) {
    const QString appdata = QDir(work).filePath(QStringLiteral("appdata"));
    QDir(appdata).removeRecursively();
    if (!write_station(appdata, content) || (planned && !plan_folder(appdata, content))) {
        error = "cannot write the station's data folder";
        return false;
    }
    QProcess dazaro;
    const QStringList arguments = page.isEmpty() ? QStringList() : QStringList{QStringLiteral("--screenshot-page=") + page};
    error = start_station(dazaro, program, arguments, appdata, environment) ? nullptr : "the program did not start";
    // With no window manager on the display, the window keeps its own size: it is given the
    // screen's, as an operator's maximised window has.
    const QString size = QString::fromLatin1(SCREEN);
    if (!error)
        output_of(QStringLiteral("xdotool"),
                  {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                   QString::number(dazaro.processId()), QStringLiteral("--name"), QStringLiteral("."), QStringLiteral("windowmove"), QStringLiteral("0"), QStringLiteral("0"),
                   QStringLiteral("windowsize"), size.section(QLatin1Char('x'), 0, 0), size.section(QLatin1Char('x'), 1, 1)},
                  environment);
    if (!error) std::this_thread::sleep_for(std::chrono::seconds(options.settle));
    if (!error && !sounding(dazaro.processId(), environment)) error = "the program does not play the station's files";
    if (!error && !measure(dazaro.processId(), options.seconds, figures)) error = "the program ended before the measurement did";
    stop(dazaro);
    return !error;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString problem;
    Measure options = measure_options(app, 20, problem);
    const QStringList arguments = app.arguments();
    if (!arguments.contains(QStringLiteral("--seconds"))) options.seconds = 30;
    const int rows = option(arguments, "--rows", QStringLiteral("300")).toInt();
    const int runs = option(arguments, "--runs", QStringLiteral("3")).toInt();
    const QString format = option(arguments, "--format", QStringLiteral("wav"));
    const bool planned = arguments.contains(QStringLiteral("--planned"));
    if (problem.isEmpty() && (rows <= 0 || runs <= 0)) problem = QStringLiteral("--rows and --runs need positive numbers");
    if (problem.isEmpty() && format != QLatin1String("wav") && format != QLatin1String("mp3"))
        problem = QStringLiteral("--format is wav or mp3");
    if (!problem.isEmpty()) return fail(qPrintable(problem));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString unready_here = unready({"gst-launch-1.0", "pactl", "xdotool"}, environment);
    if (!unready_here.isEmpty()) return fail(qPrintable(unready_here));

    QTemporaryDir work;
    QFile::setPermissions(work.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString content = QDir(work.path()).filePath(QStringLiteral("content"));
    if (!write_folder(work.path(), content, rows, format == QLatin1String("mp3"))) return fail("cannot write the station's files");

    QProcess display;
    const QString display_name = start_display(display, QString::fromLatin1(SCREEN));
    if (display_name.isEmpty()) return fail("the virtual display did not start: tools/install_deps.sh installs Xvfb");
    environment.insert(QStringLiteral("DISPLAY"), display_name);
    std::printf("%d %s files of 2 to 7 minutes on the air, %s, spans of %d s after %d s\n", rows, qPrintable(format),
                SCREEN, options.seconds, options.settle);
    double worst = 0.0;
    for (int run = 1; run <= runs; ++run) {
        Figures home, page;
        const char* error = nullptr;
        if (!run_program(options.program, {}, environment, work.path(), content, planned, options, home, error) ||
            !run_program(options.program, QStringLiteral("playing_now_page"), environment, work.path(), content, planned,
                         options, page, error)) {
            stop(display);
            return fail(error);
        }
        std::printf("run %d\n", run);
        print("  the dashboard shown", home, nullptr);
        print("  the \"Playing now\" page shown", page, &home);
        worst = std::max(worst, page.cpu_percent / std::max(1e-9, home.cpu_percent));
    }
    stop(display);
    std::printf("target: the page at most 1.2x the dashboard's CPU: worst %.2fx, %s\n", worst,
                worst <= 1.2 ? "met" : "NOT MET");
    return 0;
}
