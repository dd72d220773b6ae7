/*
 * Runs other programs through QProcess, either waiting for the result or detaching at once. A
 * waited run gathers the exit code and both outputs into a FinishedProcess, which check_status
 * turns into an exception when the code is not 0. A caller that passes check as false gets the
 * record back and can hand it to check_status later. Failures to start share one wording, and no
 * state is kept between calls.
 */
#include "raravu_rarive/platform/processes.h"

#include "raravu_rarive/core/errors.h"

#include <QDeadlineTimer>
#include <QProcess>

namespace raravu_rarive {

namespace {

QString start_failure(const QString& program, const QString& reason) {
    return QStringLiteral("Cannot start %1: %2").arg(program.isEmpty() ? QStringLiteral("\"\"") : program, reason);
}

}  // namespace

QString command_text(const QStringList& command) {
    QStringList parts;
    for (const QString& item : command) {
        // Quotes are for the reader only: an empty argument shows as "" instead of vanishing, and
        // nothing parses this text back.
        const bool quote = item.isEmpty() || item.contains(u' ') || item.contains(u'\t');
        parts << (quote ? u'"' + item + u'"' : item);
    }
    return parts.join(u' ');
}

void check_status(const FinishedProcess& finished) {
    if (finished.exit_code == 0) return;
    // Negative stands for a signal, as run_program stores it, so no status number is shown.
    QString message = finished.exit_code < 0
                          ? QStringLiteral("Command %1 was ended by a signal").arg(command_text(finished.command))
                          : QStringLiteral("Command %1 returned exit status %2")
                                .arg(command_text(finished.command))
                                .arg(finished.exit_code);
    // Standard output is the fallback for programs that explain a failure there; blank output on
    // both leaves the message without a colon.
    const QString detail = finished.standard_error.trimmed().isEmpty() ? finished.standard_output.trimmed()
                                                                       : finished.standard_error.trimmed();
    if (!detail.isEmpty()) message += QStringLiteral(": ") + detail;
    throw ChildProcessError(message);
}

FinishedProcess run_program(const QStringList& command, bool check, int timeout_ms) {
    if (command.isEmpty()) throw OSError(start_failure(QString(), QStringLiteral("no program given")));
    QProcess process;
    process.setProgram(command.first());
    process.setArguments(command.mid(1));
    process.setStandardInputFile(QProcess::nullDevice());
    // One limit for the whole run, start included.
    const QDeadlineTimer deadline(timeout_ms);
    process.start();
    if (!process.waitForStarted(int(deadline.remainingTime())))
        throw OSError(start_failure(command.first(), process.errorString()));
    // A slow start may use up the limit; the floor of 1 ms still lets a program that has already
    // ended be collected.
    if (!process.waitForFinished(int(qMax<qint64>(deadline.remainingTime(), 1)))) {
        // The wait after the kill can add up to a second beyond timeout_ms.
        process.kill();
        process.waitForFinished(1000);
        throw OSError(QStringLiteral("%1 did not finish within %2 seconds and was stopped")
                          .arg(command_text(command))
                          .arg(timeout_ms / 1000));
    }
    FinishedProcess finished;
    finished.command = command;
    // After a crash exitCode() means nothing, hence the fixed -1.
    finished.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    finished.standard_output = QString::fromLocal8Bit(process.readAllStandardOutput());
    finished.standard_error = QString::fromLocal8Bit(process.readAllStandardError());
    if (check) check_status(finished);
    return finished;
}

namespace {

// The detached child survives the local QProcess, which is destroyed on return.
void start_detached(const QStringList& command, bool quiet) {
    if (command.isEmpty()) throw OSError(start_failure(QString(), QStringLiteral("no program given")));
    QProcess process;
    process.setProgram(command.first());
    process.setArguments(command.mid(1));
    if (quiet) {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    }
    if (!process.startDetached()) throw OSError(start_failure(command.first(), process.errorString()));
}

}  // namespace

void start_program(const QStringList& command) { start_detached(command, false); }

void start_lasting_program(const QStringList& command) { start_detached(command, true); }

}  // namespace raravu_rarive
