/*
 * Makes file-system work on one chosen file block until it is let go. hold installs a hook that
 * waits on a condition variable when it is called with the held name; release clears the flag,
 * wakes the waiters, removes the hook and polls until the file is answered for again. The hook
 * shares ownership of the state, so the mutex and condition variable last as long as it does.
 */
#include "support/held_medium.h"

#include "raravu_rarive/platform/media_probes.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <sys/stat.h>

namespace raravu_rarive::test_support {

struct HeldMedium::State {
    std::mutex lock;
    std::condition_variable released;
    QByteArray name;
    bool holding = false;
    int looks = 0;
};

namespace {

bool device_of(const QString& path, dev_t* device) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return false;
    *device = info.st_dev;
    return true;
}

}  // namespace

HeldMedium::HeldMedium() : folder_(QStringLiteral("/dev/shm/held-XXXXXX")), state_(std::make_shared<State>()) {}

HeldMedium::~HeldMedium() { release(); }

bool HeldMedium::usable() const {
    dev_t own = 0, temporary = 0;
    // Paths on one file system share a device number, so a temporary folder that itself lies on
    // /dev/shm makes this false.
    return folder_.isValid() && device_of(folder_.path(), &own) && device_of(QDir::tempPath(), &temporary) &&
           own != temporary;
}

void HeldMedium::hold(const QString& path) {
    {
        const std::lock_guard keep(state_->lock);
        state_->name = QFile::encodeName(path);
        state_->holding = true;
    }
    hold_file_system_for_tests([state = state_](const QByteArray& name) {
        std::unique_lock keep(state->lock);
        if (name != state->name) return;
        ++state->looks;
        // Waiting gives up the lock, so held_looks and release can take it meanwhile. The flag is
        // checked before each sleep, so a release that came first is not missed.
        state->released.wait(keep, [&] { return !state->holding; });
    });
}

void HeldMedium::release() {
    {
        const std::lock_guard keep(state_->lock);
        // A second release, such as the destructor's after an explicit one, ends here without
        // polling.
        if (!state_->holding) return;
        state_->holding = false;
    }
    state_->released.notify_all();
    hold_file_system_for_tests({});
    // The held work returns, and its medium is asked again, a moment after it is let go.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (check_before_open(QString::fromUtf8(state_->name)) == OpenCheck::UNANSWERED &&
           std::chrono::steady_clock::now() < deadline)
        QThread::msleep(10);
}

int HeldMedium::held_looks() const {
    const std::lock_guard keep(state_->lock);
    return state_->looks;
}

}  // namespace raravu_rarive::test_support
