#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace raravu_rarive {

// A file's duration in whole milliseconds; 0 or less marks it as unusable.
using DurationFor = std::function<std::int64_t(const QString&)>;

// The content plan of one day (or, combined, of several).
struct DailyPlaylistPlan {
    QStringList files;          // content with one separator between each two, when there are any
    QStringList content_files;  // the content alone, in play order
    QStringList folder_slots;   // the folder each content file came from (same index)
    std::vector<std::int64_t> content_durations;  // the duration of each content file (same index)
    std::int64_t duration_ms = 0;
    bool used_friday_sources = false;
    bool used_occasion_sources = false;
    QStringList skipped_files;  // listed content whose duration was 0 or less

    bool operator==(const DailyPlaylistPlan&) const = default;
};

class FolderListings;

// The audio files of a folder tree, or the single file `folder` names, without those that lie
// in an existing excluded folder or whose resolved path, case-folded, is that of an existing
// excluded file. Resolved absolute paths, no repeats, in case-folded code point order. Empty for
// an empty text or a missing path; a walk that an operating-system error ends gives what was
// collected before it. Other failures while testing the path or the exclusions are an OSError.
// With `listings`, a folder listed before for the same work is not walked again.
QStringList folder_audio_files(const QString& folder, const QStringList& excluded_folders = {},
                               const QStringList& excluded_files = {}, FolderListings* listings = nullptr);

// What the days of one build share: the folder listings, and for each set of sources,
// exclusions and blocked files the usable content with each file's duration, so that a build
// over several days lists, filters and times each file once (`duration_for` answers alike for
// every day of one build). It holds what it found, so it lives no longer than the build.
class DailyContent {
public:
    DailyContent();
    ~DailyContent();
    DailyContent(const DailyContent&) = delete;
    DailyContent& operator=(const DailyContent&) = delete;

    FolderListings& listings() { return *listings_; }
    struct Sources;
    Sources& sources(const QString& key);

private:
    std::unique_ptr<FolderListings> listings_;
    std::map<QString, std::unique_ptr<Sources>> sources_;
};

// The arguments of one day's plan, named as the callers name them.
struct DailyPlaylistRequest {
    QDate day;
    QStringList content_folders;
    QStringList friday_folders;
    QString separator_folder;
    QStringList previous_content_files;
    QStringList previous_folder_slots;
    QStringList excluded_folders;
    DurationFor duration_for;
    std::optional<QStringList> occasion_folders;  // present: an occasion runs that day
    QStringList excluded_files;
    std::int64_t target_ms = 86400000;
    DailyContent* content = nullptr;  // given: what the days of a build over several days share
    // Given: the order's random choices start from it, so the same inputs give the same plan
    // (tests and benchmarks); absent: from the system's entropy, as a station runs.
    std::optional<std::uint64_t> seed;
};

// Orders the day's usable content over its folders at random, never two from one folder in a
// row where another folder is left, avoiding position by position the folder of the previous
// plan, with the fresh files before those played before, separators between, until the target.
DailyPlaylistPlan build_daily_playlist(const DailyPlaylistRequest& request);

// The day's file of a folder: the same for every call on one day, and not `previous_file` while
// another usable file exists. Absent when no file is usable.
std::optional<QString> choose_daily_special(const QString& folder, const QDate& day, const QString& previous_file = {},
                                            const DurationFor& duration_for = {},
                                            const QStringList& excluded_files = {});

// ---- Steps of the module, declared for the tests ------------------------------------------

// The seed of a day's choice: SHA-256 of "<ISO day>|<purpose>|<folders sorted, joined by |>",
// first 8 bytes big-endian.
std::uint64_t _seed(const QDate& day, const QStringList& folders, const QString& purpose);
// True when the resolved `path` is the resolved `folder` or lies below it; false when either
// cannot be resolved.
bool _is_within(const QString& path, const QString& folder);
// The folder of the next content file: avoids `previous_slot`, then `last_folder`, where a
// candidate is left; uniform among the rest.
QString _choose_folder(const QStringList& candidates, const QString& previous_slot, const QString& last_folder,
                       std::mt19937_64& rng);

}  // namespace raravu_rarive
