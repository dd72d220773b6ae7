/*
 * Writes small shell scripts into a temporary folder and reads back the log that the ones built by
 * make append to. The log file is the only link between a program's run and the test, so calls
 * made by other processes are seen too.
 */
#include "support/fake_programs.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

namespace raravu_rarive::test_support {

QString FakePrograms::script(const QString& name, const QString& body) {
    const QString file_path = path(name);
    QFile file(file_path);
    if (!file.open(QIODevice::WriteOnly)) return file_path;
    file.write((QStringLiteral("#!/bin/sh\n") + body + u'\n').toUtf8());
    // Closed before anyone runs it, as Linux refuses to execute a file that is still open for
    // writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return file_path;
}

QString FakePrograms::make(const QString& name, int status, const QString& extra) {
    // Run with the arguments "a b" and "c", a program named x logs: x [a b] [c]. `extra` must not
    // hold %1 to %3, because the last arg fills the lowest-numbered marker left and would take
    // that one instead of %4.
    return script(name, QStringLiteral("{ printf '%s' '%1'; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; echo; } >> '%2'\n"
                                       "%3\n"
                                       "exit %4")
                            .arg(name, log_path(), extra)
                            .arg(status));
}

QString FakePrograms::missing(const QString& name) const { return path(QStringLiteral("absent/") + name); }

QStringList FakePrograms::calls() const {
    QFile file(log_path());
    if (!file.open(QIODevice::ReadOnly)) return {};
    // A program still writing its line is not a call yet: its words arrive one printf at a time.
    QByteArray text = file.readAll();
    // With no newline yet, lastIndexOf gives -1 and the text is cut to nothing.
    text.truncate(text.lastIndexOf('\n') + 1);
    return QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts);
}

QStringList FakePrograms::wait_for_calls(int count, int timeout_ms) const {
    QDeadlineTimer deadline(timeout_ms);
    while (calls().size() < count && !deadline.hasExpired()) QThread::msleep(10);
    return calls();
}

void FakePrograms::clear() const { QFile::remove(log_path()); }

}  // namespace raravu_rarive::test_support
