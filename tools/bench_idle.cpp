// What the program costs while it sits idle: the window is up, nothing plays and nothing is
// due, as an unattended machine spends most of its weeks. Starts a virtual X display (Xvfb),
// runs the real program on it with a fresh data folder, lets it settle, then measures its CPU
// time and its GUI thread's wakeups (context switches) over a span and prints the share of one
// core and the wakeups a second. Target: under 1 % of one core over 60 s. Run it under a
// sound server (for example after `source tools/null_sink.sh; start_null_sink`) to measure the
// players as they idle on an operator's machine.
//
// Usage: bench_idle [--seconds N] [--settle N] [--program PATH]
//   --seconds  the measured span (default 60)
//   --settle   the wait after the start before measuring (default 15)
//   --program  the program to run (default: dazaro beside this benchmark)

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

struct Usage {
    double cpu_seconds = 0.0;  // user and system time of the process and its reaped children
    // Context switches of the GUI thread, where the timers run: each one a wakeup. Other
    // threads come and go (helper programs' readers), so their counts do not add up.
    long long wakeups = 0;
};

long long switches_of(const QString& status_path) {
    QFile status(status_path);
    if (!status.open(QIODevice::ReadOnly)) return 0;
    long long total = 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
            total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return total;
}

bool read_usage(qint64 pid, Usage& usage) {
    const QString folder = QStringLiteral("/proc/%1").arg(pid);
    QFile stat(folder + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    // Fields after the command name, which is in parentheses and may hold spaces: utime,
    // stime, cutime and cstime are fields 14 to 17 of the whole line.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.value(0) == "Z") return false;  // ended, not yet reaped
    double ticks = 0.0;
    for (int i = 11; i <= 14; ++i) ticks += fields.value(i).toDouble();
    usage.cpu_seconds = ticks / double(sysconf(_SC_CLK_TCK));
    usage.wakeups = switches_of(folder + QStringLiteral("/task/%1/status").arg(pid));
    return true;
}

void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

int fail(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const auto option = [&arguments](const char* name, const QString& fallback) {
        const qsizetype at = arguments.indexOf(QLatin1String(name));
        return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : fallback;
    };
    const int seconds = option("--seconds", QStringLiteral("60")).toInt();
    const int settle = option("--settle", QStringLiteral("15")).toInt();
    const QString program = option("--program", QDir(app.applicationDirPath()).filePath(QStringLiteral("dazaro")));
    if (seconds <= 0 || settle < 0) return fail("--seconds needs a positive number, --settle one of zero or more");
    if (!QFile::exists(program)) return fail("no program to measure: build the dazaro target or give --program");
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) return fail("Xvfb is missing: tools/install_deps.sh installs it");

    // Xvfb picks a free display itself and names it once it accepts clients.
    QProcess display;
    display.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("1600x900x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
    QByteArray number;
    while (!number.endsWith('\n') && display.waitForReadyRead(10000)) number += display.readAllStandardOutput();
    if (number.trimmed().isEmpty()) {
        stop(display);
        return fail("the virtual display did not start");
    }

    QTemporaryDir data;
    QFile::setPermissions(data.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("APPDATA"), data.path());
    environment.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(number.trimmed()));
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
    Usage before;
    const bool first = read_usage(idle.processId(), before);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double span = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Usage after;
    const bool second = read_usage(idle.processId(), after);
    stop(idle);
    stop(display);
    if (!first || !second) return fail("the program ended before the measurement did");

    const double cpu = after.cpu_seconds - before.cpu_seconds;
    std::printf("idle program over %.0f s: %.2f %% of one core (%.2f s CPU), GUI thread %.1f wakeups/s\n", span,
                100.0 * cpu / span, cpu, double(after.wakeups - before.wakeups) / span);
    return 0;
}
