// The library's outside headers and those that nearly every test parses, for the tests and
// their fixtures (compiled with other flags than the library, so they need their own copy).
// Every unit built on it pays for the templates its headers use, whether it needs them or not:
// headers that only some tests include (QTest, QSignalSpy) stay out.
#pragma once

#include "precompiled_library.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThread>
