#include "raravu_rarive/process/startup.h"

#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/platform/instance_lock.h"
#include "raravu_rarive/platform/private_files.h"
#include "raravu_rarive/settings/settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QWidget>

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <typeinfo>

namespace raravu_rarive {

namespace {

// The crash log, open for appending from the very start to the end of the process; the
// crash handler writes into it without allocating or opening anything.
int fatal_log_descriptor = -1;

// Kept alive past the main routine so that a failure box can still be shown after the
// window has gone.
std::unique_ptr<QApplication> application;
// Read by the message handler, which may run on any thread.
std::atomic<bool> event_loop_started = false;

const char* const FAILURE_BOX_TITLE = "DAZARO startup error";
const char* const FAILURE_BOX_ARABIC = "تعذر تشغيل برنامج دازارو. تم حفظ تقرير تشخيصي في:";
const char* const FAILURE_BOX_ENGLISH = "DAZARO could not start. A diagnostic report was saved at the path above.";
// Where the reports go when no home folder is known either.
const char* const UNKNOWN_LOG_LOCATION = "~/DAZARO/ZizareVurud/logs";

std::string with_crlf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The report's path; when none could be written, the folder where it belongs, so that the
// operator knows which folder to make writable.
QString failure_location(const std::optional<std::string>& log_path) {
    if (log_path) return QString::fromStdString(*log_path);
    const std::optional<std::string> folder = startup_log_folder();
    return folder ? QString::fromStdString(*folder) : QString::fromLatin1(UNKNOWN_LOG_LOCATION);
}

bool contains(const std::vector<std::string>& items, const char* item) {
    for (const auto& each : items) {
        if (each == item) return true;
    }
    return false;
}

QStringList decoded(const std::vector<std::string>& items) {
    QStringList out;
    for (const auto& each : items) out.append(QString::fromUtf8(each));
    return out;
}

// ---- Crash handler: only async-signal-safe calls below (backtrace is loaded beforehand) ----

void write_raw(int fd, const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

void write_raw(int fd, const char* text) { write_raw(fd, text, std::strlen(text)); }

// Appends to a fixed buffer, cutting what does not fit: the crash handler may not allocate.
struct LineBuffer {
    char* out;
    std::size_t capacity;
    std::size_t length = 0;

    void text(const char* part) {
        while (*part && length < capacity) out[length++] = *part++;
    }
    void number(unsigned long long value, unsigned base) {
        char digits[32];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value != 0 && n < 32);
        while (n > 0 && length < capacity) out[length++] = digits[--n];
    }
};

const char* signal_name(int signal_number) {
    switch (signal_number) {
    case SIGSEGV: return "SIGSEGV (segmentation fault)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGFPE: return "SIGFPE (arithmetic error)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGABRT: return "SIGABRT (aborted)";
    default: return "signal";
    }
}

// Whether the signal's information carries the address of a fault the processor raised.
bool signal_has_fault_address(int signal_number, int code) {
    const bool fault = signal_number == SIGSEGV || signal_number == SIGBUS || signal_number == SIGILL ||
                       signal_number == SIGFPE;
    // Codes of zero and below say who sent the signal (kill, sigqueue, tgkill...); there the
    // field holds the sender's process, not an address.
    return fault && code > 0;
}

const int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

std::atomic_flag crash_reported = ATOMIC_FLAG_INIT;

void write_stack(int fd) {
    void* frames[128];
    const int count = backtrace(frames, 128);
    backtrace_symbols_fd(frames, count, fd);
}

void on_fatal_signal(int signal_number, siginfo_t* info, void*) {
    const int saved_errno = errno;
    const int fd = fatal_log_descriptor;
    // One report even when several threads fault at once; the others just die below.
    if (fd >= 0 && !crash_reported.test_and_set()) {
        char line[256];
        const std::size_t length = format_fatal_signal(line, sizeof line, signal_number, info,
                                                       getpid(), syscall(SYS_gettid));
        write_raw(fd, "\r\n");
        write_raw(fd, line, length);
        write_raw(fd, "\r\nStack (most recent call first):\r\n");
        write_stack(fd);
        write_raw(fd, "\r\n");
    }
    // Die by the same signal so that whoever waits for the process sees the real cause. The
    // signal stays blocked until the handler returns, then the default action ends the process.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal_number, &fallback, nullptr);
    raise(signal_number);
    errno = saved_errno;
}

void on_terminate() {
    const int fd = fatal_log_descriptor;
    if (fd >= 0) {
        const std::exception_ptr failure = std::current_exception();
        const std::string text = failure ? "\r\nUncaught failure: " + describe_failure(failure) + "\r\n"
                                         : std::string("\r\nTermination without an active failure\r\n");
        write_raw(fd, text.data(), text.size());
    }
    // The abort handler above writes the stack, which still holds the throwing frames.
    std::abort();
}

bool install_crash_handler() {
    // The alternate stack lets the handler run after a stack overflow of the main thread.
    static char alternate_stack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    stack.ss_flags = 0;
    if (sigaltstack(&stack, nullptr) != 0) return false;

    // backtrace loads its unwinder on first use, which allocates: do that now, not in a handler.
    void* frame[1];
    backtrace(frame, 1);

    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    bool installed = true;
    for (const int signal_number : FATAL_SIGNALS) {
        if (sigaction(signal_number, &action, nullptr) != 0) installed = false;
    }
    std::set_terminate(on_terminate);
    return installed;
}

// A message box needs a widget application on a real screen; offscreen and minimal
// platforms would block on a box nobody can see.
bool display_available() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// Qt answers a platform it cannot open (a stale DISPLAY, a session not up yet) with a fatal
// message and an abort, which the supervisor would take for a crash and restart. Before the
// event loop runs such a message is a failed start-up like any other; a fatal message out of
// the running loop stays a crash.
QtMessageHandler qt_message_handler = nullptr;

void on_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    qt_message_handler(type, context, message);
    if (type != QtFatalMsg || event_loop_started) return;
    const std::optional<std::string> report = write_startup_failure("Qt fatal error: " + message.toStdString());
    // Qt cannot be trusted to draw a box after its own fatal message: standard error it is.
    print_startup_failure(report);
    // The abort that follows the message would report a crash; the process ends here instead,
    // without running exit handlers in the middle of Qt's failed set-up.
    std::_Exit(STARTUP_FAILURE_EXIT_CODE);
}

// ---- One copy per data folder, and an orderly end on a signal ----

// Held from the application's creation until after the window has gone, which writes to the
// folder as it goes.
std::unique_ptr<InstanceLock> instance_lock;

const int QUIT_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};
int quit_signal_pipe[2] = {-1, -1};

