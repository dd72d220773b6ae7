/*
 * Starts the application as a child process, waits for it to end and decides from its exit code
 * whether to start it again. The restart loop builds a command from the running executable's path
 * and the filtered arguments, spawns it, and turns the wait status into one number that all later
 * decisions use. The only state carried from one run to the next is the count of failures in the
 * current series. Clock, pause and command come from the environment object, while spawning,
 * waiting and logging are called directly.
 */
#include "raravu_rarive/process/watchdog.h"

#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/settings/settings.h"
#include "raravu_rarive/process/startup.h"

#include <QFile>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <thread>

extern char** environ;

namespace raravu_rarive {

const std::vector<std::string> SUPERVISOR_FLAGS{"--watchdog", "--supervised", "--watched", "--watchdog-token"};

namespace {

std::string system_error_text(int error_number, const std::string& path) {
    return "[Errno " + std::to_string(error_number) + "] " + std::strerror(error_number) + ": " + path;
}

// Starts the child as an ordinary process: same environment, working directory and standard
// streams; its lifetime is not tied to the supervisor's.
pid_t start_child(const std::vector<std::string>& command) {
    // The start below takes the first element as the program, so an empty list must stop here.
    if (command.empty()) throw OSError(QStringLiteral("no program to start"));
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    // The pointers lead into the strings of `command`, which must stay alive and unchanged until
    // the spawn returns.
    for (const auto& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The error number is the return value, not errno. The path is used as given, without a search
    // through PATH.
    const int error = posix_spawn(&pid, command.front().c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0) throw OSError(QString::fromStdString(system_error_text(error, command.front())));
    return pid;
}

int wait_child(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A signal handled by the supervisor can interrupt the wait while the child still runs, so
        // the wait is taken up again.
        if (errno == EINTR) continue;
        throw OSError(QString::fromStdString(system_error_text(errno, "waitpid")));
    }
    // Keeps deaths by signal apart from ordinary low exit codes: SIGSEGV, number 11, gives 139.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

std::string format_seconds(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

// For {"/opt/app"} and the arguments "--watchdog --x" the result is "/opt/app --x --supervised".
// The closing flag keeps the child from taking the supervisor role itself.
std::vector<std::string> child_command(std::vector<std::string> command, const std::vector<std::string>& arguments) {
    for (const auto& argument : arguments) {
        if (std::find(SUPERVISOR_FLAGS.begin(), SUPERVISOR_FLAGS.end(), argument) == SUPERVISOR_FLAGS.end())
            command.push_back(argument);
    }
    command.emplace_back("--supervised");
    return command;
}

}  // namespace

std::string executable_path() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return {};
        // readlink cuts a long path without an error and adds no terminating null. A result that
        // fills the buffer may therefore be cut, and is read again with twice the room.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            std::string path(buffer.data(), static_cast<std::size_t>(length));
            // A program replaced on disk while it runs (an update) is still meant by its path.
            const std::string deleted = " (deleted)";
            struct stat info {};
            // The suffix goes only when no file bears the full name, so a program really named
            // that way keeps its path.
            if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0 &&
                stat(path.c_str(), &info) != 0)
                path.resize(path.size() - deleted.size());
            return path;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::vector<std::string> application_command() { return {executable_path()}; }

std::vector<std::string> supervised_command(const std::vector<std::string>& arguments) {
    return child_command(application_command(), arguments);
}

void _write_log(const std::string& message) {
    try {
        const std::filesystem::path data_folder = QFile::encodeName(data_directory()).toStdString();
        const std::string folder = (data_folder / "logs").string();
        // Checked before every line, so a log folder removed while the supervisor runs is made
        // again.
        if (!make_folders(folder)) return;
        append_to_file((std::filesystem::path(folder) / "watchdog.log").string(),
                       log_time_stamp() + " " + message + "\r\n");
    } catch (...) {
        // A line that cannot be written is dropped; supervision goes on regardless.
    }
}

double monotonic_seconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void pause_seconds(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

int run_supervisor(const std::vector<std::string>& arguments) {
    return run_supervisor(arguments, SupervisorEnvironment{});
}

int run_supervisor(const std::vector<std::string>& arguments, const SupervisorEnvironment& environment) {
    int failures = 0;
    for (;;) {
        // Built anew before every start, from the same arguments.
        const std::vector<std::string> command = child_command(environment.application_command(), arguments);
        pid_t child = 0;
        try {
            child = start_child(command);
        } catch (const OSError& error) {
            _write_log("launch-failed error=" + std::string(error.what()));
            return 1;
        }
        const double started = environment.monotonic_seconds();
        const int exit_code = wait_child(child);
        const double runtime = environment.monotonic_seconds() - started;

        // A requested restart, not a crash: the failure series is cleared and the next start
        // follows without a pause.
        if (exit_code == FACTORY_RESET_EXIT_CODE) {
            failures = 0;
            _write_log("factory-reset-restart");
            continue;
        }
        if (exit_code == STARTUP_FAILURE_EXIT_CODE) {
            _write_log("startup-failure code=" + std::to_string(exit_code) + " restart-disabled");
            return STARTUP_FAILURE_EXIT_CODE;
        }
        if (exit_code == 0) {
            _write_log("normal-exit");
            return 0;
        }
        // A crash after a long run is itself the first of a new series, hence 1 and not 0. With 3
        // failures so far, a crash after 20 seconds gives 4, one after 600 seconds gives 1.
        failures = runtime >= LONG_RUN_SECONDS ? 1 : failures + 1;
        _write_log("abnormal-exit code=" + std::to_string(exit_code) + " runtime_seconds=" + format_seconds(runtime) +
                   " retry=" + std::to_string(failures));
        // Tested before the pause, so the last failure ends the supervisor without waiting.
        if (failures >= FAILURE_LIMIT) {
            _write_log("restart-limit-reached");
            return exit_code;
        }
        // The pause grows by two seconds with each failure: 2, 4, 6 and 8 seconds before the fifth
        // failure ends the loop. The 30-second cap would take hold only from 15 failures on.
        environment.pause(std::min(30.0, 2.0 * failures));
    }
}

}  // namespace raravu_rarive
