#include "raravu_rarive/platform/private_files.h"

#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

namespace raravu_rarive {

namespace {

constexpr mode_t FOLDER_MODE = 0700;
constexpr mode_t FILE_MODE = 0600;
// Reports kept for a listener that is not there yet: those of the start, a handful.
constexpr qsizetype KEPT_REPORTS = 64;

struct Reports {
    std::mutex mutex;
    std::function<void(const QString&)> listener;
    QStringList kept;
};

Reports& reports() {
    static Reports instance;
    return instance;
}

QString shown(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// What stands at `path` in place of a file of the program's own, or empty text when nothing
// does (a regular file of the operator's, or nothing at all).
QString stranger_at(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return {};
    if (S_ISLNK(info.st_mode)) return QStringLiteral("a link");
    if (!S_ISREG(info.st_mode)) return QStringLiteral("something that is not a file");
    if (info.st_uid != ::geteuid()) return QStringLiteral("a file of another user");
    return {};
}

void report_replaced(const std::string& path, const QString& stranger) {
    report_unsafe_file(QStringLiteral("%1 was %2; it was replaced by a file of the program's own, and nothing was "
                                      "written through it")
                           .arg(shown(path), stranger));
}

int open_new(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, FILE_MODE);
    // An umask that takes the owner's own bits must not leave a file the program cannot reopen.
    if (fd >= 0) ::fchmod(fd, FILE_MODE);
    return fd;
}

// False with errno set when not every byte could be written (ENOSPC for a disk that took none).
bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = ENOSPC;
            return false;
        }
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

bool make_folder(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        if (::mkdir(folder.c_str(), FOLDER_MODE) == 0) return ::chmod(folder.c_str(), FOLDER_MODE) == 0;
        // Made meanwhile by another thread or copy: the test below decides.
        if (errno != EEXIST || ::stat(folder.c_str(), &info) != 0) return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

}  // namespace

bool make_private_folders(const std::string& folder, bool replace_link) {
    if (folder.empty()) {
        errno = ENOENT;
        return false;
    }
    std::string last = folder;
    while (last.size() > 1 && last.back() == '/') last.pop_back();
    // The parents first, each made 0700 when it is missing; existing ones stay as they are.
    for (std::size_t slash = last.find('/', 1); slash != std::string::npos; slash = last.find('/', slash + 1)) {
        const std::string parent = last.substr(0, slash);
        if (parent.empty() || parent.back() == '/') continue;
        if (!make_folder(parent)) return false;
    }
    // A link in its place is taken away; a file of whatever kind stays, and the folder cannot be
    // made (nothing of the operator's is deleted).
    struct stat info {};
    if (replace_link && ::lstat(last.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (::unlink(last.c_str()) != 0) return false;
        report_unsafe_file(QStringLiteral("%1 was a link; a folder of the program's own took its place").arg(shown(last)));
    }
    return make_folder(last);
}

int create_private_file(const std::string& path) {
    const QString stranger = stranger_at(path);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
    // Reported once it is gone: a link that cannot be taken away is written through by nobody.
    if (stranger == QStringLiteral("a link")) report_replaced(path, stranger);
    const int fd = open_new(path);
    if (fd >= 0 || errno != EEXIST) return fd;
    // Something was put there meanwhile: that too goes, once.
    if (::unlink(path.c_str()) != 0) return -1;
    return open_new(path);
}

int open_private_append(const std::string& path) {
    // Non-blocking, so that a pipe planted under the name cannot hold the program up.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, FILE_MODE);
    if (fd >= 0) {
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
            if ((info.st_mode & 07777) != FILE_MODE) ::fchmod(fd, FILE_MODE);
            const int flags = ::fcntl(fd, F_GETFL);
            if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
            return fd;
        }
        ::close(fd);
    }
    const int error = errno;
    const QString stranger = stranger_at(path);
    if (stranger.isEmpty()) {
        errno = fd >= 0 ? EACCES : error;
        return -1;
    }
    if (::unlink(path.c_str()) != 0) return -1;
    report_replaced(path, stranger);
    fd = open_new(path);
    if (fd >= 0) ::fcntl(fd, F_SETFL, O_APPEND | O_WRONLY);
    return fd;
}

bool replace_private_file(const std::string& path, const char* data, std::size_t size) {
    std::string staging = path + ".XXXXXX";
    const int fd = ::mkostemp(staging.data(), O_CLOEXEC);
    if (fd < 0) return false;
    ::fchmod(fd, FILE_MODE);
    const bool ok = write_all(fd, data, size) && ::fsync(fd) == 0;
    const int error = errno;
    const bool closed = ::close(fd) == 0;
    const QString stranger = stranger_at(path);
    if (ok && closed && ::rename(staging.c_str(), path.c_str()) == 0) {
        if (!stranger.isEmpty()) report_replaced(path, stranger);
        return true;
    }
    const int failure = ok ? errno : error;
    ::unlink(staging.c_str());
    errno = failure;
    return false;
}

bool append_private(const std::string& path, const char* data, std::size_t size) {
    const int fd = open_private_append(path);
    if (fd < 0) return false;
    // A line cut by a full disk is taken back, so that the next one does not run on from it.
    const off_t start = ::lseek(fd, 0, SEEK_END);
    const bool ok = write_all(fd, data, size);
    if (!ok && start >= 0) {
        [[maybe_unused]] const int taken_back = ::ftruncate(fd, start);
    }
    return ::close(fd) == 0 && ok;
}

bool make_private(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return true;
    // Another user (root aside, who may write anything anyway) who owns it may change it.
    if (info.st_uid != ::geteuid() && info.st_uid != 0) {
        report_unsafe_file(QStringLiteral("%1 belongs to another user of this computer, who can change it: give it "
                                          "to the operator")
                               .arg(shown(path)));
        return false;
    }
    const mode_t wanted = S_ISDIR(info.st_mode) ? FOLDER_MODE : FILE_MODE;
    const bool others_write = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if ((info.st_mode & 07777) == wanted || (info.st_mode & 077) == 0) return true;
    const bool made = ::chmod(path.c_str(), wanted) == 0;
    if (others_write) {
        report_unsafe_file(made ? QStringLiteral("%1 could be changed by other users of this computer; it is the "
                                                 "operator's alone again")
                                      .arg(shown(path))
                                : QStringLiteral("%1 can be changed by other users of this computer, and the program "
                                                 "cannot make it private: give it to the operator alone")
                                      .arg(shown(path)));
    }
    return made || !others_write;
}

void report_unsafe_file(const QString& message) {
    // Standard error is read in the operator's absence, so it stays in one language.
    std::fprintf(stderr, "DAZARO: %s\n", message.toLocal8Bit().constData());
    Reports& all = reports();
    std::function<void(const QString&)> listener;
    {
        const std::lock_guard lock(all.mutex);
        if (!all.listener) {
            if (all.kept.size() < KEPT_REPORTS) all.kept.append(message);
            return;
        }
        listener = all.listener;
    }
    listener(message);
}

void set_unsafe_file_listener(std::function<void(const QString&)> listener) {
    Reports& all = reports();
    QStringList kept;
    {
        const std::lock_guard lock(all.mutex);
        all.listener = listener;
        if (listener) kept.swap(all.kept);
    }
    for (const QString& message : kept) listener(message);
}

}  // namespace raravu_rarive
