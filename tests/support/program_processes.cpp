/*
 * Finds, watches and ends the programs of a test by reading /proc. processes_of knows them by the
 * APPDATA value in their environment together with their executable, so a program has to be
 * started with the value that is searched for, as program_environment sets it. A zombie counts as
 * ended throughout, since it stays listed until its parent collects it.
 */
#include "support/program_processes.h"

#include "support/test_env.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <unistd.h>

namespace raravu_rarive::test_support {

namespace {

QStringList split_nul(const QByteArray& bytes) {
    QStringList parts;
    for (const QByteArray& part : bytes.split('\0')) {
        // Drops the empty part after the final zero byte, and with it any empty argument of a
        // command line.
        if (!part.isEmpty()) parts << QString::fromLocal8Bit(part);
    }
    return parts;
}

}  // namespace

std::vector<Running> processes_of(const QString& appdata, const QString& program) {
    std::vector<Running> found;
    const QString wanted = QStringLiteral("APPDATA=") + appdata;
    // Resolved through symbolic links, because /proc/<pid>/exe leads to the real file and a linked
    // path would never match it.
    const QString executable = QFileInfo(program).canonicalFilePath();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const pid_t pid = pid_t(entry.toInt(&numeric));
        if (!numeric || pid == ::getpid()) continue;
        const QString base = QStringLiteral("/proc/") + entry;
        if (!split_nul(read_file(base + QStringLiteral("/environ"))).contains(wanted)) continue;
        const QByteArray stat = read_file(base + QStringLiteral("/stat"));
        // The program name stands in parentheses and may itself hold spaces or a parenthesis, so
        // the last one is sought. In "42 (a) b) S 1" the state letter S is two places after it.
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0 || stat.mid(close + 2, 1) == "Z") continue;
        if (QFileInfo(base + QStringLiteral("/exe")).canonicalFilePath() != executable) continue;
        found.push_back({pid, split_nul(read_file(base + QStringLiteral("/cmdline")))});
    }
    return found;
}

QProcessEnvironment program_environment(const QString& appdata, const QString& config, const QString& home,
                                        const QString& runtime, const QByteArray& zone) {
    // Starts from the test's own environment, so variables not replaced below, such as PATH, reach
    // the program.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("APPDATA"), appdata);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TZ"), QString::fromUtf8(zone));
    return env;
}

bool gone(pid_t pid) {
    const QByteArray stat = read_file(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    // An empty stat is taken as a process no longer there; one that is still listed must be a
    // zombie to count.
    return stat.isEmpty() || (close >= 0 && stat.mid(close + 2, 1) == "Z");
}

void end_process(pid_t pid) {
    ::kill(pid, SIGTERM);
    // Gives the program up to 50 x 100 ms = 5 s to end by itself before it is killed. Nothing
    // waits after SIGKILL, so the process may still be listed for a moment on return.
    for (int i = 0; i < 50 && !gone(pid); ++i) QThread::msleep(100);
    if (!gone(pid)) ::kill(pid, SIGKILL);
}

}  // namespace raravu_rarive::test_support
