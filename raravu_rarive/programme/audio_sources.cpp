#include "raravu_rarive/programme/audio_sources.h"

#include "raravu_rarive/programme/broadcast_sequence.h"
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/core/text.h"
#include "raravu_rarive/platform/media_probes.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>

#include <dirent.h>
#include <time.h>
#include <sys/stat.h>
#include <unistd.h>

namespace raravu_rarive {

namespace {

// Errors that only say that nothing (usable) is at a path: the entry is absent, not broken.
bool means_missing(int error) { return error == ENOENT || error == ENOTDIR || error == ELOOP || error == EBADF; }

QString os_error_text(const QString& path, int error) {
    return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

// What `look` finds at `path`. On the GUI thread it looks within the bound of bounded work, and
// finds nothing when the medium does not answer: a file on a mount that hangs held the window
// in `stat` for good. `look` must not throw.
template <typename Answer, typename Look>
std::optional<Answer> looked_at(const QString& path, Look look) {
    if (!on_gui_thread()) return look(Alive([] {}));
    auto answer = std::make_shared<std::optional<Answer>>();
    if (!run_within_bound(path, [answer, look](const Alive& alive) { *answer = look(alive); })) return std::nullopt;
    return *answer;
}

// An entry's kind, or the error that kept it from being told.
struct KindLook {
    EntryKind kind = EntryKind::MISSING;
    int error = 0;
};

KindLook kind_of(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        const int error = errno;
        return means_missing(error) ? KindLook{} : KindLook{EntryKind::OTHER, error};
    }
    if (S_ISDIR(info.st_mode)) return {EntryKind::FOLDER};
    if (S_ISREG(info.st_mode)) return {EntryKind::FILE};
    return {EntryKind::OTHER};
}

// A resolved path, or the text of the failure that kept it from being resolved.
struct ResolvedLook {
    QString path;
    std::optional<QString> failure;
};

// The system calls end a path at its first NUL: a path holding one names an entry that cannot
// exist, never the one before it.
bool holds_nul(const QString& path) { return path.contains(QChar(0)); }

// realpath(3) of an existing entry; the errno of a failure otherwise.
bool real_path(const QString& path, QString* out, int* error) {
    if (holds_nul(path)) {
        *error = ENOENT;
        return false;
    }
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(QFile::encodeName(path).constData(), nullptr),
                                                          &std::free);
    if (!resolved) {
        *error = errno;
        return false;
    }
    *out = QFile::decodeName(resolved.get());
    return true;
}

// Where the last `unit` stands in `text`, -1 when it is nowhere. Qt's search, made for needles
// of any length, cost the audio-name check of a long list most of its time.
qsizetype last_of(QStringView text, char16_t unit) {
    for (qsizetype at = text.size() - 1; at >= 0; --at) {
        if (text[at] == unit) return at;
    }
    return -1;
}

QString child_path(const QString& folder, const QString& name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

bool has_audio_suffix(QStringView name) {
    const qsizetype dot = last_of(name, u'.');
    if (dot <= 0 || dot == name.size() - 1) return false;
    const QStringView suffix = name.mid(dot);
    // Short-cut: every accepted suffix is ASCII, so a name whose suffix is long cannot match.
    constexpr qsizetype LONGEST = 8;
    if (suffix.size() > LONGEST) return false;
    // An ASCII suffix folds to its lower case, compared where it stands: the rows of a long
    // list were each copied twice for it.
    char16_t lower[LONGEST];
    for (qsizetype i = 0; i < suffix.size(); ++i) {
        const char16_t c = suffix[i].unicode();
        if (c > 0x7f) return SUPPORTED_AUDIO_SUFFIXES.contains(case_fold(suffix.toString()));
        lower[i] = c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
    }
    return SUPPORTED_AUDIO_SUFFIXES.contains(QStringView(lower, suffix.size()));
}

QStringView path_file_name_view(QStringView path) {
    while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
    return path.mid(last_of(path, u'/') + 1);
}

QString path_file_name(const QString& path) { return path_file_name_view(path).toString(); }

QString path_parent(const QString& path) {
    QString text = path;
    while (text.size() > 1 && text.endsWith(u'/')) text.chop(1);
    const qsizetype slash = text.lastIndexOf(u'/');
    if (slash < 0) return QStringLiteral(".");
    if (slash == 0) return QStringLiteral("/");
    return text.left(slash);
}

namespace {

QString resolve_here(const QString& path) {
    if (path.isEmpty()) return {};
    QString resolved;
    int error = 0;
    if (real_path(path, &resolved, &error)) return resolved;
    if (error != ENOENT && error != ENOTDIR) throw OSError(os_error_text(path, error));
    // Resolve the part that exists and keep the rest as written, cleaned of "." and "..".
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    QString head = absolute;
    QStringList tail;
    while (head != QLatin1String("/")) {
        tail.prepend(path_file_name(head));
        head = path_parent(head);
        if (real_path(head, &resolved, &error)) return child_path(resolved, tail.join(u'/'));
        if (error != ENOENT && error != ENOTDIR) throw OSError(os_error_text(head, error));
    }
    return absolute;
}

}  // namespace

QString resolved_path(const QString& path) {
    if (path.isEmpty()) return {};
    const auto looked = looked_at<ResolvedLook>(path, [path](const Alive&) {
        try {
            return ResolvedLook{resolve_here(path), std::nullopt};
        } catch (const OSError& error) {
            return ResolvedLook{{}, error.message()};
        }
    });
    if (!looked) throw OSError(path + QStringLiteral(": no answer in time"));
    if (looked->failure) throw OSError(*looked->failure);
    return looked->path;
}

EntryKind entry_kind(const QString& path) {
    if (path.isEmpty() || holds_nul(path)) return EntryKind::MISSING;
    const auto looked = looked_at<KindLook>(path, [path](const Alive&) { return kind_of(path); });
    if (!looked) return EntryKind::UNANSWERED;
    if (looked->error != 0) throw OSError(os_error_text(path, looked->error));
    return looked->kind;
}

bool is_regular_file(const QString& path) {
    try {
        return entry_kind(path) == EntryKind::FILE;
    } catch (const OSError&) {
        return false;
    }
}

namespace {

// True when `path` names an entry of its folder by `name`: not the folder itself by a dot entry
// or by a slash after it.
bool names_an_entry(const QString& path, const QString& name) {
    return !path.endsWith(u'/') && name != QLatin1String(".") && name != QLatin1String("..");
}

// What one lstat tells of an entry: a regular file as itself, a link, or anything else (a
// missing entry included).
enum class EntryByItself { PLAIN_FILE, LINK, OTHER };

EntryByItself entry_by_itself(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return EntryByItself::OTHER;
    if (S_ISREG(info.st_mode)) return EntryByItself::PLAIN_FILE;
    return S_ISLNK(info.st_mode) ? EntryByItself::LINK : EntryByItself::OTHER;
}

// resolved_path of a regular file at `path`, looked at on this thread; none for anything else.
// With `real_folder`, the resolved folder that the path names its file in, a file that is no
// link is its folder's resolved path and its name, told by one lstat: a resolution of its own
// reads each folder of its path again.
std::optional<QString> resolved_regular_file_here(const QString& path, const std::optional<QString>& real_folder) {
    if (holds_nul(path)) return std::nullopt;
    const QString name = path_file_name(path);
    if (real_folder && names_an_entry(path, name)) {
        // What lstat cannot find, stat cannot either; what it finds is a regular file only as
        // itself or through a link.
        const EntryByItself entry = entry_by_itself(path);
        if (entry == EntryByItself::PLAIN_FILE) return child_path(*real_folder, name);
        if (entry == EntryByItself::OTHER) return std::nullopt;
    }
    if (kind_of(path).kind != EntryKind::FILE) return std::nullopt;
    try {
        return resolve_here(path);
    } catch (const OSError&) {
        return std::nullopt;
    }
}

// The resolved folder of `path`'s file, by the path's text; none when it cannot be resolved.
std::optional<QString> real_folder_of(const QString& path) {
    QString real;
    int error = 0;
    if (!real_path(path_parent(path), &real, &error)) return std::nullopt;
    return real;
}

std::optional<QString> resolved_regular_file(const QString& path) {
    if (!is_regular_file(path)) return std::nullopt;
    try {
        return resolved_path(path);
    } catch (const OSError&) {
        return std::nullopt;
    }
}

// How many paths ahead of the one grouped by its folder the next ones are read in.
constexpr qsizetype PATHS_READ_AHEAD = 16;

// Reads in ahead the end of a path's text, where its folder is told: each path's text lies apart
// in memory, and a long list was otherwise waited for path by path (a third of a look at 200,000
// rows whose files had all gone).
void read_ahead(const QString& path) { __builtin_prefetch(path.constData() + path.size() - 1); }

// The text before a path's file name, where it stands in the path: what the files of one folder
// share. A name with no folder before it stands apart from the root's, which keeps its slash.
QStringView text_before_name(const QString& path) {
    QStringView folder(path);
    while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
    const qsizetype slash = last_of(folder, u'/');
    return folder.first(slash < 0 ? 0 : std::max<qsizetype>(slash, 1));
}

// What one look at files of a single folder found: the answer of each, and whether the folder
// itself was not there (then none was looked at).
struct FolderAnswers {
    std::vector<std::optional<QString>> files;
    bool folder_missing = false;
};

// The answers for the `rows` of `paths`, files of one folder, on the GUI thread: looked at in one
// bounded piece of work, which each file keeps alive; when the medium does not answer, file by file.
FolderAnswers looked_in_folder(const QStringList& paths, const std::vector<qsizetype>& rows) {
    // Owned with the work: work given up runs on and writes into it.
    auto looked = std::make_shared<FolderAnswers>();
    const bool answered = run_within_bound(paths[rows.front()], [looked, paths, rows](const Alive& alive) {
        QString real;
        int error = 0;
        const bool folder_there = real_path(path_parent(paths[rows.front()]), &real, &error);
        // Nothing is found in a folder that is not there (a share that dropped out): its
        // files, looked at one by one, held the window over a long list.
        if (!folder_there && (error == ENOENT || error == ENOTDIR)) {
            looked->files.resize(rows.size());
            looked->folder_missing = true;
            return;
        }
        const std::optional<QString> real_folder = folder_there ? std::optional(real) : std::nullopt;
        alive();
        for (const qsizetype row : rows) {
            looked->files.push_back(resolved_regular_file_here(paths[row], real_folder));
            alive();
        }
    });
    // Answered, the work is over and writes no more.
    if (answered) return std::move(*looked);
    FolderAnswers one_by_one;
    for (const qsizetype row : rows) one_by_one.files.push_back(resolved_regular_file(paths[row]));
    return one_by_one;
}

// resolved_regular_files of `paths`; on the GUI thread, a row of each folder found missing is
// added to `missing_rows`.
std::vector<std::optional<QString>> resolved_by_folder(const QStringList& paths, std::vector<qsizetype>& missing_rows) {
    std::vector<std::optional<QString>> answers(std::size_t(paths.size()));
    if (!on_gui_thread()) {
        for (qsizetype i = 0; i < paths.size(); ++i)
            answers[std::size_t(i)] = resolved_regular_file_here(paths[i], std::nullopt);
        return answers;
    }
    // A folder's files share its medium, which is what a bound gives up on. They are told by the
    // text before their name, where it stands in each path: a copy of it for every row was most
    // of the cost of a long list.
    QHash<QStringView, std::vector<qsizetype>> folders;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (i + PATHS_READ_AHEAD < paths.size()) read_ahead(paths[i + PATHS_READ_AHEAD]);
        folders[text_before_name(paths[i])].push_back(i);
    }
    for (const std::vector<qsizetype>& rows : std::as_const(folders)) {
        FolderAnswers looked = looked_in_folder(paths, rows);
        if (looked.folder_missing) missing_rows.push_back(rows.front());
        for (std::size_t at = 0; at < rows.size(); ++at) answers[std::size_t(rows[at])] = std::move(looked.files[at]);
    }
    return answers;
}

}  // namespace

std::vector<std::optional<QString>> resolved_regular_files(const QStringList& paths) {
    std::vector<qsizetype> missing_rows;
    return resolved_by_folder(paths, missing_rows);
}

namespace {

QStringList found_in(const std::vector<std::optional<QString>>& answers) {
    QStringList found;
    found.reserve(qsizetype(answers.size()));
    for (const std::optional<QString>& answer : answers) {
        if (answer) found << *answer;
    }
    return found;
}

// The audio-named paths of `paths` (has_audio_suffix).
QStringList audio_named(const QStringList& paths) {
    const auto named = [](const QString& path) { return has_audio_suffix(path_file_name_view(path)); };
    // A list of audio files alone, as a rundown's is, is taken as it stands, not copied row by row.
    QStringList audio = paths;
    if (!std::all_of(paths.cbegin(), paths.cend(), named)) audio.removeIf(std::not_fn(named));
    return audio;
}

}  // namespace

QStringList found_audio_files(const QStringList& paths) { return found_in(resolved_regular_files(audio_named(paths))); }

std::optional<qsizetype> first_regular_file(qsizetype count, const std::function<const QString&(qsizetype)>& path_at,
                                            const std::function<bool(qsizetype)>& accept) {
    // The folders found missing in an earlier run: their later rows are passed over by their
    // text alone. Copied, grouped and looked at again in every run, the rows of a library that
    // had gone held the window for some 50 ms at 200,000 rows.
    QSet<QStringView> missing;
    for (qsizetype looked = 0, run = 1; looked < count; looked += run, run *= 8) {
        run = std::min(run, count - looked);
        QStringList paths;
        std::vector<qsizetype> offsets;
        for (qsizetype offset = looked; offset < looked + run; ++offset) {
            const QString& path = path_at(offset);
            if (!missing.isEmpty()) {
                if (offset + PATHS_READ_AHEAD < count) read_ahead(path_at(offset + PATHS_READ_AHEAD));
                if (missing.contains(text_before_name(path))) continue;
            }
            paths << path;
            offsets.push_back(offset);
        }
        std::vector<qsizetype> missing_rows;
        const std::vector<std::optional<QString>> found = resolved_by_folder(paths, missing_rows);
        for (const qsizetype row : missing_rows) missing.insert(text_before_name(path_at(offsets[std::size_t(row)])));
        for (std::size_t at = 0; at < offsets.size(); ++at) {
            if (found[at] && accept(offsets[at])) return offsets[at];
        }
    }
    return std::nullopt;
}

namespace {

std::optional<FileLooks::FolderState> folder_state(const QString& folder) {
    struct stat info {};
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    return FileLooks::FolderState{quint64(info.st_dev),        quint64(info.st_ino),
                                  qint64(info.st_ctim.tv_sec), qint64(info.st_ctim.tv_nsec),
                                  qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec)};
}

// A folder changed within the last seconds may change again within the same tick of its
// medium's clock, which its state would not show.
constexpr qint64 SETTLED_FOLDER_S = 2;

bool settled(const FileLooks::FolderState& state) {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return std::max(state.changed_s, state.modified_s) + SETTLED_FOLDER_S < qint64(now.tv_sec);
}

}  // namespace