void on_quit_signal(int signal_number) {
    const int saved_errno = errno;
    const char number = static_cast<char>(signal_number);
    // A full pipe already holds a request to quit.
    [[maybe_unused]] const ssize_t written = ::write(quit_signal_pipe[1], &number, 1);
    errno = saved_errno;
}

// Installed before the window is built: a signal that comes during the start waits for the
// event loop, which then quits at once.
void install_quit_signals() {
    if (quit_signal_pipe[0] >= 0 || ::pipe2(quit_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : QUIT_SIGNALS) sigaction(signal_number, &action, nullptr);
}

// The first signal quits; those that follow while the quit runs change nothing. The notifier
// goes with the window.
void watch_quit_signals(QWidget& window, const StartupOptions& options) {
    if (quit_signal_pipe[0] < 0) return;
    auto* notifier = new QSocketNotifier(quit_signal_pipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, &window, quit = options.quit] {
        char numbers[16];
        if (::read(quit_signal_pipe[0], numbers, sizeof numbers) <= 0) return;
        notifier->setEnabled(false);
        std::fprintf(stderr, "DAZARO: %s: the program quits as from the tray\n", strsignal(numbers[0]));
        if (quit) {
            quit(window);
        } else {
            QCoreApplication::quit();
        }
    });
}

QString folder_text(const QString& folder) { return QDir::toNativeSeparators(folder); }

