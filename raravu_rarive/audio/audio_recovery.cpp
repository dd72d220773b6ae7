#include "raravu_rarive/audio/audio_recovery.h"

#include "raravu_rarive/platform/media_probes.h"
#include "raravu_rarive/programme/audio_sources.h"
#include "raravu_rarive/programme/broadcast_sequence.h"
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/audio/media_metadata.h"
#include "raravu_rarive/core/text.h"
#include "raravu_rarive/platform/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace raravu_rarive {

namespace {

QString os_error(const QString& what, const QString& path, int error) {
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error)));
}

// Stem and suffix of a file name; the suffix starts at a last dot that is neither the first
// nor the last character.
std::pair<QString, QString> split_name(const QString& name) {
    qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1) return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

bool exists_any(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// The folders it makes are the operator's alone (0700), whatever the umask: the quarantine lies
// in the data folder.
void ensure_folder(const QString& folder) {
    if (!make_private_folders(QFile::encodeName(folder).toStdString()))
        throw OSError(os_error(QStringLiteral("cannot create the folder"), folder, errno));
}

// True when this process may remove `path` from its folder: it may write the folder, and a
// sticky folder (a shared /tmp) lets only the file's or the folder's owner remove it.
bool removable(const QString& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    struct stat folder_info {};
    struct stat file_info {};
    if (::access(folder.constData(), W_OK | X_OK) != 0 || ::stat(folder.constData(), &folder_info) != 0 ||
        ::lstat(QFile::encodeName(path).constData(), &file_info) != 0)
        return false;
    const uid_t me = ::geteuid();
    return !(folder_info.st_mode & S_ISVTX) || me == 0 || me == file_info.st_uid || me == folder_info.st_uid;
}

// Copy that refuses an existing target, keeping the timestamps, then removal of the source. A
// source that cannot be removed (read-only media, another user's folder) is not copied: each
// such copy stayed behind, and every later attempt on the file made another.
void copy_then_remove(const QString& source, const QString& target) {
    if (!removable(source)) throw OSError(QStringLiteral("cannot remove %1 from its folder").arg(source));
    QFile in(source);
    if (!in.copy(target)) throw OSError(QStringLiteral("cannot copy %1 to %2: %3").arg(source, target, in.errorString()));
    QFileInfo info(source);
    QFile out(target);
    if (out.open(QIODevice::ReadWrite)) {
        out.setFileTime(info.lastModified(), QFileDevice::FileModificationTime);
        out.setFileTime(info.lastRead(), QFileDevice::FileAccessTime);
    }
    if (!QFile::remove(source)) {
        QFile::remove(target);
        throw OSError(QStringLiteral("cannot remove %1 after copying it").arg(source));
    }
}

// The files a quarantine was tried on in this run, by normalized path: one that could not be
// moved is not tried again (each try of a large file copied it).
bool first_quarantine_of(const QString& source) {
    static std::mutex lock;
    static QSet<QString> tried;
    const std::lock_guard hold(lock);
    const QString identity = normalized_audio_path(source);
    if (tried.contains(identity)) return false;
    tried.insert(identity);
    return true;
}

void move_without_replacing(const QString& source, const QString& target) {
    QByteArray from = QFile::encodeName(source);
    QByteArray to = QFile::encodeName(target);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return;
    int error = errno;
    if (error == EEXIST) throw OSError(os_error(QStringLiteral("cannot move to"), target, error));
    copy_then_remove(source, target);
}

}  // namespace

QString normalized_audio_path(const QString& path) {
    QString form;
    try {
        form = resolved_path(path);
    } catch (const OSError&) {
        form = QDir::current().absoluteFilePath(path);
    }
    if (form.isEmpty()) form = QDir::currentPath();
    return case_fold(form);
}

std::optional<QString> quarantine_audio_file(const QString& source, const QString& root, const Clock& clock) {
    if (!is_regular_file(source) || QDir::isRelativePath(source) || !first_quarantine_of(source)) return std::nullopt;
    QDate date = clock.now().to_zone(clock.local_zone()).date();
    QString day = QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
    QString folder = QDir(root).filePath(day);
    ensure_folder(folder);
    QString name = QFileInfo(source).fileName();
    auto [stem, suffix] = split_name(name);
    QString target = QDir(folder).filePath(name);
    for (int counter = 2; exists_any(target); ++counter)
        target = QDir(folder).filePath(QStringLiteral("%1-%2%3").arg(stem).arg(counter).arg(suffix));
    move_without_replacing(source, target);
    return target;
}

std::optional<QString> choose_compensation(const QStringList& candidates,
                                           const std::map<QString, std::int64_t>& durations_ms,
                                           std::int64_t gap_ms, const QStringList& rejected) {
    if (gap_ms < 5000) return std::nullopt;
    QSet<QString> blocked;
    for (const auto& entry : rejected) blocked.insert(normalized_audio_path(entry));
    std::optional<QString> best;
    std::int64_t best_duration = 0;
    for (const auto& candidate : candidates) {
        if (blocked.contains(normalized_audio_path(candidate))) continue;
        if (!is_regular_file(candidate)) continue;
        auto it = durations_ms.find(candidate);
        std::int64_t duration = it == durations_ms.end() ? 0 : std::max<std::int64_t>(0, it->second);
        if (duration < 1000 || duration > gap_ms + 5000) continue;
        if (!best || duration > best_duration ||
            (duration == best_duration && compare_code_points(candidate, *best) > 0)) {
            best = candidate;
            best_duration = duration;
        }
    }
    return best;
}

bool damage_can_be_confirmed(const QString& path) {
    if (path.isEmpty() || QDir::isRelativePath(path)) return false;
    if (!has_audio_suffix(QFileInfo(path).fileName()) || !is_regular_file(path)) return false;
    // Asked from the players' error handlers, on the GUI thread: the open must not hold it.
    auto readable = std::make_shared<bool>(false);
    const bool answered = run_within_bound(path, [path, readable](const Alive&) {
        QFile file(path);
        *readable = file.open(QIODevice::ReadOnly);
    });
    return answered && *readable;
}

bool decoding_failure_confirmed(const QString& path) { return damage_can_be_confirmed(path) && audio_duration_ms(path) <= 0; }

}  // namespace raravu_rarive
