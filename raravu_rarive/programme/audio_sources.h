#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace raravu_rarive {

// Folder walking shared by every listing of audio files.

// True when the final suffix of a file name, case-folded, is one of SUPPORTED_AUDIO_SUFFIXES.
// The suffix starts at the last dot, which may be neither the first nor the last character.
bool has_audio_suffix(QStringView name);

// The final component of a path text ("a/b.mp3" -> "b.mp3"; trailing slashes are ignored).
QString path_file_name(const QString& path);
// The same, where it stands in the path's text.
QStringView path_file_name_view(QStringView path);

// The folder that directly holds a path ("/a/b.mp3" -> "/a", "/b.mp3" -> "/").
QString path_parent(const QString& path);

// The fully resolved absolute path of an existing entry (links followed, "." and ".." gone);
// for a missing entry its nearest existing ancestor is resolved and the rest appended as
// written. Empty text for an empty path; an OSError for any other failure.
QString resolved_path(const QString& path);

// The audio files found while walking a folder tree, as resolved absolute paths in walk order
// (repeats possible when links lead to one file). Every entry at every depth counts, hidden
// ones included; folders reached through a link are not entered, unreadable sub-folders are
// skipped, and an entry that vanishes during the walk is left out. When an entry cannot be
// tested or resolved for another reason, the walk stops: `failed` is set and `files` holds
// what was collected up to then.
struct AudioWalk {
    QStringList files;
    bool failed = false;
};

// `folder` must name an existing folder (it may itself be a link).
AudioWalk walk_audio_files(const QString& folder);

// How an entry of the file system is met: missing, a folder, a regular file or something else.
// Links are followed. Missing covers the errors that only say "there is nothing here";
// other failures are an OSError. On the GUI thread every look at the file system here is
// bounded (see run_within_bound): an entry whose medium does not answer in time is UNANSWERED,
// a walk of it has failed, and its resolution is an OSError.
enum class EntryKind { MISSING, FOLDER, FILE, OTHER, UNANSWERED };
EntryKind entry_kind(const QString& path);

// True when a regular file (or a link to one) is at `path`; any failure to tell counts as no.
bool is_regular_file(const QString& path);

// For each of `paths`, its resolved form (resolved_path) when a regular file is at it, none
// otherwise: is_regular_file and resolved_path of each. On the GUI thread the files of one
// folder are looked at in one bounded piece of work, which each file keeps alive; a folder
// whose medium does not answer is looked at file by file. One bounded look for each file, each
// on a thread of its own, held the window for seconds over a day's rundown.
std::vector<std::optional<QString>> resolved_regular_files(const QStringList& paths);
// The resolved forms of the regular files among the audio-named paths of `paths` (those whose
// file name has_audio_suffix), in their order: those that resolved_regular_files finds.
QStringList found_audio_files(const QStringList& paths);

// The first of `count` paths (the one at each offset given by `path_at`) where a regular file
// is that `accept` takes, none when there is none. The paths are looked at by
// resolved_regular_files in runs of 1, 8, 64... of them: a first path that is there costs one
// look, and a long list whose files have gone is looked at folder by folder, where a look at
// each path held the window for seconds. A folder found missing is not looked at again within
// the search; the texts `path_at` gives must stay as they are until it ends.
std::optional<qsizetype> first_regular_file(qsizetype count, const std::function<const QString&(qsizetype)>& path_at,
                                            const std::function<bool(qsizetype)>& accept);

// The answers of resolved_regular_files for a list of files, taken away from the GUI thread
// (a rundown's files as it is made), with the state of each folder they were taken in. A file
// comes into its folder or leaves it only by changing the folder, so an answer is taken again
// while its folder is as it was; any other file is looked at again.
class FileLooks {
public:
    // Looks at `paths` on this thread, which must not be the GUI thread (nothing is bounded).
    static FileLooks taken(const QStringList& paths);
    // What found_audio_files(paths) finds now: the answers taken where they still hold, the
    // rest looked at again (bounded on the GUI thread). While every file looked at was an audio
    // file and answered, and every folder is as it was, the rows that end `paths` as they ended
    // the list looked at (all of them, or those a rundown joined to the one on the air kept
    // after the few it took from that one) take the files found then as they stand: neither
    // their names nor their answers are looked at one by one, and their list is not copied
    // (the looks serve one list).
    QStringList found_now(const QStringList& paths) &&;

    struct FolderState {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 changed_s = 0;
        qint64 changed_ns = 0;
        qint64 modified_s = 0;
        qint64 modified_ns = 0;
        bool operator==(const FolderState&) const = default;
    };

private:
    // A file that was a regular file and no link: its resolved form, and the folder (in
    // `folders_`) whose state it was taken in.
    struct Answer {
        QString resolved;
        std::size_t folder = 0;
    };
    // Whether each folder of `folders_` is as it was.
    std::vector<bool> unchanged_folders() const;
    // What resolved_regular_files(paths) answers now, given the folders' `unchanged_folders`.
    std::vector<std::optional<QString>> answers_now(const QStringList& paths, const std::vector<bool>& unchanged) const;
    // How many rows end `paths` as they end the list looked at.
    qsizetype rows_as_taken(const QStringList& paths) const;

    // The paths as they were given, each with its answer where it has one, and the first row
    // of each path that has one.
    QStringList paths_;
    std::vector<std::optional<Answer>> answers_;
    QHash<QString, qsizetype> rows_;
    std::vector<std::pair<QString, FolderState>> folders_;
    // The answers of the rows in order; one for each row when the rows all hold audio files.
    QStringList found_;
    bool all_audio_answered_ = false;
};

// True when nothing can be had from `path` now: it is missing, cannot be told, or its medium
// does not answer. Such a file is not damaged: it plays again once it is back.
bool entry_gone(const QString& path);

// An audio file of a listing, with its case-folded path.
struct ListedAudioFile {
    QString path;
    QString folded;
};

// The audio files of a folder tree as every listing orders them: by case-folded path in code
// point order, then by the path itself; a file reached twice (through links) once. A walk
// that an operating-system error ends gives what was collected before it.
std::vector<ListedAudioFile> sorted_audio_files(const QString& folder);

// The sorted listings of the folders one piece of work asks for, each made once: a rundown
// over several days lists every folder once, not once a day. It holds what it found, so it
// lives no longer than the work.
class FolderListings {
public:
    const std::vector<ListedAudioFile>& of(const QString& folder);

private:
    std::map<QString, std::vector<ListedAudioFile>> listings_;
};

}  // namespace raravu_rarive