// False when another copy runs on the data folder: this start ends, and has touched neither
// the sound nor the folder. A folder where no lock can be made cannot be guarded: the start
// goes on, so that the station is on the air, and says why.
bool claim_data_folder(bool background) {
    QString folder;
    try {
        folder = data_directory();
    } catch (const OSError& error) {
        std::fprintf(stderr, "DAZARO: no second copy can be kept off the data folder: %s\n", qPrintable(error.message()));
        return true;
    }
    instance_lock = std::make_unique<InstanceLock>(folder);
    switch (instance_lock->claim()) {
    case InstanceLock::Claim::Taken:
        make_data_folder_private();
        return true;
    case InstanceLock::Claim::Unavailable:
        std::fprintf(stderr, "DAZARO: no second copy can be kept off the data folder: %s\n",
                     qPrintable(instance_lock->problem()));
        instance_lock.reset();
        // A folder of another user's is one reason; that is told too.
        make_data_folder_private();
        return true;
    case InstanceLock::Claim::HeldByOther:
        break;
    }
    const qint64 holder = instance_lock->holder();
    const bool shown = !background && instance_lock->ask_to_show();
    instance_lock.reset();
    std::fprintf(stderr, "DAZARO: already running on the data folder %s (process %lld)%s; this start ends\n",
                 qPrintable(folder_text(folder)), static_cast<long long>(holder),
                 shown ? ", whose window is brought forward" : "");
    write_startup_event("already-running", "pid=" + std::to_string(holder));
    return false;
}

void bring_forward(QWidget& window) {
    window.showNormal();
    window.raise();
    window.activateWindow();
}

bool tray_available(const StartupOptions& options) {
    if (options.tray_available) return options.tray_available();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

}  // namespace

// ---- Log lines ----

std::optional<std::string> user_home_folder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home);
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir &&
        *found->pw_dir)
        return std::string(found->pw_dir);
    return std::nullopt;
}

AutostartTarget running_autostart_target() {
    AutostartTarget target{QFile::decodeName(QByteArray::fromStdString(executable_path())), std::nullopt};
    if (const auto home = user_home_folder()) target.home_folder = QFile::decodeName(QByteArray::fromStdString(*home));
    return target;
}

std::string log_time_stamp() {
    tzset();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char clock_text[40];
    std::strftime(clock_text, sizeof clock_text, "%Y-%m-%dT%H:%M:%S", &local);
    long offset = local.tm_gmtoff;
    const char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%s%c%02ld:%02ld", clock_text, sign, offset / 3600, (offset % 3600) / 60);
    return stamp;
}

bool make_folders(const std::string& folder) { return make_private_folders(folder); }

bool append_to_file(const std::string& path, const std::string& text) {
    return append_private(path, text.data(), text.size());
}

// ---- Start-up trace and crash log ----

std::size_t format_fatal_signal(char* out, std::size_t capacity, int signal_number, const siginfo_t* info,
                                long process, long thread) {
    LineBuffer line{out, capacity};
    line.text("Fatal ");
    line.text(signal_name(signal_number));
    line.text(", signal ");
    line.number(static_cast<unsigned>(signal_number), 10);
    line.text(", process ");
    line.number(static_cast<unsigned long long>(process), 10);
    line.text(", thread ");
    line.number(static_cast<unsigned long long>(thread), 10);
    if (info && signal_has_fault_address(signal_number, info->si_code)) {
        line.text(", address 0x");
        line.number(reinterpret_cast<unsigned long long>(info->si_addr), 16);
    } else if (info && (info->si_code == SI_USER || info->si_code == SI_QUEUE || info->si_code == SI_TKILL) &&
               info->si_pid != process) {
        line.text(", sent by process ");
        line.number(static_cast<unsigned long long>(info->si_pid), 10);
    }
    return line.length;
}

std::optional<std::string> startup_log_folder() {
    const char* appdata = std::getenv("APPDATA");
    std::optional<std::string> root = appdata ? std::optional<std::string>(appdata) : user_home_folder();
    if (!root) return std::nullopt;
    return (std::filesystem::path(*root) / "DAZARO" / "ZizareVurud" / "logs").string();
}

std::optional<std::string> _startup_log_path() {
    const auto folder = startup_log_folder();
    if (!folder) return std::nullopt;
    return (std::filesystem::path(*folder) / "startup-crash.log").string();
}

std::optional<std::string> _startup_trace_path() {
    const auto crash_log = _startup_log_path();
    if (!crash_log) return std::nullopt;
    return std::filesystem::path(*crash_log).replace_filename("startup.log").string();
}

