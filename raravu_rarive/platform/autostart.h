#pragma once

// Start with the session: an XDG autostart entry that runs the program hidden in the tray
// at log-on. The entry follows the setting "start_with_windows" at every save; it is never
// read back.

#include <QString>

#include <optional>

namespace raravu_rarive {

// The name the entry shows in the session's start-up list.
inline const QString VALUE_NAME = QStringLiteral("DAZARO Rodiri Duver");
// The entry's file in the autostart folder: VALUE_NAME in lower case, words joined by hyphens.
inline const QString AUTOSTART_FILE_NAME = QStringLiteral("dazaro-rodiri-duver.desktop");

// What the entry runs and where it goes: the running program's path and the user's home
// folder (none when it is not known), handed in by the process layer.
struct AutostartTarget {
    QString executable;
    std::optional<QString> home_folder;
};

// $XDG_CONFIG_HOME/autostart, or <home>/.config/autostart when XDG_CONFIG_HOME is unset or not
// absolute. An OSError when no home folder is known.
QString autostart_folder(const std::optional<QString>& home_folder);
QString autostart_entry_path(const std::optional<QString>& home_folder);

// The entry's command line: the executable in double quotes and "--background", quoted and
// escaped as autostart entries require.
QString executable_command(const QString& executable);

// One argument of an Exec line in double quotes: '"', '`', '$' and a backslash take a backslash
// and '%' is doubled, so that no path reads as a field code or a shell expansion.
QString quoted_exec_argument(const QString& argument);
// The escapes of a string value in a desktop entry file (backslash, line feed, tab, carriage
// return), applied to a value after its Exec quoting.
QString entry_value(const QString& value);

// The whole entry file.
QString autostart_entry_text(const QString& executable);

// Writes the entry (temporary file, flushed to disk, renamed over the old one) when enabled,
// removes it otherwise; an entry that is already absent is no error. Failures are raised as
// OSError with the system's error number and text.
void set_start_with_windows(bool enabled, const AutostartTarget& target);

}  // namespace raravu_rarive
