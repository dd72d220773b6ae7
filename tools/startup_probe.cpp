// Runs the process entry with a stand-in window whose behaviour the environment picks, so
// tests can watch the start-up trace, the crash log and the exit code from outside.
//
//   PROBE_ACTION=quit:<code>     the event loop ends with <code> right after it starts
//   PROBE_ACTION=fail-window     building the window fails
//   PROBE_ACTION=throw-in-loop   a failure escapes the running event loop
//   PROBE_ACTION=segfault        a null-pointer write once the loop runs
//   PROBE_ACTION=abort           abort() once the loop runs
//   PROBE_ACTION=thread-throw    a failure escapes a worker thread
//   PROBE_TRAY=1                 a background start finds a system tray

#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/process/startup.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

using namespace raravu_rarive;

namespace {

void act(const QString& action) {
    if (action.startsWith(QLatin1String("quit:"))) {
        QApplication::exit(action.mid(5).toInt());
    } else if (action == QLatin1String("throw-in-loop")) {
        throw std::runtime_error("a handler failed while the window was up");
    } else if (action == QLatin1String("segfault")) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    } else if (action == QLatin1String("abort")) {
        std::abort();
    } else if (action == QLatin1String("thread-throw")) {
        std::thread([] { throw std::logic_error("a worker failed"); }).join();
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The crashes asked for here are expected: no core files.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);

    const QString action = qEnvironmentVariable("PROBE_ACTION", QStringLiteral("quit:0"));
    StartupOptions options;
    options.make_window = [action]() -> std::unique_ptr<QWidget> {
        if (action == QLatin1String("fail-window")) throw OSError(QStringLiteral("the settings folder cannot be read"));
        auto window = std::make_unique<QWidget>();
        QTimer::singleShot(0, window.get(), [action] { act(action); });
        return window;
    };
    options.tray_available = [] { return qEnvironmentVariable("PROBE_TRAY") == QLatin1String("1"); };
    return run_process(argc, argv, options);
}
