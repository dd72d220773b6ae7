// What the program costs while it sits idle: the window is up, nothing plays and nothing is
// due, as an unattended machine spends most of its weeks. Starts a virtual X display (Xvfb),
// runs the real program on it with a fresh data folder, lets it settle, then measures its CPU
// time and its GUI thread's wakeups (context switches) over a span and prints the share of one
// core and the wakeups a second. Target: at most 0.2 % of one core over 60 s. Run it under a
// sound server (for example after `source tools/null_sink.sh; start_null_sink`) to measure the
// players as they idle on an operator's machine.
//
// Usage: bench_idle [--seconds N] [--settle N] [--program PATH]
//   --seconds  the measured span (default 60)
//   --settle   the wait after the start before measuring (default 15)
//   --program  the program to run (default: dazaro beside this benchmark)

#include "bench_load.h"
#include "bench_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace bench_process;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString error;
    const Measure options = measure_options(app, 15, error);
    if (!error.isEmpty()) return fail(qPrintable(error));
    const int seconds = options.seconds, settle = options.settle;
    const QString& program = options.program;
    // Xvfb picks a free display itself and names it once it accepts clients.
    QProcess display;
    const QString display_name = start_display(display);
    if (display_name.isEmpty()) return fail("the virtual display did not start: tools/install_deps.sh installs Xvfb");

    QTemporaryDir data;
    QFile::setPermissions(data.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("APPDATA"), data.path());
    environment.insert(QStringLiteral("DISPLAY"), display_name);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // A sound server found through the caller's runtime folder (a desktop session, or
    // tools/null_sink.sh) gives the players a device, as on an operator's machine.
    if (!environment.contains(QStringLiteral("XDG_RUNTIME_DIR")))
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), data.path());
    QProcess idle;
    idle.setProcessEnvironment(environment);
    idle.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    idle.setStandardOutputFile(QProcess::nullDevice());
    idle.start(program, {});
    if (!idle.waitForStarted(10000)) {
        stop(display);
        return fail("the program did not start");
    }

    std::this_thread::sleep_for(std::chrono::seconds(settle));
    Figures figures;
    const bool measured = measure(idle.processId(), seconds, figures);
    stop(idle);
    stop(display);
    if (!measured) return fail("the program ended before the measurement did");
    print("idle program, window shown", figures, nullptr);
    std::printf("target: at most 0.2 %% of one core over the span: %s\n", figures.cpu_percent <= 0.2 ? "met" : "NOT MET");
    return 0;
}