FileLooks FileLooks::taken(const QStringList& paths) {
    FileLooks looks;
    QHash<QString, QStringList> folders;
    for (const QString& path : paths) {
        if (QDir::isAbsolutePath(path) && !holds_nul(path) && !path.endsWith(u'/')) folders[path_parent(path)] << path;
    }
    QHash<QString, Answer> resolved;
    for (auto folder = folders.cbegin(); folder != folders.cend(); ++folder) {
        const std::optional<FolderState> before = folder_state(folder.key());
        if (!before || !settled(*before)) continue;
        const std::optional<QString> real_folder = real_folder_of(folder->front());
        if (!real_folder) continue;
        QHash<QString, Answer> found;
        for (const QString& path : *folder) {
            const QString name = path_file_name(path);
            if (names_an_entry(path, name) && entry_by_itself(path) == EntryByItself::PLAIN_FILE) {
                // A path that is its resolved form already, as a rundown's are, is kept: the
                // playlist then shares its texts with the rundown, whose rows it is matched with.
                QString real = child_path(*real_folder, name);
                found.insert(path, Answer{real == path ? path : std::move(real), looks.folders_.size()});
            }
        }
        // A folder changed while its files were looked at may have lost some after their look.
        if (folder_state(folder.key()) != before) continue;
        looks.folders_.emplace_back(folder.key(), *before);
        resolved.insert(found);
    }
    looks.paths_ = paths;
    looks.answers_.reserve(std::size_t(paths.size()));
    // Room before the first row, where the few rows that a rundown joined to the one on the air
    // takes from that one come in (found_now): put in front of a day's rows without it, they
    // moved every row into a new list on the GUI thread.
    constexpr qsizetype FRONT_ROOM = 64;
    looks.found_.reserve(FRONT_ROOM + paths.size());
    looks.found_.resize(FRONT_ROOM);
    for (qsizetype row = 0; row < paths.size(); ++row) {
        const auto known = resolved.constFind(paths[row]);
        if (known == resolved.cend()) {
            looks.answers_.emplace_back();
            continue;
        }
        looks.answers_.emplace_back(*known);
        looks.found_ << known->resolved;
        if (!looks.rows_.contains(paths[row])) looks.rows_.insert(paths[row], row);
    }
    looks.found_.remove(0, FRONT_ROOM);
    looks.all_audio_answered_ = looks.found_.size() == paths.size() && audio_named(paths).size() == paths.size();
    return looks;
}

