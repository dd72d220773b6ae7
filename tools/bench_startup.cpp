// Time from process start to the first paint of the main window, against its floor: the first
// paint of a minimal Qt window of the same size, measured in the same run.
//
// Without arguments it runs itself five times as each kind of child, in turn (each with a fresh
// data folder, so the settings are the defaults), and prints every figure, the medians and their
// ratio. With "--child" it makes the application and the window as the program does, with
// "--minimal" a plain main window of the same size; either shows its window and prints the
// milliseconds from process start to its first paint and the CPU time spent by then (all
// threads), and the program's window how long the rest of its start takes after that paint.
// Runs on the offscreen platform unless a display is named (QT_QPA_PLATFORM, DISPLAY). "--rows N"
// gives the program's window a playlist of N tracks in its settings; with "--unknown-lengths" the
// tracks are empty files on disk with no stored length, which the start has to measure.
#include "bench_load.h"
#include "bench_playlist_document.h"

#include "raravu_rarive/process/startup.h"
#include "raravu_rarive/window/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Milliseconds since this process was started by the kernel (10 ms resolution of the stat file).
double process_age_ms() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return 0.0;
    const QByteArray line = stat.readAll();
    // Fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double start_ticks = fields.value(19).toDouble();  // field 22 of the whole line
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double now_ms = now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
    return now_ms - start_ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

double cpu_ms(clockid_t clock) {
    timespec used{};
    clock_gettime(clock, &used);
    return used.tv_sec * 1000.0 + used.tv_nsec / 1e6;
}

double process_cpu_ms() { return cpu_ms(CLOCK_PROCESS_CPUTIME_ID); }

// The GUI thread's own CPU time: what a pass costs without the time the thread waited for a core,
// which on a loaded machine is most of a long pass.
double gui_thread_cpu_ms() { return cpu_ms(CLOCK_THREAD_CPUTIME_ID); }

// The longest the GUI thread went without turning its event loop, from the first paint on: a 1 ms
// timer notes every gap between its ticks. The program's window is watched until its start has
// completed and every page has joined it, the minimal window for as long (WATCH_MS at least).
class StallWatch : public QObject {
public:
    explicit StallWatch(raravu_rarive::MainWindow* window) : window_(window) {
        ticker_.setTimerType(Qt::PreciseTimer);
        ticker_.setInterval(1);
        connect(&ticker_, &QTimer::timeout, this, &StallWatch::tick);
    }
    void start() {
        since_paint_.start();
        since_tick_.start();
        cpu_at_tick_ = gui_thread_cpu_ms();
        ticker_.start();
    }
    double longest_ms = 0.0;          // the whole watch
    double first_pass_ms = 0.0;       // the pass of the first paint itself
    double longest_after_ms = 0.0;    // the passes after it
    double longest_cpu_ms = 0.0;      // the GUI thread's CPU time in the longest pass by that measure
    double longest_joining_ms = 0.0;  // once the start has completed: the pages joining
    double completed_ms = 0.0;        // the start completed, after the first paint
    double joined_ms = 0.0;           // the last page joined, after the first paint

private:
    static constexpr qint64 WATCH_MS = 1000;
    void tick() {
        const double gap = double(since_tick_.nsecsElapsed()) / 1e6;
        since_tick_.restart();
        const double cpu = gui_thread_cpu_ms();
        longest_cpu_ms = std::max(longest_cpu_ms, cpu - std::exchange(cpu_at_tick_, cpu));
        longest_ms = std::max(longest_ms, gap);
        if (ticks_++ == 0) {
            first_pass_ms = gap;
        } else {
            longest_after_ms = std::max(longest_after_ms, gap);
        }
        if (!window_) {
            if (since_paint_.elapsed() >= WATCH_MS) finish();
            return;
        }
        if (completed_ms == 0.0) {
            if (window_->_start_completed) completed_ms = double(since_paint_.nsecsElapsed()) / 1e6;
            return;
        }
        longest_joining_ms = std::max(longest_joining_ms, gap);
        if (!window_->_pages_held()) {
            joined_ms = double(since_paint_.nsecsElapsed()) / 1e6;
            finish();
        }
    }
    void finish() {
        ticker_.stop();
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
    raravu_rarive::MainWindow* window_;
    QTimer ticker_;
    QElapsedTimer since_paint_;
    QElapsedTimer since_tick_;
    double cpu_at_tick_ = 0.0;
    int ticks_ = 0;
};

class FirstPaint : public QObject {
public:
    explicit FirstPaint(StallWatch& watch) : watch_(watch) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen) {
            seen = true;
            elapsed_ms = process_age_ms();
            cpu_ms = process_cpu_ms();
            watch_.start();
        }
        return QObject::eventFilter(watched, event);
    }
    bool seen = false;
    double elapsed_ms = 0.0;
    double cpu_ms = 0.0;

