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

// Lists of paths per folder, keeping the folders in the order each first received a file, and
// the folders whose list is not empty in that same order.
class FolderPools {
public:
    void append(const QString& folder, const QString& path) {
        auto it = index_.find(folder);
        if (it == index_.end()) {
            it = index_.insert(folder, pools_.size());
            pools_.push_back({folder, {}});
        }
        pools_[*it].second.append(path);
    }
    // Called once all files are in: from here on only take_last changes the pools.
    void seal() {
        for (const auto& [folder, paths] : pools_) {
            if (!paths.isEmpty()) non_empty_.append(folder);
        }
    }
    const QStringList& non_empty_folders() const { return non_empty_; }
    QString take_last(const QString& folder) {
        QStringList& paths = pools_[index_.value(folder)].second;
        QString path = paths.takeLast();
        if (paths.isEmpty()) non_empty_.removeOne(folder);
        return path;
    }

private:
    std::vector<std::pair<QString, QStringList>> pools_;
    QHash<QString, std::size_t> index_;
    QStringList non_empty_;
};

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
                               const QStringList& excluded_files) {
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

    QStringList candidates;
    if (kind == EntryKind::FILE) {
        if (!has_audio_suffix(path_file_name(folder))) return {};
        try {
            candidates.append(resolved_path(folder));
        } catch (const OSError&) {
            return {};
        }
    } else if (kind == EntryKind::FOLDER) {
        candidates = walk_audio_files(folder).files;  // a failed walk keeps what it collected
    }

    struct Entry {
        QString path;
        QString folded;
    };
    std::vector<Entry> kept;
    QSet<QString> seen;
    for (const QString& path : std::as_const(candidates)) {
        if (seen.contains(path)) continue;
        seen.insert(path);
        const bool in_excluded = std::any_of(excluded.cbegin(), excluded.cend(),
                                             [&](const QString& container) { return resolved_within(path, container); });
        if (in_excluded) continue;
        QString folded = case_fold(path);
        if (blocked.contains(folded)) continue;
        kept.push_back({path, std::move(folded)});
    }
    std::sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) {
        const int order = compare_code_points(a.folded, b.folded);
        return order != 0 ? order < 0 : code_point_less(a.path, b.path);
    });
    QStringList result;
    result.reserve(qsizetype(kept.size()));
    for (const Entry& entry : kept) result.append(entry.path);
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
        QStringList fresh;
        QStringList old;
        for (const QString& path : folder_audio_files(source, exclusions, blocked_list)) {
            if (claimed.contains(path) || blocked.contains(path)) continue;
            claimed.insert(path);
            if (duration_for(path) <= 0) {
                skipped.append(path);
            } else if (previous.contains(path)) {
                old.append(path);
            } else {
                fresh.append(path);
            }
        }
        std::shuffle(fresh.begin(), fresh.end(), rng);
        std::shuffle(old.begin(), old.end(), rng);
        for (const QString& path : std::as_const(fresh)) pools.append(path_parent(path), path);
        for (const QString& path : std::as_const(old)) deferred.append(path_parent(path), path);
    }

    pools.seal();
    deferred.seal();

    QStringList separators;
    if (!request.separator_folder.isEmpty()) {
        for (const QString& path : folder_audio_files(request.separator_folder, {}, blocked_list)) {
            if (duration_for(path) > 0) separators.append(path);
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
            const QString path = available.take_last(folder);
            if (!plan.content_files.isEmpty() && !separators.isEmpty()) {
                const QString& separator = separators.at(separator_index % separators.size());
                ++separator_index;
                plan.files.append(separator);
                plan.duration_ms = saturated_sum(plan.duration_ms, duration_for(separator));
            }
            plan.files.append(path);
            plan.content_files.append(path);
            plan.folder_slots.append(folder);
            plan.duration_ms = saturated_sum(plan.duration_ms, duration_for(path));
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