std::vector<bool> FileLooks::unchanged_folders() const {
    std::vector<bool> unchanged;
    unchanged.reserve(folders_.size());
    for (const auto& [path, before] : folders_) {
        const std::optional<std::optional<FolderState>> now =
            looked_at<std::optional<FolderState>>(path, [path](const Alive&) { return folder_state(path); });
        unchanged.push_back(now && *now == before);
    }
    return unchanged;
}

QStringList FileLooks::found_now(const QStringList& paths) && {
    const std::vector<bool> unchanged = unchanged_folders();
    const bool hold = all_audio_answered_ && std::find(unchanged.cbegin(), unchanged.cend(), false) == unchanged.cend();
    const qsizetype tail = hold ? rows_as_taken(paths) : 0;
    const QStringList head = found_in(answers_now(audio_named(paths.first(paths.size() - tail)), unchanged));
    if (tail == 0) return head;
    // The rows taken go on as they are: those before them leave from the front, and those
    // looked at now come in there, in the room they left where it suffices.
    QStringList found = std::move(found_);
    found.remove(0, found.size() - tail);
    for (auto row = head.crbegin(); row != head.crend(); ++row) found.prepend(*row);
    return found;
}

qsizetype FileLooks::rows_as_taken(const QStringList& paths) const {
    const qsizetype most = std::min(paths.size(), paths_.size());
    qsizetype tail = 0;
    for (; tail < most; ++tail) {
        const QString& asked = paths[paths.size() - 1 - tail];
        const QString& taken = paths_[paths_.size() - 1 - tail];
        if (!asked.isSharedWith(taken) && asked != taken) break;
    }
    return tail;
}

