#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace raravu_rarive::test_support {

// A small file system of its own, mounted over a temporary folder for one test: a disk that
// fills up, or that turns read-only, for a process that may write anywhere else.
class SmallFileSystem {
public:
    SmallFileSystem() = default;
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    ~SmallFileSystem();

    // An empty text when mounted ("size=1m" and the like), else why not.
    QString mount(const char* options);
    QString make_read_only();
    QString make_writable();
    QString path() const { return folder_.path(); }
    QString filePath(const QString& name) const { return folder_.filePath(name); }

private:
    QString remount(unsigned long flags);
    const char* native();

    QTemporaryDir folder_;
    QByteArray path_;
    bool mounted_ = false;
};

}  // namespace raravu_rarive::test_support
