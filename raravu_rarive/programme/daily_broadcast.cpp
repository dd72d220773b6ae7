#include "raravu_rarive/programme/daily_broadcast.h"

#include "raravu_rarive/programme/audio_sources.h"
#include "raravu_rarive/programme/broadcast_sequence.h"
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/core/text.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <limits>
#include <utility>
#include <vector>

namespace raravu_rarive {

namespace {

// A folder or path that `contained` lies in, both resolved: whole components only.
bool resolved_within(const QString& contained, const QString& folder) {
    if (contained == folder) return true;
    if (folder == QLatin1String("/")) return contained.startsWith(u'/');
    return contained.size() > folder.size() && contained.startsWith(folder) && contained.at(folder.size()) == u'/';
}

std::int64_t saturated_sum(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// Tracks, by their index in the sources' content, per folder, keeping the folders in the order
// each first received a track. The folders whose list is not empty, in that same order, are the
// candidates of each pick: a folder's place among them and the folder at a place are found in
// logarithmic time, so that a plan over thousands of folders does not search them at each pick.
class FolderPools {
public:
    explicit FolderPools(std::size_t folders) : slot_of_(folders, -1) {}
    void append(int track, int folder) {
        int& slot = slot_of_[std::size_t(folder)];
        if (slot < 0) {
            slot = int(pools_.size());
            pools_.push_back({folder, {}});
        }
        pools_[std::size_t(slot)].second.push_back(track);
    }
    // Called once all tracks are in: from here on only take_last changes the pools.
    void seal() {
        // A Fenwick tree over the slots that counts the non-empty ones, built in one pass.
        counts_.assign(pools_.size() + 1, 0);
        for (std::size_t slot = 0; slot < pools_.size(); ++slot) {
            if (pools_[slot].second.empty()) continue;
            ++non_empty_;
            counts_[slot + 1] += 1;
        }
        for (std::size_t i = 1; i < counts_.size(); ++i) {
            const std::size_t parent = i + lowest_bit(i);
            if (parent < counts_.size()) counts_[parent] += counts_[i];
        }
        while (top_bit_ * 2 <= pools_.size()) top_bit_ *= 2;
    }
    int non_empty_count() const { return non_empty_; }
    // The place of `folder` among the non-empty folders; -1 when it has no track left.
    qsizetype place_of(int folder) const {
        if (folder < 0 || std::size_t(folder) >= slot_of_.size()) return -1;
        const int slot = slot_of_[std::size_t(folder)];
        if (slot < 0 || pools_[std::size_t(slot)].second.empty()) return -1;
        qsizetype before = 0;
        for (std::size_t i = std::size_t(slot); i > 0; i -= lowest_bit(i)) before += counts_[i];
        return before;
    }
    // The non-empty folder at `place`, 0 <= place < non_empty_count().
    int folder_at(qsizetype place) const {
        std::size_t counted = 0;  // the slots passed, all of whose non-empty ones lie before `place`
        int rest = int(place);
        for (std::size_t step = top_bit_; step > 0; step /= 2) {
            const std::size_t next = counted + step;
            if (next < counts_.size() && counts_[next] <= rest) {
                counted = next;
                rest -= counts_[next];
            }
        }
        return pools_[counted].first;
    }
    int take_last(int folder) {
        const std::size_t slot = std::size_t(slot_of_[std::size_t(folder)]);
        std::vector<int>& tracks = pools_[slot].second;
        const int track = tracks.back();
        tracks.pop_back();
        if (tracks.empty()) {
            --non_empty_;
            for (std::size_t i = slot + 1; i < counts_.size(); i += lowest_bit(i)) counts_[i] -= 1;
        }
        return track;
    }

private:
    static std::size_t lowest_bit(std::size_t i) { return i & (~i + 1); }

    std::vector<std::pair<int, std::vector<int>>> pools_;
    std::vector<int> slot_of_;  // per folder: its pool, or -1
    std::vector<int> counts_;   // the Fenwick tree, 1-based: non-empty slots
    std::size_t top_bit_ = 1;
    int non_empty_ = 0;
};

// The parent folder of `path`; the text of `last` when that is the same folder, so that the
// files of one folder, listed together, share one text.
QString parent_like(const QString& path, const QString& last) {
    const qsizetype length = last.size();
    if (length > 0 && path.size() > length + 1 && path.startsWith(last) && path.at(length) == u'/' &&
        path.indexOf(u'/', length + 1) < 0) {
        return last;
    }
    return path_parent(path);
}

// The place of the chosen one of `count` candidates, given the places of the previous plan's
// folder and of the last folder among them (-1: not a candidate): avoids the first, then the
// second, where a candidate is left; uniform among the rest.
qsizetype choose_place(qsizetype count, qsizetype previous_at, qsizetype last_at, std::mt19937_64& rng) {
    // Each rule leaves out at most one candidate; the pool is the candidates minus those, in
    // order, and is indexed without being copied. A plan makes this choice once a file, so the
    // two left out stay off the heap.
    std::array<qsizetype, 2> left_out{};
    qsizetype left = 0;
    if (previous_at >= 0 && count > 1) left_out[std::size_t(left++)] = previous_at;
    if (last_at >= 0 && last_at != previous_at && count - left > 1) left_out[std::size_t(left++)] = last_at;
    if (left == 2 && left_out[1] < left_out[0]) std::swap(left_out[0], left_out[1]);
    std::uniform_int_distribution<qsizetype> pick(0, count - left - 1);
    qsizetype index = pick(rng);
    for (qsizetype i = 0; i < left; ++i) {
        if (index >= left_out[std::size_t(i)]) ++index;
    }
    return index;
}

std::mt19937_64 order_generator(const std::optional<std::uint64_t>& seed) {
    if (seed) return std::mt19937_64(*seed);
    std::random_device entropy;
    std::seed_seq sequence{entropy(), entropy(), entropy(), entropy()};
    return std::mt19937_64(sequence);
}

}  // namespace

// The usable content of one set of sources: each listed file once, in listing order, with
// its folder and duration; the files whose duration was 0 or less apart.
struct DailyContent::Sources {
    struct Track {
        QString path;
        int folder = 0;  // index into `folders`
        std::int64_t duration_ms = 0;
    };
    std::vector<Track> tracks;
    std::vector<std::size_t> ends;  // per source: the end of its tracks
    QStringList folders;
    QHash<QString, int> folder_ids;
    QStringList skipped;
    // Every file the sources gave, once: the index of its track, or -1 for a skipped one.
    QHash<QString, int> track_ids;
    bool listed = false;

