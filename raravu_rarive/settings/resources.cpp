/*
 * Turns prayer keys, clip kinds and folder settings into paths of the audio clips shipped beside
 * the program. A key goes through its table to a relative path, which is joined to the application
 * folder and tested on disk; an empty text at any stage means there is no such clip and is passed
 * on to the caller. The folder is worked out anew at each call, so an override set by a
 * ScopedApplicationFolder takes effect at once. That override is the only shared state, and a
 * mutex guards it.
 */
#include "raravu_rarive/settings/resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <mutex>

namespace raravu_rarive {

namespace {

// Built on first use, as is the text it guards, so a call during another file's static
// initialisation finds both ready.
std::mutex& folder_override_mutex() {
    static std::mutex mutex;
    return mutex;
}

QString& folder_override() {
    static QString folder;
    return folder;
}

QString executable_folder() {
    // Without an application object (the supervisor, early start-up) the kernel still
    // knows where the running program lies.
    const QString dir = QCoreApplication::instance()
                            ? QCoreApplication::applicationDirPath()
                            : QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
    const QString resolved = QFileInfo(dir).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist; the unresolved absolute path
    // then stands in.
    return resolved.isEmpty() ? QFileInfo(dir).absoluteFilePath() : resolved;
}

QString lookup(const std::vector<std::pair<QString, QString>>& table, const QString& key) {
    for (const auto& [k, value] : table) {
        if (k == key) return value;
    }
    return {};
}

QString existing_file(const QString& relative) {
    const QFileInfo info(resource_path(relative));
    if (!info.isFile()) return {};
    return info.canonicalFilePath();
}

}  // namespace

QString application_folder() {
    {
        // The lock covers the copy made for the return value and ends with this block, before the
        // executable's folder is looked up.
        const std::lock_guard<std::mutex> lock(folder_override_mutex());
        if (!folder_override().isEmpty()) return folder_override();
    }
    return executable_folder();
}

QString resource_path(const QString& relative) {
    return QDir(application_folder()).filePath(relative);
}

QString builtin_adhan_file(const QString& prayer) {
    const QString name = lookup(BUILTIN_ADHAN_FILENAMES, prayer);
    if (name.isEmpty()) return {};
    return existing_file(QStringLiteral("assets/builtin_audio/adhans/") + name);
}

// Keeps the table's order and leaves out missing clips, so positions do not identify a prayer.
QStringList builtin_adhan_files() {
    QStringList files;
    for (const auto& entry : BUILTIN_ADHAN_FILENAMES) {
        const QString path = builtin_adhan_file(entry.first);
        if (!path.isEmpty()) files.append(path);
    }
    return files;
}

QString builtin_special_file(const QString& kind) {
    const QString relative = lookup(BUILTIN_SPECIAL_PATHS, kind);
    if (relative.isEmpty()) return {};
    return existing_file(relative);
}

// The clip's links are resolved first: if default.mp3 links into another folder, that other folder
// is returned.
QString builtin_special_folder(const QString& kind) {
    const QString file = builtin_special_file(kind);
    if (file.isEmpty()) return {};
    return QFileInfo(file).absolutePath();
}

QStringList builtin_special_files() {
    QStringList files;
    for (const auto& entry : BUILTIN_SPECIAL_PATHS) {
        const QString path = builtin_special_file(entry.first);
        if (!path.isEmpty()) files.append(path);
    }
    return files;
}

// The before-Adhan marker with kind "morning" matches neither test and comes back as the marker
// text itself.
QString resolve_special_folder(const QString& source, const QString& kind) {
    if (source == BUILTIN_SPECIAL_SOURCE) return builtin_special_folder(kind);
    if (source == BUILTIN_BEFORE_ADHAN_SOURCE && kind == QLatin1String("before_adhan")) {
        return builtin_special_folder(kind);
    }
    return source;
}

QString builtin_transition_file(const QString& source, const QString& phase, const QString& event_kind) {
    if (source != BUILTIN_BEFORE_ADHAN_SOURCE) return {};
    if (phase == QLatin1String("before") && event_kind == QLatin1String("prayer")) {
        return builtin_special_file(QStringLiteral("before_adhan"));
    }
    return {};
}

// Overrides nest like a stack: each object remembers the one before it, so they must be destroyed
// in reverse order of creation.
ScopedApplicationFolder::ScopedApplicationFolder(const QString& folder) {
    const std::lock_guard<std::mutex> lock(folder_override_mutex());
    previous_ = folder_override();
    folder_override() = QFileInfo(folder).absoluteFilePath();
}

ScopedApplicationFolder::~ScopedApplicationFolder() {
    const std::lock_guard<std::mutex> lock(folder_override_mutex());
    folder_override() = previous_;
}

}  // namespace raravu_rarive