std::vector<std::optional<QString>> FileLooks::answers_now(const QStringList& paths,
                                                           const std::vector<bool>& unchanged) const {
    std::vector<std::optional<QString>> answers(std::size_t(paths.size()));
    QStringList again;
    std::vector<std::size_t> again_rows;
    // The rows come mostly in the order they were taken in (a rundown joined to the one on the
    // air keeps the rundown's order): each row is first matched with the row after the last
    // one matched, and only a row out of that order is looked up by its path.
    qsizetype next = 0;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        qsizetype row = -1;
        if (next < paths_.size() && paths_[next] == paths[i]) {
            row = next;
        } else if (const auto first = rows_.constFind(paths[i]); first != rows_.cend()) {
            row = *first;
        }
        if (row >= 0) next = row + 1;
        const std::optional<Answer>* known = row >= 0 ? &answers_[std::size_t(row)] : nullptr;
        // Each answer names its folder: the row's own path is not taken apart for it.
        if (known && *known && unchanged[(*known)->folder]) {
            answers[std::size_t(i)] = (*known)->resolved;
        } else {
            again << paths[i];
            again_rows.push_back(std::size_t(i));
        }
    }
    const std::vector<std::optional<QString>> looked = resolved_regular_files(again);
    for (std::size_t at = 0; at < again_rows.size(); ++at) answers[again_rows[at]] = looked[at];
    return answers;
}

