#pragma once

#include "raravu_rarive/platform/private_files.h"

#include <QStringList>

namespace raravu_rarive::test_support {

// The reports of files found out of place that are made while it lives.
class UnsafeFileReports {
public:
    UnsafeFileReports() {
        set_unsafe_file_listener([this](const QString& message) { heard << message; });
        heard.clear();  // those of earlier tests, kept for a listener
    }
    ~UnsafeFileReports() { set_unsafe_file_listener({}); }
    UnsafeFileReports(const UnsafeFileReports&) = delete;
    UnsafeFileReports& operator=(const UnsafeFileReports&) = delete;

    QStringList heard;
};

}  // namespace raravu_rarive::test_support
