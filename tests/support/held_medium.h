#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace raravu_rarive::test_support {

// A folder on a medium apart from the temporary folder's (a memory file system), whose files
// can be held as a mount that stopped answering holds them: bounded file-system work on a held
// file waits until released. Released at the latest when it goes, once the held work has
// returned and the medium answers again.
class HeldMedium {
public:
    HeldMedium();
    ~HeldMedium();
    HeldMedium(const HeldMedium&) = delete;
    HeldMedium& operator=(const HeldMedium&) = delete;

    // False where no such medium exists (the test is skipped).
    bool usable() const;
    QString path() const { return folder_.path(); }
    QString filePath(const QString& name) const { return folder_.filePath(name); }

    void hold(const QString& path);
    void release();
    // How many pieces of work reached the held file.
    int held_looks() const;

private:
    struct State;
    QTemporaryDir folder_;
    std::shared_ptr<State> state_;
};

}  // namespace raravu_rarive::test_support
