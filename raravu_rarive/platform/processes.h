#pragma once

#include <QString>
#include <QStringList>

namespace raravu_rarive {

// How long a helper program may run before it is given up on, so a hung helper cannot freeze
// the GUI thread.
inline constexpr int PROGRAM_TIMEOUT_MS = 30000;

// A helper program that has ended, with what it wrote.
struct FinishedProcess {
    QStringList command;  // the program, then its arguments
    int exit_code = 0;    // -1 when the program was ended by a signal
    QString standard_output;
    QString standard_error;
};

// Runs the program (first item, an absolute path) with the remaining items as its arguments,
// without a shell, and waits at most `timeout_ms` in all for it to start and end. Standard
// output and error are captured; standard input is closed. With `check`, an exit status other
// than 0 is a ChildProcessError naming the command, the status and the error output. A program
// that cannot be started, or that does not end in time (it is then killed), is an OSError
// whatever `check` says.
FinishedProcess run_program(const QStringList& command, bool check = true, int timeout_ms = PROGRAM_TIMEOUT_MS);

// The ChildProcessError of a program that ended with a status other than 0 (or by a signal),
// naming the command, the status and what the program wrote; nothing for a status of 0.
void check_status(const FinishedProcess& finished);

// Starts the program with its arguments, without a shell, and does not wait for it or keep
// anything of it. The child inherits the environment and the current folder. A program that
// cannot be started is an OSError with the system's reason.
void start_program(const QStringList& command);
// The same for a program that outlives this one, such as its own new copy: its output goes
// nowhere, since the channels it would inherit may close with this process, and its first
// write to them would end it.
void start_lasting_program(const QStringList& command);

// The command as one readable line, arguments holding blanks in double quotes.
QString command_text(const QStringList& command);

}  // namespace raravu_rarive
