#pragma once

// One running copy per data folder: a second copy on the same folder would play the same
// programme a second time over the first and write the same document and journal.

#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

namespace raravu_rarive {

class InstanceLock {
public:
    enum class Claim {
        Taken,        // this process runs the folder; a lock a crashed copy left was taken over
        HeldByOther,  // a live copy runs it (`holder`)
        Unavailable,  // no lock can be made there (a read-only folder): nothing to guard with
    };

    // The lock file and the answering socket in `folder`, which must exist.
    explicit InstanceLock(const QString& folder);
    ~InstanceLock();

    Claim claim();
    // The process id of a live copy of this program that holds `folder`, or 0. Creates no lock
    // and needs no application object (the supervisor has none).
    static qint64 running_copy(const QString& folder);
    // The process id of the copy that holds the folder, after HeldByOther; 0 when unknown.
    qint64 holder() const { return holder_; }
    // Why the lock could not be made, after Unavailable.
    const QString& problem() const { return problem_; }

    // The running copy: a later start on the folder that asks for the window calls `show`, on
    // the thread that listens (an application object must exist). Only the operator can reach
    // the socket, which lies in the private data folder.
    bool listen(std::function<void()> show);
    // A later start: asks the running copy to bring its window forward; true once it has taken
    // the request.
    bool ask_to_show() const;
    // Lets the folder go before this process ends, for a new copy started meanwhile.
    void release();

private:
    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
    qint64 holder_ = 0;
    QString problem_;
};

}  // namespace raravu_rarive
