// The library's outside headers and those of the test frameworks, for the tests and their
// fixtures (compiled with other flags than the library, so they need their own copy).
#pragma once

#include "precompiled_library.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
