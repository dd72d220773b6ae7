#pragma once

#include <QString>

#include <stdexcept>
#include <string>

namespace raravu_rarive {

// The failure kinds the rest of the program recognises. Each carries a fixed, readable
// message; boundaries (slots, timers, workers) catch `Error` and report it.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// A value of the right kind that is not acceptable (a text that is no integer, an unknown choice).
class ValueError : public Error {
public:
    using Error::Error;
};

// A value of the wrong kind, or a map of the wrong shape (unknown or missing fields).
class TypeError : public Error {
public:
    using Error::Error;
};

// A lookup that found nothing.
class LookupError : public Error {
public:
    using Error::Error;
};

// A failure of the file system or another operating-system call.
class OSError : public Error {
public:
    using Error::Error;
};

// A child program that could not be started or ended with a failure.
class ChildProcessError : public Error {
public:
    using Error::Error;
};

}  // namespace raravu_rarive
