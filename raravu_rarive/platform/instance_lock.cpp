#include "raravu_rarive/platform/instance_lock.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace raravu_rarive {

namespace {

constexpr const char* LOCK_NAME = "dazaro.lock";
constexpr const char* SOCKET_NAME = "dazaro.socket";
constexpr const char* SHOW_REQUEST = "show\n";
// A running copy answers from its event loop; one busy with its start takes a few seconds.
constexpr int ANSWER_WAIT_MS = 5000;

// The file name of the program that the process runs, as the lock's own test of a live holder
// compares it (another build of the program counts as the program).
QByteArray program_of(qint64 pid) {
    const QByteArray link = QByteArray("/proc/") + (pid > 0 ? QByteArray::number(pid) : QByteArray("self")) + "/exe";
    char target[4096];
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    if (length <= 0) return {};
    const QByteArray path(target, qsizetype(length));
    return path.mid(path.lastIndexOf('/') + 1).replace(" (deleted)", "");
}

}  // namespace

qint64 InstanceLock::running_copy(const QString& folder) {
    qint64 pid = 0;
    QString host, application;
    if (!QLockFile(QDir(folder).filePath(QString::fromLatin1(LOCK_NAME))).getLockInfo(&pid, &host, &application))
        return 0;
    if (pid <= 0 || pid == ::getpid() || (::kill(pid_t(pid), 0) != 0 && errno != EPERM)) return 0;
    // A process id taken again since by another program holds nothing.
    const QByteArray program = program_of(pid);
    return program.isEmpty() || program == program_of(0) ? pid : 0;
}

InstanceLock::InstanceLock(const QString& folder)
    : folder_(folder), lock_(std::make_unique<QLockFile>(QDir(folder).filePath(QString::fromLatin1(LOCK_NAME)))) {
    // Stale only when its process has gone (or runs another program): a copy that runs for weeks
    // never loses the folder to a later start.
    lock_->setStaleLockTime(0);
}

InstanceLock::~InstanceLock() = default;

InstanceLock::Claim InstanceLock::claim() {
    if (lock_->tryLock(0)) {
        // Written with the umask's mode; the folder is private, the file is made so too.
        QFile::setPermissions(lock_->fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return Claim::Taken;
    }
    if (lock_->error() == QLockFile::LockFailedError) {
        QString host, application;
        if (!lock_->getLockInfo(&holder_, &host, &application)) holder_ = 0;
        return Claim::HeldByOther;
    }
    problem_ = lock_->error() == QLockFile::PermissionError
                   ? QStringLiteral("the folder %1 takes no lock file").arg(QDir::toNativeSeparators(folder_))
                   : QStringLiteral("the lock file in %1 cannot be read").arg(QDir::toNativeSeparators(folder_));
    return Claim::Unavailable;
}

bool InstanceLock::listen(std::function<void()> show) {
    const QString path = QDir(folder_).filePath(QString::fromLatin1(SOCKET_NAME));
    // Holding the lock, this process alone may answer there: a socket left by a crash goes.
    QLocalServer::removeServer(path);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
        server_.reset();
        return false;
    }
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this, show = std::move(show)] {
        while (QLocalSocket* connection = server_->nextPendingConnection()) {
            QObject::connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
            QObject::connect(connection, &QLocalSocket::readyRead, connection, [connection, show] {
                // The one request there is; anything else is ignored.
                if (!connection->canReadLine()) return;
                if (connection->readLine(64) == SHOW_REQUEST) show();
                connection->disconnectFromServer();
            });
        }
    });
    return true;
}

bool InstanceLock::ask_to_show() const {
    QLocalSocket socket;
    socket.connectToServer(QDir(folder_).filePath(QString::fromLatin1(SOCKET_NAME)));
    if (!socket.waitForConnected(ANSWER_WAIT_MS)) return false;
    socket.write(SHOW_REQUEST);
    if (!socket.waitForBytesWritten(ANSWER_WAIT_MS)) return false;
    // Taken once the running copy has read it and closed its end.
    return socket.state() == QLocalSocket::UnconnectedState || socket.waitForDisconnected(ANSWER_WAIT_MS);
}

void InstanceLock::release() {
    server_.reset();
    lock_->unlock();
}

}  // namespace raravu_rarive