private:
    StallWatch& watch_;
};

std::unique_ptr<QMainWindow> make_window(bool minimal) {
    if (!minimal) return std::make_unique<raravu_rarive::MainWindow>();
    auto window = std::make_unique<QMainWindow>();
    window->resize(1450, 820);  // the program window's size
    return window;
}

int run_child(int argc, char** argv, bool minimal) {
    // The program's window on the backends the program chooses; the minimal window on Qt's own way
    // to the display, with the program's media backend (Qt's default one fails without a sound card).
    if (minimal) {
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    } else {
        raravu_rarive::choose_platform_backends();
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QElapsedTimer construction;
    construction.start();
    const std::unique_ptr<QMainWindow> window = make_window(minimal);
    const qint64 construction_ms = construction.elapsed();
    StallWatch watch(minimal ? nullptr : static_cast<raravu_rarive::MainWindow*>(window.get()));
    FirstPaint probe(watch);
    window->installEventFilter(&probe);
    window->show();
    app.exec();
    // paint, construction, CPU, start completed, last page joined, longest stall, longest stall
    // while the pages join, the first paint's own pass, longest stall after it, most GUI-thread CPU
    // time in one pass
    std::printf("%.0f %lld %.0f %.0f %.0f %.1f %.1f %.1f %.1f %.1f\n", probe.elapsed_ms,
                static_cast<long long>(construction_ms), probe.cpu_ms, watch.completed_ms, watch.joined_ms,
                watch.longest_ms, watch.longest_joining_ms, watch.first_pass_ms, watch.longest_after_ms,
                watch.longest_cpu_ms);
    return probe.seen ? 0 : 1;
}

// One start of a child; its first paint, construction and CPU milliseconds, or nothing when it failed.
// The program's window finds a playlist of `rows` tracks in its settings when `rows` is not 0:
// `unknown`, when given, instead of the document's tracks and their lengths.
std::optional<QList<QByteArray>> run_once(const QString& mode, int rows, const QStringList& unknown) {
    QTemporaryDir data;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("APPDATA"), data.path());
    if (rows > 0 && mode == QLatin1String("--child")) {
        qputenv("APPDATA", data.path().toUtf8());
        raravu_rarive::AppSettings settings = playlist_settings(rows);
        if (!unknown.isEmpty()) {
            settings.playlist.files = unknown;
            settings.playlist.durations_ms.clear();
        }
        raravu_rarive::SettingsStore().save(settings);
    }
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {mode});
    if (!child.waitForFinished(60000) || child.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(mode), child.readAllStandardError().constData());
        return std::nullopt;
    }
    return child.readAllStandardOutput().trimmed().split(' ');
}

