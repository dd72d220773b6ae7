#include "raravu_rarive/programme/airtime.h"

#include <QTimeZone>

#include <algorithm>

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
        if (manifest.items[std::size_t(i)].path != files.at(i)) return false;
    }
    return true;
}

}  // namespace

AirtimeLayout::AirtimeLayout(const QStringList& files, const std::map<QString, std::int64_t>& durations_ms,
                             const RundownManifest& manifest)
    : rows_(int(files.size())) {
    if (rows_ == 0) return;
    if (planned_for(files, manifest)) {
        planned_starts_.reserve(manifest.items.size());
        planned_lengths_ms_.reserve(manifest.items.size());
        for (const RundownItem& item : manifest.items) {
            std::optional<DateTime> start = DateTime::parse_iso(item.planned_start);
            if (!start) break;
            planned_starts_.push_back(*start);
            planned_lengths_ms_.push_back(
                std::max<std::int64_t>(0, item.planned_play_ms != 0 ? item.planned_play_ms : item.duration_ms));
        }
        // A manifest with a start that cannot be read answers for no row.
        if (planned_starts_.size() == manifest.items.size()) return;
        planned_starts_.clear();
        planned_lengths_ms_.clear();
    }
    starts_ms_.reserve(std::size_t(rows_) + 1);
    std::int64_t cursor = 0;
    for (int row = 0; row < rows_; ++row) {
        starts_ms_.push_back(cursor);
        const std::int64_t duration = row_duration(durations_ms, files.at(row));
        if (duration == 0) unknown_rows_.push_back(row);
        cursor += duration;
    }
    starts_ms_.push_back(cursor);
}

std::vector<AirtimeWindow> AirtimeLayout::windows(int first, int end, int current_index,
                                                  std::int64_t current_position_ms, const DateTime& now) const {
    first = std::clamp(first, 0, rows_);
    end = std::clamp(end, first, rows_);
    std::vector<AirtimeWindow> windows;
    if (first == end) return windows;
    windows.reserve(std::size_t(end - first));
    if (!planned_starts_.empty()) {
        // The planned times are shown in the zone of `now`.
        const QTimeZone target =
            now.is_naive() ? QTimeZone(QDateTime(now.date(), now.time()).offsetFromUtc()) : now.zone();
        for (int row = first; row < end; ++row) {
            DateTime start = planned_starts_[std::size_t(row)];
            if (!start.is_naive()) start = start.to_zone(target);
            windows.emplace_back(std::pair{start, start.add_us(planned_lengths_ms_[std::size_t(row)] * 1000)});
        }
        return windows;
    }
    // The rows laid end to end around the current one, which started `current_position_ms`
    // ago; the chain holds from the row after the last unknown length before the current row
    // to the row before the first unknown one from it on.
    const int reference = current_index >= 0 && current_index < rows_ ? current_index : 0;
    const auto later_unknown = std::lower_bound(unknown_rows_.begin(), unknown_rows_.end(), reference);
    const int chain_end = later_unknown == unknown_rows_.end() ? rows_ : *later_unknown;
    const int chain_first = later_unknown == unknown_rows_.begin() ? 0 : *std::prev(later_unknown) + 1;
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

std::vector<AirtimeWindow> playlist_airtime_windows(const QStringList& files,
                                                    const std::map<QString, std::int64_t>& durations_ms,
                                                    const RundownManifest& manifest, int current_index,
                                                    std::int64_t current_position_ms, const DateTime& now) {
    const AirtimeLayout layout(files, durations_ms, manifest);
    return layout.windows(0, layout.rows(), current_index, current_position_ms, now);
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