bool entry_gone(const QString& path) {
    try {
        const EntryKind kind = entry_kind(path);
        return kind == EntryKind::MISSING || kind == EntryKind::UNANSWERED;
    } catch (const OSError&) {
        return true;
    }
}

namespace {

AudioWalk walk_here(const QString& folder, const Alive& alive) {
    AudioWalk walk;
    QString root;
    int error = 0;
    if (!real_path(folder, &root, &error)) {
        walk.failed = !means_missing(error);
        return walk;
    }
    // Walking from the resolved root and never entering linked folders keeps every path below
    // it resolved already; only links need resolving.
    QStringList pending{root};
    while (!pending.isEmpty()) {
        const QString current = pending.takeLast();
        std::unique_ptr<DIR, DirCloser> dir(::opendir(QFile::encodeName(current).constData()));
        if (!dir) continue;  // unreadable or vanished sub-folder
        // A folder that can be read but not searched names entries that cannot be tested.
        int searchable = -1;
        while (const dirent* entry = ::readdir(dir.get())) {
            const char* raw = entry->d_name;
            if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0) continue;
            alive();
            const QString name = QFile::decodeName(raw);
            const QString path = child_path(current, name);
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) {
                struct stat info {};
                if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
                    if (means_missing(errno)) continue;
                    walk.failed = true;
                    return walk;
                }
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : S_ISREG(info.st_mode) ? DT_REG : DT_FIFO;
            }
            if (type == DT_DIR) {
                pending.append(path);
                continue;
            }
            if (!has_audio_suffix(name)) continue;
            if (searchable < 0) searchable = ::access(QFile::encodeName(current).constData(), X_OK) == 0 ? 1 : 0;
            if (searchable == 0) {
                walk.failed = true;
                return walk;
            }
            if (type == DT_REG) {
                walk.files.append(path);
                continue;
            }
            if (type != DT_LNK) continue;
            try {
                if (entry_kind(path) != EntryKind::FILE) continue;  // dangling, or a link to a folder
            } catch (const OSError&) {
                walk.failed = true;
                return walk;
            }
            QString target;
            if (real_path(path, &target, &error)) {
                walk.files.append(target);
            } else if (!means_missing(error)) {
                walk.failed = true;
                return walk;
            }
        }
    }
    return walk;
}

}  // namespace

