#include "raravu_rarive/audio/audio_recovery.h"

#include "raravu_rarive/programme/audio_sources.h"
#include "raravu_rarive/programme/broadcast_sequence.h"
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/audio/media_metadata.h"
#include "raravu_rarive/core/text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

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

void ensure_folder(const QString& folder) {
    QFileInfo info(folder);
    if (info.isDir()) return;
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        throw OSError(QStringLiteral("cannot create the folder %1").arg(folder));
}

// Copy that refuses an existing target, keeping the timestamps, then removal of the source.
void copy_then_remove(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.copy(target)) throw OSError(QStringLiteral("cannot copy %1 to %2: %3").arg(source, target, in.errorString()));
    QFileInfo info(source);
    QFile out(target);
    if (out.open(QIODevice::ReadWrite)) {
        out.setFileTime(info.lastModified(), QFileDevice::FileModificationTime);
        out.setFileTime(info.lastRead(), QFileDevice::FileAccessTime);
    }
    if (!QFile::remove(source)) throw OSError(QStringLiteral("cannot remove %1 after copying it").arg(source));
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
    if (!is_regular_file(source) || QDir::isRelativePath(source)) return std::nullopt;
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
    QFile file(path);
    return file.open(QIODevice::ReadOnly);
}

bool decoding_failure_confirmed(const QString& path) { return damage_can_be_confirmed(path) && audio_duration_ms(path) <= 0; }

}  // namespace raravu_rarive
