#include "raravu_rarive/window/main_window.h"
#include "raravu_rarive/process/startup.h"

#include <QPushButton>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The page that tools/screenshot.sh asks the window to open on ("--screenshot-page=KEY"); no
// operator needs it, so it has no help text. An unknown key leaves the dashboard.
QString screenshot_page(int argc, char* argv[]) {
    constexpr const char* option = "--screenshot-page=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], option, std::strlen(option)) == 0)
            return QString::fromUtf8(argv[i] + std::strlen(option));
    }
    return {};
}

}  // namespace

int main(int argc, char* argv[]) {
    raravu_rarive::choose_platform_backends();
    raravu_rarive::StartupOptions options;
    const QString page = screenshot_page(argc, argv);
    options.make_window = [page] {
        auto window = std::make_unique<raravu_rarive::MainWindow>();
        for (int i = 0; i < window->nav_buttons.size(); ++i) {
            if (window->nav_buttons[i]->property("nav_key").toString() == page) window->_show_page(i);
        }
        return std::unique_ptr<QWidget>(std::move(window));
    };
    options.quit = [](QWidget& window) { static_cast<raravu_rarive::MainWindow&>(window)._quit_unattended(); };
    const int code = raravu_rarive::run_process(argc, argv, options);
    // The window and the application object are gone and all they wrote is written. What is
    // left are the libraries' statics, and Qt 6.4's PulseAudio engine, which the chime's sound
    // starts, disconnects from the sound server as it goes without taking its loop's lock while
    // the loop's thread still runs: now and then libpulse aborts or the process faults on its way
    // out, an exit that the watchdog takes for a crash and restarts the program the operator quit.
    std::fflush(nullptr);
    std::_Exit(code);
}
