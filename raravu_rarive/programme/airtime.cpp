#include "raravu_rarive/programme/airtime.h"

#include <QTimeZone>

namespace raravu_rarive {

namespace {

std::optional<std::vector<AirtimeWindow>> planned_windows(const QStringList& files, const RundownManifest& manifest,
                                                          const DateTime& now) {
    if (manifest.status != QLatin1String("ready") || manifest.items.size() != std::size_t(files.size())) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (manifest.items[std::size_t(i)].path != files.at(i)) return std::nullopt;
    }
    const QTimeZone target =
        now.is_naive() ? QTimeZone(QDateTime(now.date(), now.time()).offsetFromUtc()) : now.zone();
    std::vector<AirtimeWindow> windows;
    windows.reserve(std::size_t(files.size()));
    for (const RundownItem& item : manifest.items) {
        std::optional<DateTime> start = DateTime::parse_iso(item.planned_start);
        if (!start) return std::nullopt;
        if (!start->is_naive()) start = start->to_zone(target);
        const std::int64_t length =
            std::max<std::int64_t>(0, item.planned_play_ms != 0 ? item.planned_play_ms : item.duration_ms);
        windows.emplace_back(std::pair{*start, start->add_us(length * 1000)});
    }
    return windows;
}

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

}  // namespace

std::vector<AirtimeWindow> playlist_airtime_windows(const QStringList& files,
                                                    const std::map<QString, std::int64_t>& durations_ms,
                                                    const RundownManifest& manifest, int current_index,
                                                    std::int64_t current_position_ms, const DateTime& now) {
    if (files.isEmpty()) return {};
    if (std::optional<std::vector<AirtimeWindow>> planned = planned_windows(files, manifest, now)) return *planned;

    const int count = int(files.size());
    const int reference = current_index >= 0 && current_index < count ? current_index : 0;
    const DateTime anchor = now.add_us(-std::max<std::int64_t>(0, current_position_ms) * 1000);
    std::vector<AirtimeWindow> windows(static_cast<std::size_t>(count));

    DateTime cursor = anchor;
    for (int row = reference; row < count; ++row) {
        const std::int64_t duration = row_duration(durations_ms, files.at(row));
        if (duration == 0) break;
        const DateTime row_end = cursor.add_us(duration * 1000);
        windows[std::size_t(row)] = std::pair{cursor, row_end};
        cursor = row_end;
    }
    cursor = anchor;
    for (int row = reference - 1; row >= 0; --row) {
        const std::int64_t duration = row_duration(durations_ms, files.at(row));
        if (duration == 0) break;
        const DateTime row_start = cursor.add_us(-duration * 1000);
        windows[std::size_t(row)] = std::pair{row_start, cursor};
        cursor = row_start;
    }
    return windows;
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
