#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <vector>

namespace raravu_rarive::test_support {

// A copy of the program that runs, as /proc shows it.
struct Running {
    pid_t pid;
    QStringList arguments;  // the program first
};

// The live copies of `program` that run with this data folder (APPDATA; zombies count as
// ended). The programs a copy runs for a moment (the sound server's command line tool) share
// its data folder and are not counted.
std::vector<Running> processes_of(const QString& appdata, const QString& program);

// The environment of a copy of the program on folders of its own: the data folder's parent
// (APPDATA), the configuration, home and runtime folders, offscreen, on the computer zone `zone`.
QProcessEnvironment program_environment(const QString& appdata, const QString& config, const QString& home,
                                        const QString& runtime, const QByteArray& zone);

// Whether the process has ended (a zombie counts as ended).
bool gone(pid_t pid);

// SIGTERM, then SIGKILL when the process is still there after five seconds.
void end_process(pid_t pid);

}  // namespace raravu_rarive::test_support