    int folder_id(const QString& folder) const { return folder_ids.value(folder, -1); }
};

DailyContent::DailyContent() : listings_(std::make_unique<FolderListings>()) {}
DailyContent::~DailyContent() = default;

DailyContent::Sources& DailyContent::sources(const QString& key) {
    auto it = sources_.find(key);
    if (it == sources_.end()) it = sources_.emplace(key, std::make_unique<Sources>()).first;
    return *it->second;
}

namespace {

// Lists the sources once: a file claimed by an earlier source or blocked is left out, one
// without a duration is skipped.
void list_sources(DailyContent::Sources& content, const QStringList& sources,
                  const std::vector<QStringList>& exclusions, const QStringList& blocked_list,
                  const QSet<QString>& blocked, const DurationFor& duration_for, FolderListings& listings) {
    QHash<QString, int>& claimed = content.track_ids;
    for (qsizetype s = 0; s < sources.size(); ++s) {
        QString folder;
        int folder_id = -1;
        const QStringList listed =
            folder_audio_files(sources.at(s), exclusions[std::size_t(s)], blocked_list, &listings);
        claimed.reserve(claimed.size() + listed.size());
        for (const QString& path : listed) {
            if (blocked.contains(path)) continue;
            const qsizetype claimed_before = claimed.size();
            int& track_id = claimed[path];
            if (claimed.size() == claimed_before) continue;  // listed by an earlier source
            const std::int64_t duration = duration_for(path);
            if (duration <= 0) {
                track_id = -1;
                content.skipped.append(path);
                continue;
            }
            const QString parent = parent_like(path, folder);
            if (folder_id < 0 || !parent.isSharedWith(folder)) {
                folder = parent;
                folder_id = content.folder_ids.value(folder, -1);
                if (folder_id < 0) {
                    folder_id = int(content.folders.size());
                    content.folders.append(folder);
                    content.folder_ids.insert(folder, folder_id);
                }
            }
            track_id = int(content.tracks.size());
            content.tracks.push_back({path, folder_id, duration});
        }
        content.ends.push_back(content.tracks.size());
    }
    content.listed = true;
}

}  // namespace

std::uint64_t _seed(const QDate& day, const QStringList& folders, const QString& purpose) {
    QStringList sorted = folders;
    std::sort(sorted.begin(), sorted.end(), code_point_less);
    return sha256_seed(day.toString(Qt::ISODate) + u'|' + purpose + u'|' + sorted.join(u'|'));
}

bool _is_within(const QString& path, const QString& folder) {
    try {
        const QString resolved = resolved_path(path);
        const QString container = resolved_path(folder);
        if (resolved.isEmpty() || container.isEmpty()) return false;
        return resolved_within(resolved, container);
    } catch (const OSError&) {
        return false;
    }
}

QStringList folder_audio_files(const QString& folder, const QStringList& excluded_folders,
                               const QStringList& excluded_files, FolderListings* listings) {
    if (folder.isEmpty()) return {};
    const EntryKind kind = entry_kind(folder);
    if (kind == EntryKind::MISSING) return {};

    QStringList excluded;
    for (const QString& entry : excluded_folders) {
        if (!entry.isEmpty() && entry_kind(entry) == EntryKind::FOLDER) excluded.append(resolved_path(entry));
    }
    QSet<QString> blocked;
    for (const QString& entry : excluded_files) {
        if (!entry.isEmpty() && entry_kind(entry) == EntryKind::FILE) blocked.insert(case_fold(resolved_path(entry)));
    }

    std::vector<ListedAudioFile> own;
    if (kind == EntryKind::FILE) {
        if (!has_audio_suffix(path_file_name(folder))) return {};
        try {
            const QString path = resolved_path(folder);
            own.push_back({path, case_fold(path)});
        } catch (const OSError&) {
            return {};
        }
    } else if (kind == EntryKind::FOLDER && !listings) {
        own = sorted_audio_files(folder);
    }
    const std::vector<ListedAudioFile>& candidates = kind == EntryKind::FOLDER && listings ? listings->of(folder) : own;

    // The candidates come sorted; leaving files out keeps the order.
    QStringList result;
    result.reserve(qsizetype(candidates.size()));
    for (const ListedAudioFile& file : candidates) {
        const bool in_excluded = std::any_of(excluded.cbegin(), excluded.cend(), [&](const QString& container) {
            return resolved_within(file.path, container);
        });
        if (in_excluded || blocked.contains(file.folded)) continue;
        result.append(file.path);
    }
    return result;
}

QString _choose_folder(const QStringList& candidates, const QString& previous_slot, const QString& last_folder,
                       std::mt19937_64& rng) {
    return candidates.at(
        choose_place(candidates.size(), candidates.indexOf(previous_slot), candidates.indexOf(last_folder), rng));
}

DailyPlaylistPlan build_daily_playlist(const DailyPlaylistRequest& request) {
    const bool friday = request.day.dayOfWeek() == 5;  // Qt counts Monday as 1
    const bool using_occasion = request.occasion_folders.has_value() && !friday;
    const QStringList& requested = friday           ? request.friday_folders
                                   : using_occasion ? *request.occasion_folders
                                                    : request.content_folders;

    QStringList sources;
    for (const QString& entry : requested) {
        if (entry_kind(entry) == EntryKind::MISSING) continue;
        const QString resolved = resolved_path(entry);
        if (!sources.contains(resolved)) sources.append(resolved);
    }

    std::mt19937_64 rng = order_generator(request.seed);
    QStringList blocked_list;
    for (const QString& entry : request.excluded_files) {
        if (!entry.isEmpty() && entry_kind(entry) == EntryKind::FILE) blocked_list.append(resolved_path(entry));
    }
    const QSet<QString> blocked(blocked_list.cbegin(), blocked_list.cend());

    // The sources, their exclusions and the blocked files name the day's content.
    std::vector<QStringList> exclusions;
    QString key = blocked_list.join(u'\n');
    for (const QString& source : std::as_const(sources)) {
        QStringList excluded;
        for (const QString& entry : request.excluded_folders) {
            if (!_is_within(source, entry)) excluded.append(entry);
        }
        key += u'\t' + source + u'\n' + excluded.join(u'\n');
        exclusions.push_back(std::move(excluded));
    }
    DailyContent own;
    DailyContent& shared = request.content ? *request.content : own;
    DailyContent::Sources& content = shared.sources(key);
    if (!content.listed) {
        list_sources(content, sources, exclusions, blocked_list, blocked, request.duration_for, shared.listings());
    }

    std::vector<char> played_before(content.tracks.size(), 0);
    for (const QString& path : request.previous_content_files) {
        const auto it = content.track_ids.constFind(path);
        if (it != content.track_ids.cend() && *it >= 0) played_before[std::size_t(*it)] = 1;
    }
    FolderPools pools(std::size_t(content.folders.size()));
    FolderPools deferred(std::size_t(content.folders.size()));
    std::size_t begin = 0;
    for (const std::size_t end : content.ends) {
        std::vector<int> fresh;
        std::vector<int> old;
        for (std::size_t i = begin; i < end; ++i) (played_before[i] ? old : fresh).push_back(int(i));
        begin = end;
        std::shuffle(fresh.begin(), fresh.end(), rng);
        std::shuffle(old.begin(), old.end(), rng);
        for (const int track : fresh) pools.append(track, content.tracks[std::size_t(track)].folder);
        for (const int track : old) deferred.append(track, content.tracks[std::size_t(track)].folder);
    }

    pools.seal();
    deferred.seal();

    std::vector<DailyContent::Sources::Track> separators;
    if (!request.separator_folder.isEmpty()) {
        for (const QString& path : folder_audio_files(request.separator_folder, {}, blocked_list, &shared.listings())) {
            const std::int64_t duration = request.duration_for(path);
            if (duration > 0) separators.push_back({path, -1, duration});
        }
        std::shuffle(separators.begin(), separators.end(), rng);
    }

    DailyPlaylistPlan plan;
    plan.content_files.reserve(qsizetype(content.tracks.size()));
    plan.folder_slots.reserve(qsizetype(content.tracks.size()));
    plan.content_durations.reserve(content.tracks.size());
    if (!separators.empty()) plan.files.reserve(qsizetype(content.tracks.size()) * 2);
    qsizetype separator_index = 0;
    int last_folder = -1;
    const auto consume = [&](FolderPools& available) {
        while (plan.duration_ms < request.target_ms) {
            const int count = available.non_empty_count();
            if (count == 0) return;
            const qsizetype slot = plan.content_files.size();
            const int previous_slot = slot < request.previous_folder_slots.size()
                                          ? content.folder_id(request.previous_folder_slots.at(slot))
                                          : -1;
            const int folder = available.folder_at(
                choose_place(count, available.place_of(previous_slot), available.place_of(last_folder), rng));
            const DailyContent::Sources::Track& track = content.tracks[std::size_t(available.take_last(folder))];
            if (!separators.empty()) {
                if (!plan.content_files.isEmpty()) {
                    const auto& separator = separators.at(std::size_t(separator_index) % separators.size());
                    ++separator_index;
                    plan.files.append(separator.path);
                    plan.duration_ms = saturated_sum(plan.duration_ms, separator.duration_ms);
                }
                plan.files.append(track.path);
            }
            plan.content_files.append(track.path);
            plan.folder_slots.append(content.folders.at(folder));
            plan.content_durations.push_back(track.duration_ms);
            plan.duration_ms = saturated_sum(plan.duration_ms, track.duration_ms);
            last_folder = folder;
        }
    };
    consume(pools);
    if (plan.duration_ms < request.target_ms) consume(deferred);
    // Without separators the files are the content: one shared list, not a second copy.
    if (separators.empty()) plan.files = plan.content_files;

    plan.used_friday_sources = friday && !request.friday_folders.isEmpty();
    plan.used_occasion_sources = using_occasion;
    plan.skipped_files = content.skipped;
    return plan;
}

std::optional<QString> choose_daily_special(const QString& folder, const QDate& day, const QString& previous_file,
                                            const DurationFor& duration_for, const QStringList& excluded_files) {
    QStringList usable;
    QString resolved_folder;
    try {
        for (const QString& path : folder_audio_files(folder, {}, excluded_files)) {
            if (!duration_for || duration_for(path) > 0) usable.append(path);
        }
        if (usable.isEmpty()) return std::nullopt;
        resolved_folder = resolved_path(folder);
    } catch (const OSError&) {
        return std::nullopt;
    }
    QStringList candidates;
    for (const QString& path : std::as_const(usable)) {
        if (path != previous_file) candidates.append(path);
    }
    if (candidates.isEmpty()) candidates = usable;
    std::mt19937 generator = seeded_generator(_seed(day, {resolved_folder}, QStringLiteral("special")));
    return candidates.at(qsizetype(random_below(generator, std::size_t(candidates.size()))));
}

}  // namespace raravu_rarive
