// Time from process start to the first paint of the main window.
//
// Without arguments it runs itself five times as a child (each with a fresh data folder, so the
// settings are the defaults) and prints every figure and the median. With "--child" it makes the
// application and the window as the program does, shows the window, and prints the elapsed
// milliseconds once the window has painted. Runs on the offscreen platform unless a display is
// named (QT_QPA_PLATFORM, DISPLAY).
#include "raravu_rarive/window/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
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

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen) {
            seen = true;
            elapsed_ms = process_age_ms();
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }
    bool seen = false;
    double elapsed_ms = 0.0;
};

int run_child(int argc, char** argv) {
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QElapsedTimer construction;
    construction.start();
    raravu_rarive::MainWindow window;
    const qint64 construction_ms = construction.elapsed();
    FirstPaint probe;
    window.installEventFilter(&probe);
    window.show();
    app.exec();
    std::printf("%.0f %lld\n", probe.elapsed_ms, static_cast<long long>(construction_ms));
    return probe.seen ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && QByteArray(argv[1]) == "--child") return run_child(argc, argv);

    QCoreApplication app(argc, argv);
    std::vector<double> figures;
    for (int run = 0; run < 5; ++run) {
        QTemporaryDir data;
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("APPDATA"), data.path());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
        if (!child.waitForFinished(60000) || child.exitCode() != 0) {
            std::fprintf(stderr, "run %d failed: %s\n", run + 1, child.readAllStandardError().constData());
            return 1;
        }
        const QList<QByteArray> values = child.readAllStandardOutput().trimmed().split(' ');
        figures.push_back(values.value(0).toDouble());
        std::printf("run %d: first paint %s ms after process start (window constructed in %s ms)\n",
                    run + 1, values.value(0).constData(), values.value(1).constData());
    }
    std::sort(figures.begin(), figures.end());
    std::printf("median: %.0f ms (target under 1500 ms)\n", figures[figures.size() / 2]);
    return 0;
}
