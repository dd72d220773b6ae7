// What the cheapest repaints cost on this machine's display path, against which the meters'
// painting can be weighed. A child process shows a plain window of the program's size on a
// virtual X display, runs the timers of a playing station's GUI thread with nothing in their
// slots (as bench_play_cpu's floor does) and, on the ticks of the 25 ms timer, repaints two
// plain widgets the sizes of the areas the master and the needle meters repaint, each filled
// with one colour, PASSES times a second on average. It is measured over the span with no
// repaints and then with them; the difference is what the repaints alone cost: one paint pass
// and one flush to X each, the least a window that shows moving meters pays per frame.
//
// Usage: bench_repaint_floor [--seconds N] [--passes N]
//   --seconds  each measured span (default 30)
//   --passes   repaints a second (default 14: the program's paint passes a second, playing with
//              its window shown)

#include "bench_process.h"

#include "raravu_rarive/process/startup.h"

#include <QApplication>
#include <QPainter>
#include <QProcess>
#include <QThread>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

using namespace bench_process;

namespace {

class Plain : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), (++paints_ & 1) ? QColor(0x1f, 0x6f, 0x4a) : QColor(0x2a, 0x8a, 0x5c));
    }

private:
    unsigned paints_ = 0;
};

int run_child(int argc, char** argv, int passes) {
    // The program's way to the display.
    raravu_rarive::choose_platform_backends();
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1450, 820);  // the program window's size
    Plain master(&window), needles(&window);
    master.setGeometry(120, 420, 200, 46);  // about 9,100 pixels, as the master meter repaints
    needles.setGeometry(700, 24, 158, 72);  // about 11,400 pixels, as the needle meter repaints
    window.show();
    const auto timers = start_station_timers();
    // The repaints ride the 25 ms timer's ticks, as the program's ride its timers' ticks.
    double due = 0.0;
    QObject::connect(timers.front().get(), &QTimer::timeout, [&] {
        due += passes / 40.0;
        if (due < 1.0) return;
        due -= 1.0;
        master.update();
        needles.update();
    });
    return app.exec();
}

// The child over `seconds`, after it has settled; false when it did not run.
bool measure_child(const QProcessEnvironment& environment, int passes, int seconds, Figures& figures) {
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), QString::number(passes)});
    if (!child.waitForStarted(10000)) return false;
    QThread::sleep(3);
    const bool measured = measure(child.processId(), seconds, figures);
    stop(child);
    return measured;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0) return run_child(argc, argv, atoi(argv[2]));
    QCoreApplication app(argc, argv);
    const int seconds = option_value(app.arguments(), "--seconds", QStringLiteral("30")).toInt();
    const int passes = option_value(app.arguments(), "--passes", QStringLiteral("14")).toInt();
    if (seconds <= 0 || passes <= 0 || passes > 40) return fail("--seconds is above 0, --passes from 1 to 40");

    QProcess display;
    const QString display_name = start_display(display);
    if (display_name.isEmpty()) return fail("the virtual display did not start: tools/install_deps.sh installs Xvfb");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_name);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    Figures quiet, painting;
    const bool measured = measure_child(environment, 0, seconds, quiet) && measure_child(environment, passes, seconds, painting);
    stop(display);
    if (!measured) return fail("the window did not run on the virtual display");
    print("the timers alone", quiet, nullptr);
    const QByteArray what = QByteArray::number(passes) + " plain repaints a second";
    print(what.constData(), painting, &quiet);
    std::printf("the repaints alone: %.2f %% of one core, %.0f us a repaint\n", painting.cpu_percent - quiet.cpu_percent,
                1e4 * (painting.cpu_percent - quiet.cpu_percent) / passes);
    return 0;
}
