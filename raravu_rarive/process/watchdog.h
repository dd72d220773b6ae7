#pragma once

// The supervisor: a second way of running the program that only starts the application as a
// child, waits for it and restarts it after a crash. It creates no Qt object, reads no
// settings and writes nothing but "watchdog.log".

#include <functional>
#include <string>
#include <vector>

namespace raravu_rarive {

// The main window ends the event loop with this code after a factory reset, so that a
// supervised application comes back at once on its factory settings.
inline constexpr int FACTORY_RESET_EXIT_CODE = 23;
// The process entry's code for a failed start-up; the supervisor never restarts after it.
inline constexpr int STARTUP_FAILURE_EXIT_CODE = 70;

// This build has no development run under an interpreter: it always runs as the built program.
inline constexpr bool IS_COMPILED = true;

// Removed from the child's arguments: whole, exact arguments only.
extern const std::vector<std::string> SUPERVISOR_FLAGS;

// A run of this length or longer starts a new failure series.
inline constexpr double LONG_RUN_SECONDS = 600.0;
// Failures in one series that end the supervisor.
inline constexpr int FAILURE_LIMIT = 5;

// The full path of the running executable, as the kernel reports it.
std::string executable_path();

// The list that starts the application: the running executable's path alone.
std::vector<std::string> application_command();

// The child's argument list: the application command, every argument that is not a
// supervisor flag, in its order, then "--supervised".
std::vector<std::string> supervised_command(const std::vector<std::string>& arguments);

// Appends one line, the local time stamp and the message, to "watchdog.log" in the data
// folder's "logs" folder. Never fails: a line that cannot be written is dropped.
void _write_log(const std::string& message);

// A monotonic clock in seconds (setting the computer's clock does not move it).
double monotonic_seconds();
// Blocks the calling thread for `seconds`.
void pause_seconds(double seconds);

// What the restart loop needs from the world, replaceable so the policy can be tested
// without waiting minutes: the command that starts the application, the clock that measures
// a run and the pause before a restart.
struct SupervisorEnvironment {
    std::function<std::vector<std::string>()> application_command = raravu_rarive::application_command;
    std::function<double()> monotonic_seconds = raravu_rarive::monotonic_seconds;
    std::function<void(double seconds)> pause = pause_seconds;
};

// Runs the supervisor over the process's arguments (without the program path) and returns
// its exit code: 0 or 70 when the child ended so, the child's last exit code when the
// failure limit is reached, and 1 when a child cannot be started. A child killed by signal N
// counts as having exited with 128 + N.
int run_supervisor(const std::vector<std::string>& arguments = {});
int run_supervisor(const std::vector<std::string>& arguments, const SupervisorEnvironment& environment);

}  // namespace raravu_rarive
