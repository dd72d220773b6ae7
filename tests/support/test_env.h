#pragma once

#include "raravu_rarive/core/values.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <string>
#include <vector>

namespace raravu_rarive::test_support {

// Sets an environment variable (or, given nothing, unsets it) for one scope and puts the old
// value back. The C library re-reads the zone each time, so TZ can be changed this way too.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<QByteArray>& value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void set(const std::optional<QByteArray>& value) const;

    const char* name_;
    std::optional<QByteArray> previous_;
};

// A fresh temporary folder that an environment variable (APPDATA, XDG_CONFIG_HOME, HOME)
// names for one scope; the folder goes and the variable comes back with the object.
class TemporaryFolderVariable {
public:
    explicit TemporaryFolderVariable(const char* name);

    QString path() const { return folder_.path(); }
    QString filePath(const QString& name) const { return folder_.filePath(name); }

private:
    QTemporaryDir folder_;
    ScopedVariable variable_;
};

// The whole content of a file, or nothing when it cannot be read.
QByteArray read_file(const QString& path);
// Replaces a file's content; false when it cannot be written.
bool write_file(const QString& path, const QByteArray& bytes);

// The keys of a map form, in their stored order.
std::vector<std::string> keys_of(const Json& map);

}  // namespace raravu_rarive::test_support
