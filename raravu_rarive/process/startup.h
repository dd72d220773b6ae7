#pragma once

// The process entry: start-up trace ("startup.log"), crash log ("startup-crash.log") with
// the native crash handler, the start-up failure report, and the routine that picks the
// supervisor or the application role.

#include "raravu_rarive/platform/autostart.h"
#include "raravu_rarive/process/watchdog.h"

#include <QString>
#include <QStringList>

#include <csignal>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace raravu_rarive {

// The program's identity, set on the application object before it exists.
inline constexpr const char* ORGANIZATION_NAME = "DAZARO";
inline constexpr const char* APPLICATION_NAME = "DAZARO Rodiri Duver & Automated Audio Broadcasting";
// The program's version text; other components read it from here.
inline constexpr const char* APPLICATION_VERSION = "4.1.1";

// A failure that escapes the event loop once it runs: the window was up, so this is a crash
// to restart after, not a failed start-up.
inline constexpr int RUNTIME_FAILURE_EXIT_CODE = 1;

// ---- Log lines shared by the start-up trace and the supervisor's log ----

// HOME, or the account's home folder when HOME is unset or empty; none when neither is known.
std::optional<std::string> user_home_folder();

// The autostart entry of this program: the running executable and the user's home folder.
AutostartTarget running_autostart_target();

// The local time now, to the whole second, with its UTC offset: 2025-03-14T05:30:07+03:00
// (a zero offset is +00:00).
std::string log_time_stamp();

// Creates `folder` with every missing parent (0700); false when it cannot.
bool make_folders(const std::string& folder);

// Opens `path` for appending (creating it 0600; a link in its place is replaced, never
// followed), writes `text` and closes it again; false when any step fails.
bool append_to_file(const std::string& path, const std::string& text);

// ---- Start-up trace and crash log ----

// The "logs" folder under the data folder, formed without touching the disk: APPDATA when it
// is set (even when empty, which gives a relative path), else the home folder, then
// "DAZARO/ZizareVurud/logs". None when no home folder is known either.
std::optional<std::string> startup_log_folder();
std::optional<std::string> _startup_log_path();    // ".../startup-crash.log"
std::optional<std::string> _startup_trace_path();  // ".../startup.log"

// Appends "<time stamp> <stage>[ <details>]" and CR LF to the trace. Returns the trace's
// path, or none when nothing was written; never fails.
std::optional<std::string> write_startup_event(const std::string& stage, const std::string& details = {});

// Opens the crash log for appending, keeps the descriptor for the life of the process and
// installs the crash handler: fatal signals (SEGV, BUS, FPE, ILL, ABRT) write the signal and
// a stack trace into it from an alternate stack, then the process dies by the same signal;
// an uncaught exception writes its kind and message before aborting. Returns the crash
// log's path, or none when the log could not be opened or the handler not installed.
std::optional<std::string> enable_native_failure_log();

// The first line of a native fault report (no line break): the signal, the process, the thread,
// then the fault's address where there is one, or the sending process where another process
// sent the signal (an address only for SEGV, BUS, ILL and FPE with a code above zero). `info`
// may be null. Writes into `out` without allocating, so that the crash handler can call it;
// cuts the line at `capacity` and returns its length.
std::size_t format_fatal_signal(char* out, std::size_t capacity, int signal_number, const siginfo_t* info,
                                long process, long thread);

// Appends one failure report block (header with time stamp, the description, empty lines
// around it; every line ended by CR LF). Returns the crash log's path or none; never fails.
std::optional<std::string> write_startup_failure(const std::string& details);

// Tells the operator where the report is: a message box when a display is available,
// otherwise standard error. Returns once the box is dismissed; never fails.
void show_startup_failure(const std::optional<std::string>& log_path);

// The same message on standard error, for when no box can be shown.
void print_startup_failure(const std::optional<std::string>& log_path);

// The message of the start-up failure box for a report at `location`.
QString startup_failure_message(const QString& location);

// The kind (demangled type name) and message of a caught failure.
std::string describe_failure(std::exception_ptr failure);

// ---- Renderings used in trace details ----

// The text in single quotes (double quotes when it holds a single quote and no double quote),
// with backslashes, the enclosing quote and non-printable characters escaped.
QString quoted_text(const QString& text);
// "[", the quoted forms joined by ", ", "]".
QString list_text(const QStringList& items);

// ---- Roles ----

// The media and window-system backends the program runs on, chosen in the environment before
// the application object is made, which reads them.
void choose_platform_backends();

// True exactly when the arguments hold "--watchdog" and not "--supervised".
bool should_use_supervisor(const std::vector<std::string>& arguments);

// Builds the main window once the application object exists; the window is not shown yet.
using WindowFactory = std::function<std::unique_ptr<QWidget>()>;

struct StartupOptions {
    WindowFactory make_window;
    // Whether a background start can hide in the tray; empty asks the system tray.
    std::function<bool()> tray_available;
    // Ends the application as the tray's quit does, for SIGTERM, SIGINT and SIGHUP (a logout, a
    // shut-down, a session manager), with nobody there to answer a box; empty ends the event
    // loop.
    std::function<void(QWidget&)> quit;
};

// Lets the data folder go before the process ends, so that a new copy started meanwhile (after
// a factory reset) can take it. The process must write nothing more there.
void release_data_folder();

// The main routine: the supervisor role or the application role, each step traced.
// One copy runs per data folder: a later start on it (alone, supervised or in the background)
// says so in one line, asks the running copy to bring its window forward (unless it is a
// background start) and returns 0 before it touches the sound or the folder.
// Failures propagate to the caller.
int run_main(int& argc, char** argv, const StartupOptions& options);

// The process entry: crash log, "process-start", the main routine under a catch-all, and a
// failure report when something escapes. Returns the process's exit code: the main
// routine's result; 70 for a failure before the event loop ran; 1 for a failure out of the
// running event loop (reported without a blocking box when supervised). A fatal Qt message
// before the event loop runs (no display to open) is reported on standard error and ends
// the process with 70 at once.
int run_process(int argc, char** argv, const StartupOptions& options);

}  // namespace raravu_rarive
