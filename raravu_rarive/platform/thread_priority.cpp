#include "raravu_rarive/platform/thread_priority.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <iterator>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace raravu_rarive {

namespace {

// Ahead of ordinary work (nice 0), behind the sound server itself (-11 by its default).
constexpr int SOUND_NICE = -10;
// The threads of the process that carry sound but are no pipeline's: the sound-server client
// library's main loop, and GStreamer's clock thread, which sets the next track of a seam going.
const QByteArray SOUND_THREADS[] = {"threaded-ml", "GstSystemClock"};

void favour(pid_t thread) {
    // Refused without the right: the thread keeps its priority.
    if (getpriority(PRIO_PROCESS, id_t(thread)) > SOUND_NICE) setpriority(PRIO_PROCESS, id_t(thread), SOUND_NICE);
}

}  // namespace

void favour_sound_thread() { favour(pid_t(syscall(SYS_gettid))); }

void favour_other_sound_threads() {
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& thread : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(thread + QStringLiteral("/comm")));
        if (!name.open(QIODevice::ReadOnly)) continue;
        const QByteArray named = name.readAll().trimmed();
        if (std::find(std::begin(SOUND_THREADS), std::end(SOUND_THREADS), named) != std::end(SOUND_THREADS))
            favour(pid_t(thread.toInt()));
    }
}

}  // namespace raravu_rarive
