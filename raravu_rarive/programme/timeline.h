#pragma once

#include "raravu_rarive/core/date_time.h"
#include "raravu_rarive/core/models.h"

#include <QHashFunctions>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <cstdint>
#include <map>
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

// The projected day, made a number of played items at a time: a day of one-second tracks (a
// list whose lengths are all unknown) holds tens of thousands of rows, more than one turn of
// the window's event loop may spend on. The fixed clips and prayers are placed as it is made;
// it keeps the playlist's files as they were given, and reads the stored lengths of its tracks
// as it reaches them, from the playlist, which must outlive it.
class TimelineBuilder {
public:
    TimelineBuilder(const PlaylistState& playlist, const std::vector<ScheduledClip>& fixed_clips,
                    const ZizareVurud& today, const ZizareVurud& tomorrow, const DateTime& now,
                    const std::optional<QTimeZone>& fixed_timezone = std::nullopt,
                    const DailyBroadcastConfig* profile_config = nullptr);

    // Places at most `items` more tracks and fixed clips, with the prayers and gaps among them;
    // true once the day is complete.
    bool advance(std::size_t items);
    // The day, once `advance` has said it is complete; the builder is spent then.
    TimelinePlan plan();

private:
    struct FixedSlot {
        QString file;
        DateTime time;
        std::int64_t duration_ms;
    };

    std::int64_t stored_duration(const QString& path) const;
    void place_prayers(const DateTime* until);
    void place(const TimelineEntry& entry);
    void place_gap(const DateTime& left, const DateTime& right);
    void place_played(const TimelineEntry& entry);
    // Whether the playout has reached the horizon or has nothing left to play.
    bool day_played() const;
    // One step of the playout: the fixed clip due, the next track, or the wait for the next clip.
    void play_next();
    void close_day();

    const QStringList files_;
    const std::map<QString, std::int64_t>& durations_;
    QString start_key_;
    DateTime start_;
    DateTime horizon_;
    std::vector<std::pair<QString, DateTime>> markers_;
    std::vector<FixedSlot> fixed_;
    std::vector<TimelineEntry> entries_;
    std::vector<std::size_t> played_;  // the fixed clips and tracks among the entries
    QStringList missing_;
    std::size_t next_marker_ = 0;
    DateTime gap_cursor_;
    DateTime cursor_;
    std::size_t file_index_ = 0;
    std::size_t fixed_index_ = 0;
    bool complete_ = false;
};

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
