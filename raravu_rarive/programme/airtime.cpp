#include "raravu_rarive/programme/airtime.h"

#include <QTimeZone>

#include <algorithm>
#include <functional>

namespace raravu_rarive {

namespace {

std::int64_t row_duration(const std::map<QString, std::int64_t>& durations_ms, const QString& path) {
    const auto it = durations_ms.find(path);
    return it == durations_ms.end() ? 0 : std::max<std::int64_t>(0, it->second);
}

// "HH:MM:SS" written digit by digit: the air-time column formats two per row, every second.
void append_clock_text(QString& text, const DateTime& value) {
    const auto two = [&text](int number) {
        text += QLatin1Char(char('0' + number / 10));
        text += QLatin1Char(char('0' + number % 10));
    };
    two(value.hour());
    text += QLatin1Char(':');
    two(value.minute());
    text += QLatin1Char(':');
    two(value.second());
}

// The manifest was built for exactly this playlist: the same length, the same paths at every
// position.
bool planned_for(const QStringList& files, const RundownManifest& manifest) {
    if (manifest.status != QLatin1String("ready") || manifest.items.size() != std::size_t(files.size())) return false;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& path = manifest.items[std::size_t(i)].path;
        if (!path.isSharedWith(files.at(i)) && path != files.at(i)) return false;
    }
    return true;
}

std::int64_t planned_length(const RundownItem& item) {
    return std::max<std::int64_t>(0, item.planned_play_ms != 0 ? item.planned_play_ms : item.duration_ms);
}

// What the files' lengths read: a change of any of them changes it.
std::uint64_t lengths_print(const std::map<QString, std::int64_t>& durations_ms) {
    std::uint64_t print = durations_ms.size();
    for (const auto& entry : durations_ms) print = (print ^ std::uint64_t(entry.second)) * 0x100000001b3ULL;
    return print;
}

}  // namespace

AirtimeLayout::AirtimeLayout(const QStringList& files, const RundownManifest& manifest, int anchor)
    : rows_(int(files.size())), anchor_(std::clamp(anchor, 0, std::max(0, int(files.size()) - 1))) {
    if (rows_ == 0) return;
    if (planned_for(files, manifest)) {
        planned_texts_.reserve(manifest.items.size());
        planned_lengths_ms_.reserve(manifest.items.size());
        for (const RundownItem& item : manifest.items) {
            planned_texts_.push_back(item.planned_start);
            planned_lengths_ms_.push_back(planned_length(item));
        }
        planned_starts_.resize(manifest.items.size());
        planned_read_.resize(manifest.items.size());
        return;
    }
    leave_plan();
}

const std::optional<DateTime>& AirtimeLayout::planned_start(int row) {
    const std::size_t at = std::size_t(row);
    if (!planned_read_[at]) {
        planned_starts_[at] = DateTime::parse_iso(planned_texts_[at]);
        planned_read_[at] = true;
    }
    return planned_starts_[at];
}

void AirtimeLayout::leave_plan() {
    planned_texts_.clear();
    planned_lengths_ms_.clear();
    planned_starts_.clear();
    planned_read_.clear();
    starts_ms_.assign(std::size_t(rows_) + 1, 0);
    low_ = high_ = anchor_;
    unknown_from_anchor_.clear();
    unknown_before_anchor_.clear();
    lengths_printed_ = false;
}

void AirtimeLayout::lay_out(const QStringList& files, const std::map<QString, std::int64_t>& durations_ms, int low,
                            int high) {
    if (low >= low_ && high <= high_) return;
    for (; high_ < high; ++high_) {
        const std::int64_t duration = row_duration(durations_ms, files.at(high_));
        if (duration == 0) unknown_from_anchor_.push_back(high_);
        starts_ms_[std::size_t(high_) + 1] = starts_ms_[std::size_t(high_)] + duration;
    }
    while (low_ > low) {
        --low_;
        const std::int64_t duration = row_duration(durations_ms, files.at(low_));
        if (duration == 0) unknown_before_anchor_.push_back(low_);
        starts_ms_[std::size_t(low_)] = starts_ms_[std::size_t(low_) + 1] - duration;
    }
}

// The first row from `row` on without a known length among those laid out; the end of the
// list when none is.
int AirtimeLayout::first_unknown_from(int row) const {
    const auto& before = unknown_before_anchor_;  // falling
    const auto below = std::lower_bound(before.begin(), before.end(), row, std::greater<int>());
    if (below != before.end() && *below == row) return row;
    if (below != before.begin()) return *std::prev(below);
    const auto& from = unknown_from_anchor_;
    const auto above = std::lower_bound(from.begin(), from.end(), row);
    return above == from.end() ? rows_ : *above;
}

// The last row before `row` without a known length among those laid out; -1 when none is.
int AirtimeLayout::last_unknown_before(int row) const {
    const auto& from = unknown_from_anchor_;
    const auto above = std::lower_bound(from.begin(), from.end(), row);
    if (above != from.begin()) return *std::prev(above);
    const auto& before = unknown_before_anchor_;
    const auto below = std::lower_bound(before.begin(), before.end(), row - 1, std::greater<int>());
    return below == before.end() ? -1 : *below;
}

