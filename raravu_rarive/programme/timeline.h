#pragma once

#include "raravu_rarive/core/date_time.h"
#include "raravu_rarive/core/models.h"

#include <QHashFunctions>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace raravu_rarive {

// One item of the projected day: a prayer marker, a fixed clip, a playlist track or a gap.
// Records of the projection are fixed once made.
struct TimelineEntry {
    const QString kind;  // "prayer", "fixed", "track" or "gap"
    const QString title;
    const DateTime start;
    const DateTime end;
    const std::int64_t source_duration_ms = 0;
    const std::int64_t played_duration_ms = 0;
    const QString path{};
    const QString prayer_key{};
    const bool interrupted = false;

    bool operator==(const TimelineEntry&) const = default;
};

// How much of one interval between two consecutive boundaries (the start anchor and the
// prayer markers) the fixed clips and tracks cover.
struct SegmentSummary {
    const QString start_key;
    const QString end_key;
    const DateTime start;
    const DateTime end;
    const std::int64_t interval_ms;
    const std::int64_t covered_ms;
    const std::int64_t remaining_ms;

    bool operator==(const SegmentSummary&) const = default;
};

// The projected day, from its start to tomorrow's Fajr.
struct TimelinePlan {
    const DateTime start;
    const DateTime horizon;
    const std::vector<TimelineEntry> entries;  // by start; at one instant prayer, fixed, track, gap
    const std::vector<SegmentSummary> segments;
    const QStringList unknown_duration_files;

    bool operator==(const TimelinePlan&) const = default;
};

size_t qHash(const TimelineEntry& entry, size_t seed = 0);
size_t qHash(const SegmentSummary& segment, size_t seed = 0);

// The moment an "H:M" clock text falls relative to `reference`: without a zone on the
// reference's own day and zone (possibly before it); with one, the first moment at or after the
// reference at which that zone's clock shows the time, expressed in the reference's zone. A text
// that is not a clock time is a ValueError.
DateTime _daily_time(const DateTime& reference, const QString& value,
                     const std::optional<QTimeZone>& zone = std::nullopt);

// Where the projected day begins: "now" (to the whole second), a prayer key of today's times,
// or failing both today's Fajr.
std::pair<QString, DateTime> _anchor_time(const QString& anchor, const DateTime& now, const ZizareVurud& today);

// Projects the broadcast day from the playlist's start anchor to tomorrow's Fajr: prayer
// markers, the fixed clips allowed that day, the playlist played once from its first file with
// each track cut where a clip begins, the gaps split at prayers, and the coverage of every
// interval between prayers. A fixed clip whose stored clock time cannot be read is left out
// (reported once).
TimelinePlan build_timeline(const PlaylistState& playlist, const std::vector<ScheduledClip>& fixed_clips,
                            const ZizareVurud& today, const ZizareVurud& tomorrow, const DateTime& now,
                            const std::optional<QTimeZone>& fixed_timezone = std::nullopt,
                            const DailyBroadcastConfig* profile_config = nullptr);

}  // namespace raravu_rarive
