#include "raravu_rarive/programme/daily_broadcast.h"

#include "raravu_rarive/programme/audio_sources.h"
#include "raravu_rarive/programme/broadcast_sequence.h"
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/core/text.h"

#include <QHash>
#include <QSet>

#include <algorithm>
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

// A listed content file with what the plan needs of it, found once.
struct Track {
    QString path;
    QString folder;  // its parent folder
    std::int64_t duration_ms = 0;
};

// Tracks per folder, keeping the folders in the order each first received a track, and the
// folders whose list is not empty in that same order.
class FolderPools {
public:
    void append(const Track& track) {
        auto it = index_.find(track.folder);
        if (it == index_.end()) {
            it = index_.insert(track.folder, pools_.size());
            pools_.push_back({track.folder, {}});
        }
        pools_[*it].second.push_back(track);
    }
    // Called once all tracks are in: from here on only take_last changes the pools.
    void seal() {
        for (const auto& [folder, tracks] : pools_) {
            if (!tracks.empty()) non_empty_.append(folder);
        }
    }
    const QStringList& non_empty_folders() const { return non_empty_; }
    Track take_last(const QString& folder) {
        std::vector<Track>& tracks = pools_[index_.value(folder)].second;
        Track track = std::move(tracks.back());
        tracks.pop_back();
        if (tracks.empty()) non_empty_.removeOne(folder);
        return track;
    }

private:
    std::vector<std::pair<QString, std::vector<Track>>> pools_;
    QHash<QString, std::size_t> index_;
    QStringList non_empty_;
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
    // A folder is a candidate once, so each rule leaves out at most one of them; the pool is
    // the candidates minus those, in order, and is indexed without being copied.
    std::vector<qsizetype> left_out;
    const qsizetype previous_at = candidates.indexOf(previous_slot);
    if (previous_at >= 0 && candidates.size() > 1) left_out.push_back(previous_at);
    const qsizetype last_at = candidates.indexOf(last_folder);
    if (last_at >= 0 && last_at != previous_at && candidates.size() - qsizetype(left_out.size()) > 1) {
        left_out.push_back(last_at);
    }
    std::sort(left_out.begin(), left_out.end());
    std::uniform_int_distribution<qsizetype> pick(0, candidates.size() - qsizetype(left_out.size()) - 1);
    qsizetype index = pick(rng);
    for (const qsizetype skipped : left_out) {
        if (index >= skipped) ++index;
    }
    return candidates.at(index);
}

DailyPlaylistPlan build_daily_playlist(const DailyPlaylistRequest& request) {
    const DurationFor& duration_for = request.duration_for;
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

    std::random_device entropy;
    std::seed_seq seed{entropy(), entropy(), entropy(), entropy()};
    std::mt19937_64 rng(seed);
    const QSet<QString> previous(request.previous_content_files.cbegin(), request.previous_content_files.cend());
    QStringList blocked_list;
    for (const QString& entry : request.excluded_files) {
        if (!entry.isEmpty() && entry_kind(entry) == EntryKind::FILE) blocked_list.append(resolved_path(entry));
    }
    const QSet<QString> blocked(blocked_list.cbegin(), blocked_list.cend());

    QSet<QString> claimed;
    FolderPools pools;
    FolderPools deferred;
    QStringList skipped;
    for (const QString& source : std::as_const(sources)) {
        QStringList exclusions;
        for (const QString& entry : request.excluded_folders) {
            if (!_is_within(source, entry)) exclusions.append(entry);
        }
        std::vector<Track> fresh;
        std::vector<Track> old;
        QString folder;
        const QStringList listed = folder_audio_files(source, exclusions, blocked_list, request.listings);
        claimed.reserve(claimed.size() + listed.size());
        for (const QString& path : listed) {
            if (blocked.contains(path)) continue;
            const qsizetype claimed_before = claimed.size();
            claimed.insert(path);
            if (claimed.size() == claimed_before) continue;  // listed by an earlier source
            const std::int64_t duration = duration_for(path);
            if (duration <= 0) {
                skipped.append(path);
                continue;
            }
            folder = parent_like(path, folder);
            (previous.contains(path) ? old : fresh).push_back({path, folder, duration});
        }
        std::shuffle(fresh.begin(), fresh.end(), rng);
        std::shuffle(old.begin(), old.end(), rng);
        for (const Track& track : fresh) pools.append(track);
        for (const Track& track : old) deferred.append(track);
    }

    pools.seal();
    deferred.seal();

    std::vector<Track> separators;
    if (!request.separator_folder.isEmpty()) {
        for (const QString& path : folder_audio_files(request.separator_folder, {}, blocked_list, request.listings)) {
            const std::int64_t duration = duration_for(path);
            if (duration > 0) separators.push_back({path, {}, duration});
        }
        std::shuffle(separators.begin(), separators.end(), rng);
    }

    DailyPlaylistPlan plan;
    qsizetype separator_index = 0;
    const auto consume = [&](FolderPools& available) {
        while (plan.duration_ms < request.target_ms) {
            const QStringList& candidates = available.non_empty_folders();
            if (candidates.isEmpty()) return;
            const qsizetype slot = plan.content_files.size();
            const QString previous_slot =
                slot < request.previous_folder_slots.size() ? request.previous_folder_slots.at(slot) : QString();
            const QString last_folder = plan.folder_slots.isEmpty() ? QString() : plan.folder_slots.last();
            const QString folder = _choose_folder(candidates, previous_slot, last_folder, rng);
            const Track track = available.take_last(folder);
            if (!plan.content_files.isEmpty() && !separators.empty()) {
                const Track& separator = separators.at(std::size_t(separator_index) % separators.size());
                ++separator_index;
                plan.files.append(separator.path);
                plan.duration_ms = saturated_sum(plan.duration_ms, separator.duration_ms);
            }
            plan.files.append(track.path);
            plan.content_files.append(track.path);
            plan.folder_slots.append(folder);
            plan.duration_ms = saturated_sum(plan.duration_ms, track.duration_ms);
        }
    };
    consume(pools);
    if (plan.duration_ms < request.target_ms) consume(deferred);

    plan.used_friday_sources = friday && !request.friday_folders.isEmpty();
    plan.used_occasion_sources = using_occasion;
    plan.skipped_files = skipped;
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