std::vector<AirtimeWindow> AirtimeLayout::windows(const QStringList& files,
                                                  const std::map<QString, std::int64_t>& durations_ms, int first,
                                                  int end, int current_index, std::int64_t current_position_ms,
                                                  const DateTime& now) {
    first = std::clamp(first, 0, rows_);
    end = std::clamp(end, first, rows_);
    std::vector<AirtimeWindow> windows;
    if (first == end) return windows;
    windows.reserve(std::size_t(end - first));
    if (planned()) {
        // The planned times are shown in the zone of `now`.
        const QTimeZone target =
            now.is_naive() ? QTimeZone(QDateTime(now.date(), now.time()).offsetFromUtc()) : now.zone();
        for (int row = first; row < end; ++row) {
            const std::optional<DateTime>& planned = planned_start(row);
            // A manifest with a start that cannot be read answers for no row.
            if (!planned) {
                leave_plan();
                return this->windows(files, durations_ms, first, end, current_index, current_position_ms, now);
            }
            DateTime start = *planned;
            if (!start.is_naive()) start = start.to_zone(target);
            windows.emplace_back(std::pair{start, start.add_us(planned_lengths_ms_[std::size_t(row)] * 1000)});
        }
        return windows;
    }
    // The rows laid end to end around the current one, which started `current_position_ms`
    // ago; the chain holds from the row after the last unknown length before the current row
    // to the row before the first unknown one from it on. Only the rows between the current
    // one and those asked for need to be laid out for that.
    const int reference = current_index >= 0 && current_index < rows_ ? current_index : 0;
    lay_out(files, durations_ms, std::min(first, reference), std::max(end, reference));
    const int chain_end = first_unknown_from(reference);
    const int chain_first = last_unknown_before(reference) + 1;
    const DateTime anchor = now.add_us(-std::max<std::int64_t>(0, current_position_ms) * 1000);
    const std::int64_t origin = starts_ms_[std::size_t(reference)];
    for (int row = first; row < end; ++row) {
        if (row < chain_first || row >= chain_end) {
            windows.emplace_back(std::nullopt);
            continue;
        }
        windows.emplace_back(std::pair{anchor.add_us((starts_ms_[std::size_t(row)] - origin) * 1000),
                                       anchor.add_us((starts_ms_[std::size_t(row) + 1] - origin) * 1000)});
    }
    return windows;
}

bool AirtimeLayout::lay_out_more(const QStringList& files, const std::map<QString, std::int64_t>& durations_ms,
                                 int count) {
    if (planned()) {
        for (; planned_slice_ < rows_ && count > 0; ++planned_slice_, --count) {
            if (!planned_start(planned_slice_)) {
                leave_plan();
                return false;
            }
        }
        return planned_slice_ == rows_;
    }
    // The lengths are read for the check before the first slice: a walk of every length, too
    // long to add to the first question.
    if (!lengths_printed_) {
        lengths_print_ = lengths_print(durations_ms);
        lengths_printed_ = true;
        return false;
    }
    // Half of the slice each way, the whole of it one way once the other is laid out.
    const int up = std::min(rows_ - high_, count - std::min(low_, count / 2));
    const int down = std::min(low_, count - up);
    lay_out(files, durations_ms, low_ - down, high_ + up);
    return low_ == 0 && high_ == rows_;
}

bool AirtimeLayout::stands_for(const std::map<QString, std::int64_t>& durations_ms,
                               const RundownManifest& manifest) const {
    if (!planned()) return !lengths_printed_ || lengths_print(durations_ms) == lengths_print_;
    if (manifest.items.size() != planned_texts_.size()) return false;
    for (std::size_t row = 0; row < planned_texts_.size(); ++row) {
        const RundownItem& item = manifest.items[row];
        if ((!item.planned_start.isSharedWith(planned_texts_[row]) && item.planned_start != planned_texts_[row]) ||
            planned_length(item) != planned_lengths_ms_[row])
            return false;
    }
    return true;
}

std::vector<AirtimeWindow> playlist_airtime_windows(const QStringList& files,
                                                    const std::map<QString, std::int64_t>& durations_ms,
                                                    const RundownManifest& manifest, int current_index,
                                                    std::int64_t current_position_ms, const DateTime& now) {
    AirtimeLayout layout(files, manifest, current_index);
    return layout.windows(files, durations_ms, 0, layout.rows(), current_index, current_position_ms, now);
}

QString format_airtime(const AirtimeWindow& window) {
    if (!window) return QStringLiteral("--:--:--  \u2192  --:--:--");
    const auto& [start, end] = *window;
    QString text;
    text.reserve(24);
    append_clock_text(text, start);
    text += QStringLiteral("  \u2192  ");
    append_clock_text(text, end);
    if (end.date() > start.date()) text += QStringLiteral(" +1");
    return text;
}

}  // namespace raravu_rarive
