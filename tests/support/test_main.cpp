#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

// Every test binary runs inside one application object, so timers, signals and widgets work.
int main(int argc, char** argv) {
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // The verdict is in. The media backend's sound-server monitor, which the tests' outputs
    // start, sometimes fails a libpulse assertion while the process's statics are torn down
    // (about one process in a thousand), which would turn a passed test into an abort: the
    // process ends without that teardown.
    std::fflush(nullptr);
    std::_Exit(result);
}
