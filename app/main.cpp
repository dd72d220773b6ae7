#include "raravu_rarive/window/main_window.h"
#include "raravu_rarive/process/startup.h"

#include <memory>

int main(int argc, char* argv[]) {
    // The FFmpeg media plugin of Qt 6.4 crashes without an audio device; the backend is read
    // when the application object is made, so it is chosen before anything else.
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    raravu_rarive::StartupOptions options;
    options.make_window = [] { return std::unique_ptr<QWidget>(std::make_unique<raravu_rarive::MainWindow>()); };
    return raravu_rarive::run_process(argc, argv, options);
}