std::optional<std::string> write_startup_event(const std::string& stage, const std::string& details) {
    try {
        const auto path = _startup_trace_path();
        if (!path || !make_folders(std::filesystem::path(*path).parent_path().string())) return std::nullopt;
        std::string line = log_time_stamp() + " " + stage;
        if (!details.empty()) line += " " + details;
        line += "\r\n";
        if (!append_to_file(*path, line)) return std::nullopt;
        return path;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::string> enable_native_failure_log() {
    try {
        const auto path = _startup_log_path();
        if (!path || !make_folders(std::filesystem::path(*path).parent_path().string())) return std::nullopt;
        if (fatal_log_descriptor < 0) {
            fatal_log_descriptor = open_private_append(*path);
            if (fatal_log_descriptor < 0) return std::nullopt;
        }
        if (!install_crash_handler()) return std::nullopt;
        return path;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::string> write_startup_failure(const std::string& details) {
    try {
        const auto path = _startup_log_path();
        if (!path || !make_folders(std::filesystem::path(*path).parent_path().string())) return std::nullopt;
        std::string body = details;
        if (body.empty() || body.back() != '\n') body += '\n';
        const std::string block =
            "\r\n===== DAZARO startup failure " + log_time_stamp() + " =====\r\n" + with_crlf(body) + "\r\n";
        if (!append_to_file(*path, block)) return std::nullopt;
        return path;
    } catch (...) {
        return std::nullopt;
    }
}

QString startup_failure_message(const QString& location) {
    return QString::fromUtf8(FAILURE_BOX_ARABIC) + QLatin1Char('\n') + location + QStringLiteral("\n\n") +
           QString::fromUtf8(FAILURE_BOX_ENGLISH);
}

void show_startup_failure(const std::optional<std::string>& log_path) {
    try {
        if (!display_available()) {
            print_startup_failure(log_path);
            return;
        }
        QMessageBox box(QMessageBox::Critical, QString::fromLatin1(FAILURE_BOX_TITLE),
                        startup_failure_message(failure_location(log_path)), QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    } catch (...) {
        // Telling the operator is a courtesy; the exit code stands either way.
    }
}

void print_startup_failure(const std::optional<std::string>& log_path) {
    try {
        const QByteArray text = QByteArray(FAILURE_BOX_TITLE) + "\n" +
                                startup_failure_message(failure_location(log_path)).toUtf8() + "\n";
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stderr);
        std::fflush(stderr);
    } catch (...) {
        // As above: the exit code stands either way.
    }
}

std::string describe_failure(std::exception_ptr failure) {
    const auto demangled = [](const char* name) {
        int status = 0;
        char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
        std::string out = status == 0 && readable ? readable : name;
        std::free(readable);
        return out;
    };
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return demangled(typeid(error).name()) + ": " + error.what();
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        return (type ? demangled(type->name()) : std::string("unknown failure")) + ": (no message)";
    }
}

// ---- Renderings ----

QString quoted_text(const QString& text) {
    const bool has_single = text.contains(QLatin1Char('\''));
    const bool has_double = text.contains(QLatin1Char('"'));
    const QChar quote = has_single && !has_double ? QLatin1Char('"') : QLatin1Char('\'');
    QString out(quote);
    for (const char32_t code : text.toUcs4()) {
        if (code == U'\\') {
            out += QStringLiteral("\\\\");
        } else if (code == quote.unicode()) {
            out += QLatin1Char('\\');
            out += quote;
        } else if (code == U'\t') {
            out += QStringLiteral("\\t");
        } else if (code == U'\n') {
            out += QStringLiteral("\\n");
        } else if (code == U'\r') {
            out += QStringLiteral("\\r");
        } else {
            const QChar::Category category = QChar::category(code);
            const bool printable =
                code == U' ' ||
                !(category == QChar::Other_Control || category == QChar::Other_Format ||
                  category == QChar::Other_Surrogate || category == QChar::Other_PrivateUse ||
                  category == QChar::Other_NotAssigned || category == QChar::Separator_Space ||
                  category == QChar::Separator_Line || category == QChar::Separator_Paragraph);
            if (printable) {
                out += QString::fromUcs4(&code, 1);
            } else if (code <= 0xff) {
                out += QStringLiteral("\\x%1").arg(static_cast<uint>(code), 2, 16, QLatin1Char('0'));
            } else if (code <= 0xffff) {
                out += QStringLiteral("\\u%1").arg(static_cast<uint>(code), 4, 16, QLatin1Char('0'));
            } else {
                out += QStringLiteral("\\U%1").arg(static_cast<uint>(code), 8, 16, QLatin1Char('0'));
            }
        }
    }
    out += quote;
    return out;
}

QString list_text(const QStringList& items) {
    QStringList quoted;
    for (const QString& item : items) quoted.append(quoted_text(item));
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// ---- Roles ----

void choose_platform_backends() {
    // The FFmpeg media plugin of Qt 6.4 crashes without an audio device.
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    // On X11 the window's pictures go to the server over its connection rather than through
    // shared memory: with shared memory Qt waits for a round trip to the server before each paint
    // of a place it painted before, so that the server has read it, and the clock and the
    // count-down repaint their places every second of the day. What the window repaints at rest
    // is a few small rectangles; a whole repaint (a page opened) sends its picture over the
    // connection instead, a few milliseconds more. A setting of the caller's is left as it is.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
}

bool should_use_supervisor(const std::vector<std::string>& arguments) {
    return contains(arguments, "--watchdog") && !contains(arguments, "--supervised");
}

int run_main(int& argc, char** argv, const StartupOptions& options) {
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    write_startup_event("main-enter", "arguments=" + list_text(decoded(arguments)).toStdString());
    if (should_use_supervisor(arguments)) {
        write_startup_event("watchdog-start");
        // Its child would end at once; the supervisor would only log and wait for nothing.
        if (const qint64 holder = InstanceLock::running_copy(data_folder_path())) {
            std::fprintf(stderr, "DAZARO: already running on the data folder %s (process %lld); this supervisor ends\n",
                         qPrintable(folder_text(data_folder_path())), static_cast<long long>(holder));
            return 0;
        }
        return run_supervisor(arguments);
    }
    // The program path counts too; read before the application object takes its own flags out.
    const bool background = contains(std::vector<std::string>(argv, argv + argc), "--background");

    // Qt is linked into the program, so making it ready is a step in name only.
    write_startup_event("qt-import-start");
    write_startup_event("qt-import-complete", std::string("version=") + APPLICATION_VERSION);
    QCoreApplication::setOrganizationName(QString::fromLatin1(ORGANIZATION_NAME));
    QCoreApplication::setApplicationName(QString::fromLatin1(APPLICATION_NAME));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(APPLICATION_VERSION));
    install_quit_signals();
    application = std::make_unique<QApplication>(argc, argv);
    write_startup_event("qapplication-created");
    QApplication::setQuitOnLastWindowClosed(true);
    // After the application object, which tells a lock of a live copy from one left behind.
    if (!claim_data_folder(background)) return 0;

    write_startup_event("main-window-import-start");
    write_startup_event("main-window-import-complete");
    const std::unique_ptr<QWidget> window = options.make_window();
    write_startup_event("main-window-created");
    watch_quit_signals(*window, options);
    // The window may be gone while a failure box still runs an event loop.
    if (instance_lock) instance_lock->listen([asked = QPointer<QWidget>(window.get())] {
        if (asked) bring_forward(*asked);
    });
    // Hidden with no tray to come back from, the program would be out of reach.
    if (background && tray_available(options)) {
        write_startup_event("background-mode");
    } else {
        window->show();
        write_startup_event("main-window-shown");
    }
    event_loop_started = true;
    const int result = QApplication::exec();
    write_startup_event("event-loop-exit", "code=" + std::to_string(result));
    return result;
}

int run_process(int argc, char** argv, const StartupOptions& options) {
    enable_native_failure_log();
    qt_message_handler = qInstallMessageHandler(on_qt_message);
    write_startup_event("process-start", "executable=" + quoted_text(QString::fromStdString(executable_path())).toStdString());
    int result = 0;
    try {
        result = run_main(argc, argv, options);
    } catch (...) {
        const std::optional<std::string> report = write_startup_failure(describe_failure(std::current_exception()));
        const bool supervised = contains(std::vector<std::string>(argv, argv + argc), "--supervised");
        // Once the window was up the failure is a crash: the supervisor must restart it, and
        // no box may hold the restart up while nobody watches.
        if (!(event_loop_started && supervised)) show_startup_failure(report);
        result = event_loop_started ? RUNTIME_FAILURE_EXIT_CODE : STARTUP_FAILURE_EXIT_CODE;
    }
    instance_lock.reset();
    application.reset();
    return result;
}

void release_data_folder() {
    if (instance_lock) instance_lock->release();
}

}  // namespace raravu_rarive