// `rows` empty audio files in `folder`: files the start finds with no length.
QStringList empty_tracks(const QString& folder, int rows) {
    QStringList files;
    for (int i = 0; i < rows; ++i) {
        files << QStringLiteral("%1/track-%2.mp3").arg(folder).arg(i, 6, 10, QLatin1Char('0'));
        QFile(files.back()).open(QIODevice::WriteOnly);
    }
    return files;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "--child" || mode == "--minimal") return run_child(argc, argv, mode == "--minimal");

    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const qsizetype rows_at = arguments.indexOf(QStringLiteral("--rows"));
    const int rows = rows_at > 0 ? arguments.value(rows_at + 1).toInt() : 0;
    QTemporaryDir tracks;
    const QStringList unknown =
        arguments.contains(QStringLiteral("--unknown-lengths")) ? empty_tracks(tracks.path(), rows) : QStringList();
    const double load_at_start = load_average();
    std::vector<double> paints, cpus, floor_paints, floor_cpus, stalls, joining_stalls, floor_stalls, paint_passes,
        after_stalls, pass_cpus;
    for (int run = 0; run < 5; ++run) {
        const auto window = run_once(QStringLiteral("--child"), rows, unknown);
        const auto minimal = run_once(QStringLiteral("--minimal"), rows, unknown);
        if (!window || !minimal) return 1;
        paints.push_back(window->value(0).toDouble());
        cpus.push_back(window->value(2).toDouble());
        stalls.push_back(window->value(5).toDouble());
        joining_stalls.push_back(window->value(6).toDouble());
        paint_passes.push_back(window->value(7).toDouble());
        after_stalls.push_back(window->value(8).toDouble());
        pass_cpus.push_back(window->value(9).toDouble());
        floor_paints.push_back(minimal->value(0).toDouble());
        floor_cpus.push_back(minimal->value(2).toDouble());
        floor_stalls.push_back(minimal->value(5).toDouble());
        std::printf("run %d: first paint %s ms after process start (CPU %s ms, window constructed in %s ms, start "
                    "completed %s ms after it, every page joined at %s ms; longest GUI stall %s ms: the first paint's "
                    "own pass %s ms, %s ms after it, %s ms while the pages join; most GUI-thread CPU in one pass %s ms); "
                    "minimal window %s ms (CPU %s ms; longest GUI stall %s ms)\n",
                    run + 1, window->value(0).constData(), window->value(2).constData(), window->value(1).constData(),
                    window->value(3).constData(), window->value(4).constData(), window->value(5).constData(),
                    window->value(7).constData(), window->value(8).constData(), window->value(6).constData(),
                    window->value(9).constData(), minimal->value(0).constData(), minimal->value(2).constData(),
                    minimal->value(5).constData());
    }
    const double paint = median(paints);
    const double floor = median(floor_paints);
    std::printf("load average %.2f at the start, %.2f at the end\n", load_at_start, load_average());
    std::printf("median: first paint %.0f ms (CPU %.0f ms), minimal window %.0f ms (CPU %.0f ms), ratio %.2f "
                "(CPU %.2f; target <= 2.5)\n",
                paint, median(cpus), floor, median(floor_cpus), paint / floor, median(cpus) / median(floor_cpus));
    std::printf("median longest GUI stall from the first paint until every page has joined: %.1f ms (%.1f ms while "
                "the pages join; worst run %.1f ms); minimal window %.1f ms (target <= 50 ms)\n",
                median(stalls), median(joining_stalls), *std::max_element(stalls.begin(), stalls.end()),
                median(floor_stalls));
    std::printf("of it, the first paint's own pass: median %.1f ms (worst %.1f ms); every pass after it: median "
                "longest %.1f ms (worst %.1f ms)\n",
                median(paint_passes), *std::max_element(paint_passes.begin(), paint_passes.end()), median(after_stalls),
                *std::max_element(after_stalls.begin(), after_stalls.end()));
    std::printf("the GUI thread's own CPU time in its costliest pass (the stall less the waits for a core): median "
                "%.1f ms (worst %.1f ms)\n",
                median(pass_cpus), *std::max_element(pass_cpus.begin(), pass_cpus.end()));
    return 0;
}
