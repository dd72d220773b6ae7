/*
 * Sets environment variables for one scope, reads and writes whole files, and lists a map's keys.
 * A scoped variable saves the old value before it sets the new one, keeping unset apart from
 * empty.
 */
#include "support/test_env.h"

#include <QFile>

#include <ctime>

namespace raravu_rarive::test_support {

ScopedVariable::ScopedVariable(const char* name, const std::optional<QByteArray>& value)
    : name_(name),
      previous_(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt) {
    set(value);
}

ScopedVariable::~ScopedVariable() { set(previous_); }

void ScopedVariable::set(const std::optional<QByteArray>& value) const {
    if (value) qputenv(name_, *value);
    else qunsetenv(name_);
    tzset();
}

// Relies on the folder being declared before the variable: its path exists by now, and the
// variable is restored before the folder goes.
TemporaryFolderVariable::TemporaryFolderVariable(const char* name) : variable_(name, folder_.path().toUtf8()) {}

QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

std::vector<std::string> keys_of(const Json& map) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : map.items()) keys.push_back(key);
    return keys;
}

}  // namespace raravu_rarive::test_support
