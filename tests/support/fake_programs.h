#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <ostream>

QT_BEGIN_NAMESPACE
// Failures show the logged lines and messages as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace raravu_rarive::test_support {

// A folder of stand-in system programs. Each one made with `make` appends its name and its
// arguments ("name [arg] [arg]") as one line to a shared log, runs an optional shell line of
// its own (to write to its standard error, say) and exits with the status it was made with.
class FakePrograms {
public:
    QString make(const QString& name, int status = 0, const QString& extra = QString());
    // An executable script with the given body and nothing else.
    QString script(const QString& name, const QString& body);
    // A path in the folder where no program is.
    QString missing(const QString& name) const;
    QString path(const QString& name) const { return dir_.filePath(name); }
    QString log_path() const { return dir_.filePath(QStringLiteral("calls.log")); }

    QStringList calls() const;
    // Programs that are not waited for write when they get to it: waits a bounded time for
    // `count` lines.
    QStringList wait_for_calls(int count, int timeout_ms = 5000) const;
    void clear() const;

private:
    QTemporaryDir dir_;
};

}  // namespace raravu_rarive::test_support
