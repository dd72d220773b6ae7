#include "raravu_rarive/audio/audio_disposal.h"

#include "raravu_rarive/audio/audio_recovery.h"
#include "raravu_rarive/core/errors.h"

#include <QFile>
#include <QMetaObject>
#include <QThreadPool>

#include <mutex>

namespace raravu_rarive {

namespace {

// A disposal still running at quit (a copy from a hung medium) does not hold the quit up
// longer than this: it ends with the process, leaving the original where it was.
constexpr int QUIT_WAIT_MS = 3000;

QString disposition_of(const QString& path, const QString& fault_action, const QString& root, const Clock& moment) {
    if (!decoding_failure_confirmed(path)) return QStringLiteral("blacklisted");
    try {
        if (fault_action == QLatin1String("delete")) {
            QFile file(path);
            if (!file.remove()) throw OSError(file.errorString());
            return QStringLiteral("deleted");
        }
        if (auto moved = quarantine_audio_file(path, root, moment)) return QStringLiteral("quarantined:") + *moved;
    } catch (const Error& error) {
        return QStringLiteral("blacklisted-after-file-error:") + error.message();
    }
    return QStringLiteral("blacklisted");
}

}  // namespace

// The worker's way back: it posts its outcome only while the receiver exists, and the receiver
// unhooks itself before it goes (the worker may outlive it at quit).
struct AudioDisposal::Link {
    std::mutex mutex;
    QObject* receiver;
};

AudioDisposal::AudioDisposal(const Clock& clock, QObject* parent)
    : QObject(parent), clock_(clock), link_(std::make_shared<Link>()),
      pool_(std::make_unique<QThreadPool>()) {
    link_->receiver = this;
    pool_->setMaxThreadCount(1);
}

AudioDisposal::~AudioDisposal() {
    {
        const std::lock_guard hold(link_->mutex);
        link_->receiver = nullptr;
    }
    if (!pool_->waitForDone(QUIT_WAIT_MS)) static_cast<void>(pool_.release());
}

void AudioDisposal::dispose(const QString& path, const QString& fault_action, const QString& quarantine_root,
                            std::function<void(const QString&)> done) {
    const ManualClock moment(clock_.now(), clock_.local_zone());
    pool_->start([link = link_, path, fault_action, root = quarantine_root, moment, done = std::move(done)] {
        const QString disposition = disposition_of(path, fault_action, root, moment);
        const std::lock_guard hold(link->mutex);
        if (link->receiver)
            QMetaObject::invokeMethod(link->receiver, [done, disposition] { done(disposition); }, Qt::QueuedConnection);
    });
}

}  // namespace raravu_rarive
