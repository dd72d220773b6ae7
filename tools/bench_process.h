#pragma once

// What the benchmarks that measure a running program share: a virtual X display to run it on,
// its CPU time and wakeups read from /proc, and its end.

#include "bench_load.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace bench_process {

// The timers of a playing station's GUI thread, of the kind Qt gives them by default, started
// on the calling thread with nothing in their slots: the playing track's envelope (25 ms, the
// first), the playlist's preload tick and the deck's position report (50 ms), the meters' fall
// (120 ms), the studio tick (250 ms), the clock, the scheduler, the Adhan's watch, the live and
// the power checks (1 s) and the health tick (5 s).
inline std::vector<std::unique_ptr<QTimer>> start_station_timers() {
    std::vector<std::unique_ptr<QTimer>> timers;
    for (int interval : {25, 50, 50, 120, 250, 1000, 1000, 1000, 1000, 1000, 5000}) {
        timers.push_back(std::make_unique<QTimer>());
        QObject::connect(timers.back().get(), &QTimer::timeout, [] {});
        timers.back()->start(interval);
    }
    return timers;
}

// Context switches of one thread so far: each one a wakeup.
inline long long switches_of(const QString& status_path) {
    QFile status(status_path);
    if (!status.open(QIODevice::ReadOnly)) return -1;
    long long total = 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
            total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return total;
}

// User and system time of the process (all its threads, living and ended) and of its reaped
// children, in seconds; negative once the process has ended.
// `path` names a thread's stat file instead (/proc/PID/task/TID/stat): that thread's own time.
inline double cpu_seconds_of(qint64 pid, const QString& path = {}) {
    QFile stat(path.isEmpty() ? QStringLiteral("/proc/%1/stat").arg(pid) : path);
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray line = stat.readAll();
    // Fields after the command name, which is in parentheses and may hold spaces: utime,
    // stime, cutime and cstime are fields 14 to 17 of the whole line.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.value(0) == "Z") return -1;  // ended, not yet reaped
    double ticks = 0.0;
    for (int i = 11; i <= 14; ++i) ticks += fields.value(i).toDouble();
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// The CPU time of the calling thread so far, in seconds.
inline double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The wakeups of every thread of a process over a span. Threads come and go (GStreamer's
// streaming threads, helper programs' readers), so the span is sampled: a thread counts from
// the first sample that sees it (from zero when it was born inside the span) to the last.
class Wakeups {
public:
    Wakeups(qint64 pid, qint64 gui_thread) : pid_(pid), gui_thread_(gui_thread) { sample(true); }

    void sample(bool first = false) {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(pid_);
        for (const QString& name : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const long long now = switches_of(tasks + QLatin1Char('/') + name + QStringLiteral("/status"));
            if (now < 0) continue;
            auto [entry, added] = threads_.try_emplace(name.toLongLong(), Count{first ? now : 0, now});
            entry->second.last = now;
        }
    }
    long long all() const {
        long long total = 0;
        for (const auto& [thread, count] : threads_) total += count.last - count.first;
        return total;
    }
    // The GUI thread, where the timers and the painting run.
    long long gui() const {
        const auto found = threads_.find(gui_thread_);
        return found == threads_.end() ? 0 : found->second.last - found->second.first;
    }

private:
    struct Count {
        long long first, last;
    };
    qint64 pid_, gui_thread_;
    std::map<qint64, Count> threads_;
};

struct Figures {
    double cpu_percent = 0.0;
    double wakeups = 0.0;      // a second, all threads
    double gui_wakeups = 0.0;  // a second, the main thread
    double load = 0.0;
    double gui_cpu_percent = 0.0;  // the main thread alone
};

// Measures `pid` over `seconds`; false when it ended first.
inline bool measure(qint64 pid, int seconds, Figures& figures) {
    const QString gui_thread = QStringLiteral("/proc/%1/task/%1/stat").arg(pid);
    const double cpu_before = cpu_seconds_of(pid);
    const double gui_before = cpu_seconds_of(pid, gui_thread);
    Wakeups wakeups(pid, pid);
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        wakeups.sample();
    }
    const double span = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu_after = cpu_seconds_of(pid);
    const double gui_after = cpu_seconds_of(pid, gui_thread);
    if (cpu_before < 0 || cpu_after < 0) return false;
    figures = {100.0 * (cpu_after - cpu_before) / span, double(wakeups.all()) / span, double(wakeups.gui()) / span,
               load_average(), 100.0 * (gui_after - gui_before) / span};
    return true;
}

inline void print(const char* what, const Figures& figures, const Figures* peer) {
    std::printf("%-34s %6.2f %% of one core (main thread %5.2f %%), %7.1f wakeups/s (main thread %6.1f)", what,
                figures.cpu_percent, figures.gui_cpu_percent, figures.wakeups, figures.gui_wakeups);
    if (peer && peer->cpu_percent > 0)
        std::printf(", %.2fx the CPU, %.2fx the wakeups", figures.cpu_percent / peer->cpu_percent,
                    figures.wakeups / std::max(1.0, peer->wakeups));
    std::printf("; load %.2f\n", figures.load);
    std::fflush(stdout);
}

inline int fail(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    return 1;
}

// What is measured: the span, the wait after the start before it, and the program.
struct Measure {
    int seconds = 0;
    int settle = 0;
    QString program;
};

// The value that follows `name` among the command's arguments; `fallback` without one.
inline QString option_value(const QStringList& arguments, const char* name, const QString& fallback) {
    const qsizetype at = arguments.indexOf(QLatin1String(name));
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : fallback;
}

// --seconds (60 by default), --settle and --program (dazaro beside the benchmark), or the reason
// they cannot be used.
inline Measure measure_options(const QCoreApplication& app, int default_settle, QString& error) {
    const QStringList arguments = app.arguments();
    const auto option = [&arguments](const char* name, const QString& fallback) { return option_value(arguments, name, fallback); };
    Measure measure{option("--seconds", QStringLiteral("60")).toInt(),
                    option("--settle", QString::number(default_settle)).toInt(),
                    option("--program", QDir(app.applicationDirPath()).filePath(QStringLiteral("dazaro")))};
    if (measure.seconds <= 0 || measure.settle < 0)
        error = QStringLiteral("--seconds needs a positive number, --settle one of zero or more");
    else if (!QFile::exists(measure.program))
        error = QStringLiteral("no program to measure: build the dazaro target or give --program");
    return measure;
}

inline void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// Starts Xvfb on a display it picks itself, with a screen of `size` ("WIDTHxHEIGHT"), and
// returns its name (":N"), or nothing.
inline QString start_display(QProcess& display, const QString& size = QStringLiteral("1600x900")) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) return {};
    display.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), size + QStringLiteral("x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
    QByteArray number;
    while (!number.endsWith('\n') && display.waitForReadyRead(10000)) number += display.readAllStandardOutput();
    if (number.trimmed().isEmpty()) {
        stop(display);
        return {};
    }
    return QLatin1Char(':') + QString::fromLatin1(number.trimmed());
}

}  // namespace bench_process
