#include "raravu_rarive/startup.h"

#include <QMainWindow>

#include <memory>

int main(int argc, char* argv[]) {
    // The FFmpeg media plugin of Qt 6.4 crashes without an audio device; the backend is read
    // when the application object is made, so it is chosen before anything else.
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    raravu_rarive::StartupOptions options;
    // A plain window until the main window class lands; then this builds MainWindow.
    options.make_window = [] {
        auto window = std::make_unique<QMainWindow>();
        window->setWindowTitle(QString::fromLatin1(raravu_rarive::APPLICATION_NAME));
        return std::unique_ptr<QWidget>(std::move(window));
    };
    return raravu_rarive::run_process(argc, argv, options);
}
