// Time from process start to the first paint of the main window, against its floor: the first
// paint of a minimal Qt window of the same size, measured in the same run.
//
// Without arguments it runs itself five times as each kind of child, in turn (each with a fresh
// data folder, so the settings are the defaults), and prints every figure, the medians and their
// ratio. With "--child" it makes the application and the window as the program does, with
// "--minimal" a plain main window of the same size; either shows its window and prints the
// milliseconds from process start to its first paint and the CPU time spent by then (all
// threads), and the program's window how long the rest of its start takes after that paint. Runs on the offscreen platform unless a display is named (QT_QPA_PLATFORM, DISPLAY).
#include "raravu_rarive/window/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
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

double process_cpu_ms() {
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return used.tv_sec * 1000.0 + used.tv_nsec / 1e6;
}

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen) {
            seen = true;
            elapsed_ms = process_age_ms();
            cpu_ms = process_cpu_ms();
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }
    bool seen = false;
    double elapsed_ms = 0.0;
    double cpu_ms = 0.0;
};

std::unique_ptr<QMainWindow> make_window(bool minimal) {
    if (!minimal) return std::make_unique<raravu_rarive::MainWindow>();
    auto window = std::make_unique<QMainWindow>();
    window->resize(1450, 820);  // the program window's size
    return window;
}

int run_child(int argc, char** argv, bool minimal) {
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QElapsedTimer construction;
    construction.start();
    const std::unique_ptr<QMainWindow> window = make_window(minimal);
    const qint64 construction_ms = construction.elapsed();
    FirstPaint probe;
    window->installEventFilter(&probe);
    window->show();
    app.exec();
    // What the program does right after its first paint (here, or already in the loop's last
    // pass): the GUI thread is busy with it until then before it answers the operator.
    if (!minimal) static_cast<raravu_rarive::MainWindow*>(window.get())->complete_start();
    const double completion_ms = process_age_ms() - probe.elapsed_ms;
    std::printf("%.0f %lld %.0f %.0f\n", probe.elapsed_ms, static_cast<long long>(construction_ms), probe.cpu_ms,
                minimal ? 0.0 : completion_ms);
    return probe.seen ? 0 : 1;
}

// One start of a child; its first paint, construction and CPU milliseconds, or nothing when it failed.
std::optional<QList<QByteArray>> run_once(const QString& mode) {
    QTemporaryDir data;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("APPDATA"), data.path());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {mode});
    if (!child.waitForFinished(60000) || child.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(mode), child.readAllStandardError().constData());
        return std::nullopt;
    }
    return child.readAllStandardOutput().trimmed().split(' ');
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
    std::vector<double> paints, cpus, floor_paints, floor_cpus;
    for (int run = 0; run < 5; ++run) {
        const auto window = run_once(QStringLiteral("--child"));
        const auto minimal = run_once(QStringLiteral("--minimal"));
        if (!window || !minimal) return 1;
        paints.push_back(window->value(0).toDouble());
        cpus.push_back(window->value(2).toDouble());
        floor_paints.push_back(minimal->value(0).toDouble());
        floor_cpus.push_back(minimal->value(2).toDouble());
        std::printf("run %d: first paint %s ms after process start (CPU %s ms, window constructed in %s ms, start "
                    "completed in %s ms after it); minimal window %s ms (CPU %s ms)\n",
                    run + 1, window->value(0).constData(), window->value(2).constData(), window->value(1).constData(),
                    window->value(3).constData(), minimal->value(0).constData(), minimal->value(2).constData());
    }
    const double paint = median(paints);
    const double floor = median(floor_paints);
    std::printf("median: first paint %.0f ms (CPU %.0f ms), minimal window %.0f ms (CPU %.0f ms), ratio %.2f "
                "(CPU %.2f; target < 3)\n",
                paint, median(cpus), floor, median(floor_cpus), paint / floor, median(cpus) / median(floor_cpus));
    return 0;
}
