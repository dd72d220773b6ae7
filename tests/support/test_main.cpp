#include <QApplication>

#include <gtest/gtest.h>

// Every test binary runs inside one application object, so timers, signals and widgets work.
int main(int argc, char** argv) {
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
