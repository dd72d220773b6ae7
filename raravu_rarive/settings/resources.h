#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace raravu_rarive {

// Texts a folder setting holds instead of a path to select a built-in clip. Inline so that
// other components' namespace-scope defaults may use them during static initialisation.
inline const QString BUILTIN_SPECIAL_SOURCE = QStringLiteral("__BUILTIN_SPECIAL__");
inline const QString BUILTIN_BEFORE_ADHAN_SOURCE = QStringLiteral("__BUILTIN_BEFORE_ADHAN__");

// Prayer key -> file name under "assets/builtin_audio/adhans/" (no entry for sunrise).
inline const std::vector<std::pair<QString, QString>> BUILTIN_ADHAN_FILENAMES{
    {QStringLiteral("fajr"), QStringLiteral("fajr.mp3")},
    {QStringLiteral("dhuhr"), QStringLiteral("dhuhr.mp3")},
    {QStringLiteral("asr"), QStringLiteral("asr.mp3")},
    {QStringLiteral("maghrib"), QStringLiteral("maghrib.mp3")},
    {QStringLiteral("isha"), QStringLiteral("isha.mp3")},
};

// Kind -> clip path relative to the application folder.
inline const std::vector<std::pair<QString, QString>> BUILTIN_SPECIAL_PATHS{
    {QStringLiteral("morning"), QStringLiteral("assets/builtin_audio/remembrances/morning/default.mp3")},
    {QStringLiteral("evening"), QStringLiteral("assets/builtin_audio/remembrances/evening/default.mp3")},
    {QStringLiteral("night"), QStringLiteral("assets/builtin_audio/remembrances/night/default.mp3")},
    {QStringLiteral("before_adhan"), QStringLiteral("assets/builtin_audio/before_adhan/default.mp3")},
};

// The folder that holds "assets": the folder of the running executable, absolute and with
// symbolic links resolved (the build copies assets/ beside every program it makes).
QString application_folder();

// The application folder joined with `relative` (forward slashes); the disk is not consulted.
QString resource_path(const QString& relative);

// Lookups of the built-in clips. Each consults the disk at every call and gives the clip's
// absolute, link-resolved path when a regular file lies there, else the empty text.
QString builtin_adhan_file(const QString& prayer);
QStringList builtin_adhan_files();
QString builtin_special_file(const QString& kind);
QString builtin_special_folder(const QString& kind);
QStringList builtin_special_files();

// The folder a remembrance or transition folder setting stands for: the built-in clip's
// folder for a marker that fits the kind, otherwise the setting unchanged.
QString resolve_special_folder(const QString& source, const QString& kind);

// The built-in before-Adhan clip for the before-Adhan marker, only before a prayer.
QString builtin_transition_file(const QString& source, const QString& phase, const QString& event_kind);

// Points the application folder elsewhere for as long as the object lives, so tests can
// lay out (or leave out) built-in clips in a folder of their own. Restores the previous one.
class ScopedApplicationFolder {
public:
    explicit ScopedApplicationFolder(const QString& folder);
    ~ScopedApplicationFolder();
    ScopedApplicationFolder(const ScopedApplicationFolder&) = delete;
    ScopedApplicationFolder& operator=(const ScopedApplicationFolder&) = delete;

private:
    QString previous_;
};

}  // namespace raravu_rarive
