#include "raravu_rarive/platform/thread_priority.h"

#include <QDir>
#include <QFile>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace raravu_rarive {

namespace {

// Ahead of ordinary work (nice 0), behind the sound server itself (-11 by its default).
constexpr int SOUND_NICE = -10;
// The name the sound-server client library gives its main-loop thread.
constexpr char SERVER_LOOP_THREAD[] = "threaded-ml";

void favour(pid_t thread) {
    // Refused without the right: the thread keeps its priority.
    if (getpriority(PRIO_PROCESS, id_t(thread)) > SOUND_NICE) setpriority(PRIO_PROCESS, id_t(thread), SOUND_NICE);
}

}  // namespace

void favour_sound_thread() { favour(pid_t(syscall(SYS_gettid))); }

void favour_sound_server_threads() {
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& thread : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(thread + QStringLiteral("/comm")));
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == SERVER_LOOP_THREAD) favour(pid_t(thread.toInt()));
    }
}

}  // namespace raravu_rarive
