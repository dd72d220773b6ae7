/*
 * Turns a yes or no into the presence or absence of one desktop entry file. When enabled, the
 * executable's path is quoted for the Exec line, escaped again as a file value, set into the entry
 * text and swapped into place through a temporary file; when disabled, the file is unlinked. Both
 * branches take the path from the same function, so they act on the same file as long as
 * XDG_CONFIG_HOME and the home folder stay the same. No state is kept between calls, and system
 * call failures leave as OSError.
 */
#include "raravu_rarive/platform/autostart.h"

#include "raravu_rarive/core/errors.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace raravu_rarive {

namespace {

[[noreturn]] void raise_system_error(int error_number, const QString& path) {
    // The text and path go in through one two-argument call, so a path that itself holds "%3" is
    // not substituted again.
    throw OSError(QStringLiteral("[Errno %1] %2: %3")
                      .arg(error_number)
                      .arg(QString::fromLocal8Bit(std::strerror(error_number)), path));
}

}  // namespace

QString quoted_exec_argument(const QString& argument) {
    QString out(QLatin1Char('"'));
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            out += QLatin1Char('%');
        out += c;
    }
    return out + QLatin1Char('"');
}

QString entry_value(const QString& value) {
    QString out;
    for (const QChar c : value) {
        if (c == QLatin1Char('\\')) out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n')) out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t')) out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r')) out += QStringLiteral("\\r");
        else out += c;
    }
    return out;
}

namespace {

void write_all(int fd, const QByteArray& data, const QString& path) {
    const char* cursor = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, cursor, static_cast<std::size_t>(left));
        // A signal before any byte was written leaves cursor and left as they were, so the same
        // write is simply repeated.
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) raise_system_error(errno, path);
        cursor += written;
        left -= written;
    }
}

void write_atomically(const QString& path, const QByteArray& data) {
    // The temporary file lies beside its target because rename replaces a file in one step only
    // within one filesystem.
    QByteArray temporary = QFile::encodeName(path) + ".XXXXXX";
    // mkstemp overwrites the six X characters in place, so from here on the array holds the real
    // name.
    const int fd = mkstemp(temporary.data());
    if (fd < 0) raise_system_error(errno, path);
    const QString temporary_path = QFile::decodeName(temporary);
    try {
        // mkstemp creates the file readable by its owner alone.
        if (fchmod(fd, 0644) != 0) raise_system_error(errno, temporary_path);
        write_all(fd, data, temporary_path);
        // Flushed before the rename, so that a crash cannot leave the final name on data that
        // never reached the disk.
        if (fsync(fd) != 0) raise_system_error(errno, temporary_path);
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.constData());
        throw;
    }
    // Outside the try block, whose handler would close the descriptor a second time.
    if (::close(fd) != 0) {
        // Saved first, since unlink may overwrite errno.
        const int error = errno;
        ::unlink(temporary.constData());
        raise_system_error(error, temporary_path);
    }
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        raise_system_error(error, path);
    }
}

}  // namespace

QString autostart_folder(const std::optional<QString>& home_folder) {
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the base-directory rules say.
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return QDir(configured).filePath(QStringLiteral("autostart"));
    if (!home_folder) throw OSError(QStringLiteral("no home folder is known for the autostart folder"));
    return QDir(*home_folder).filePath(QStringLiteral(".config/autostart"));
}

QString autostart_entry_path(const std::optional<QString>& home_folder) {
    return QDir(autostart_folder(home_folder)).filePath(AUTOSTART_FILE_NAME);
}

QString executable_command(const QString& executable) {
    return quoted_exec_argument(executable) + QStringLiteral(" --background");
}

QString autostart_entry_text(const QString& executable) {
    // Exec quoting comes first, then value escaping: /opt/a$b becomes "/opt/a\$b" and is written
    // as "/opt/a\\$b".
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Exec=%2\n"
                          "Terminal=false\n")
        .arg(entry_value(VALUE_NAME), entry_value(executable_command(executable)));
}

void set_start_with_windows(bool enabled, const AutostartTarget& target) {
    const QString path = autostart_entry_path(target.home_folder);
    if (enabled) {
        // Unlike the Windows Run key, the autostart folder is commonly absent until the
        // first entry goes in.
        const QString folder = autostart_folder(target.home_folder);
        std::error_code error;
        // With an error_code this overload reports failure without a filesystem_error, and a
        // folder that already exists is no error.
        std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), error);
        if (error) raise_system_error(error.value(), folder);
        // Replaces whatever lies there, a hand-edited entry included, with the current path.
        write_atomically(path, autostart_entry_text(target.executable).toUtf8());
        return;
    }
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) raise_system_error(errno, path);
}

}  // namespace raravu_rarive
