/*
 * Mounts a tmpfs over a temporary folder and makes it read-only or writable by remounting, each
 * step giving back an empty text or the system's error text.
 */
#include "support/small_file_system.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace raravu_rarive::test_support {

SmallFileSystem::~SmallFileSystem() {
    // Runs before the folder member is destroyed, and the lazy detach succeeds even while files
    // are open.
    if (mounted_) ::umount2(native(), MNT_DETACH);
}

QString SmallFileSystem::mount(const char* options) {
    if (::mount("tmpfs", native(), "tmpfs", 0, options) != 0) return QString::fromLocal8Bit(std::strerror(errno));
    mounted_ = true;
    return {};
}

QString SmallFileSystem::make_read_only() { return remount(MS_REMOUNT | MS_RDONLY); }
QString SmallFileSystem::make_writable() { return remount(MS_REMOUNT); }

QString SmallFileSystem::remount(unsigned long flags) {
    if (::mount("tmpfs", native(), "tmpfs", flags, nullptr) != 0) return QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

const char* SmallFileSystem::native() {
    // Kept in a member so that the returned pointer stays valid after the call.
    path_ = QFile::encodeName(folder_.path());
    return path_.constData();
}

}  // namespace raravu_rarive::test_support
