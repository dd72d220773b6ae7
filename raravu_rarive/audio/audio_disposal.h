#pragma once

#include "raravu_rarive/core/clock.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QThreadPool;

namespace raravu_rarive {

// Sets rejected files aside on a thread of its own, one file at a time: confirming a file's
// damage reads it, and moving a large file into the quarantine across file systems copies it,
// which held the window for seconds (longer still on a slow or hung medium).
class AudioDisposal : public QObject {
public:
    explicit AudioDisposal(const Clock& clock, QObject* parent = nullptr);
    ~AudioDisposal() override;

    // Deletes `path` (`fault_action` "delete") or moves it into the quarantine under
    // `quarantine_root` (any other action; see quarantine_audio_file) once
    // decoding_failure_confirmed holds for it, and hands the outcome to `done` on this object's
    // thread: "deleted", "quarantined:" and the new location, "blacklisted-after-file-error:"
    // and the failure, or "blacklisted" when the file stays. A quarantine is dated by the
    // moment of this call.
    void dispose(const QString& path, const QString& fault_action, const QString& quarantine_root,
                 std::function<void(const QString&)> done);

private:
    struct Link;
    const Clock& clock_;
    std::shared_ptr<Link> link_;
    std::unique_ptr<QThreadPool> pool_;
};

}  // namespace raravu_rarive