AudioWalk walk_audio_files(const QString& folder) {
    // A walk that goes on, entry after entry, is waited for however long the folder is.
    return looked_at<AudioWalk>(folder, [folder](const Alive& alive) { return walk_here(folder, alive); })
        .value_or(AudioWalk{{}, true});
}

std::vector<ListedAudioFile> sorted_audio_files(const QString& folder) {
    std::vector<ListedAudioFile> files;
    for (QString& path : walk_audio_files(folder).files) {
        QString folded = case_fold(path);
        files.push_back({std::move(path), std::move(folded)});
    }
    std::sort(files.begin(), files.end(), [](const ListedAudioFile& a, const ListedAudioFile& b) {
        const int order = compare_code_points(a.folded, b.folded);
        return order != 0 ? order < 0 : code_point_less(a.path, b.path);
    });
    // Equal paths sort next to each other.
    files.erase(std::unique(files.begin(), files.end(),
                            [](const ListedAudioFile& a, const ListedAudioFile& b) { return a.path == b.path; }),
                files.end());
    return files;
}

const std::vector<ListedAudioFile>& FolderListings::of(const QString& folder) {
    auto it = listings_.find(folder);
    if (it == listings_.end()) it = listings_.emplace(folder, sorted_audio_files(folder)).first;
    return it->second;
}

}  // namespace raravu_rarive
