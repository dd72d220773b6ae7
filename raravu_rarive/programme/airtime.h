#pragma once

#include "raravu_rarive/core/date_time.h"
#include "raravu_rarive/core/models.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace raravu_rarive {

// From when to when a playlist row is (or was) on air; absent when that cannot be told.
using AirtimeWindow = std::optional<std::pair<DateTime, DateTime>>;

// A playlist's air times, laid out as rows ask for them, from which the windows of any rows are
// found without walking the rows before them: the rows in view and the current row cost the
// same for a list of any length, and the rest is laid out a slice at a time. Laying a list of
// 200,000 rows out at once held the GUI thread for a tenth of a second.
//
// The rundown's times and lengths are read at construction; the files and their lengths are
// given with each question and must be those it was built for; the current row, its position
// and the instant now too.
class AirtimeLayout {
public:
    AirtimeLayout() = default;
    // `anchor` is the row the layout is laid out from first: the current one.
    AirtimeLayout(const QStringList& files, const RundownManifest& manifest, int anchor);

    int rows() const { return rows_; }
    // Whether the files' lengths go into the windows: not while the rundown's times answer.
    bool uses_lengths() const { return !planned(); }
    // The windows of the rows `first` up to (without) `end`, as playlist_airtime_windows gives
    // them: the row `current_index` started `current_position_ms` before `now`.
    std::vector<AirtimeWindow> windows(const QStringList& files, const std::map<QString, std::int64_t>& durations_ms,
                                       int first, int end, int current_index, std::int64_t current_position_ms,
                                       const DateTime& now);
    // Lays out up to `count` rows more; true once every row is laid out.
    bool lay_out_more(const QStringList& files, const std::map<QString, std::int64_t>& durations_ms, int count);
    // Whether the layout still tells what it told when it was made: the rundown's times and
    // lengths, or the lengths of the files since the first slice, unchanged. Walks them, but
    // compares no paths.
    bool stands_for(const std::map<QString, std::int64_t>& durations_ms, const RundownManifest& manifest) const;

private:
    bool planned() const { return !planned_texts_.empty(); }
    // The start of a planned row, read when first asked; none when it cannot be read, which
    // leaves the plan for the rows laid end to end.
    const std::optional<DateTime>& planned_start(int row);
    void leave_plan();
    // The starts of the rows `low` up to `high` (and the end of the one before `high`) are known.
    void lay_out(const QStringList& files, const std::map<QString, std::int64_t>& durations_ms, int low, int high);
    int first_unknown_from(int row) const;
    int last_unknown_before(int row) const;

    int rows_ = 0;
    int anchor_ = 0;
    // The ready manifest's planned starts, as stored, when it was built for this playlist, and
    // the rows' planned lengths; each start is read when first asked or in its slice.
    std::vector<QString> planned_texts_;
    std::vector<std::int64_t> planned_lengths_ms_;
    std::vector<std::optional<DateTime>> planned_starts_;
    std::vector<bool> planned_read_;
    int planned_slice_ = 0;  // every row before it was read in the slices
    // Otherwise the rows laid end to end: where each row starts counted from the anchor, known
    // from the row `low_` to the row `high_`; the rows without a known length, which end the
    // chain in their direction, from the anchor on (rising) and before it (falling).
    std::vector<std::int64_t> starts_ms_;
    int low_ = 0;
    int high_ = 0;
    std::vector<int> unknown_from_anchor_;
    std::vector<int> unknown_before_anchor_;
    // What the files' lengths read at the first slice of the rows laid end to end.
    std::uint64_t lengths_print_ = 0;
    bool lengths_printed_ = false;
};

// One window per row of `files`. When the ready manifest was built for exactly this playlist
// (same length, same paths at every position) its planned times answer, shown in the zone of
// `now`; otherwise the rows are laid end to end around the current row, which started
// `current_position_ms` ago, and a row without a duration ends the chain in its direction.
std::vector<AirtimeWindow> playlist_airtime_windows(const QStringList& files,
                                                    const std::map<QString, std::int64_t>& durations_ms,
                                                    const RundownManifest& manifest, int current_index,
                                                    std::int64_t current_position_ms, const DateTime& now);

// "HH:MM:SS  →  HH:MM:SS", with " +1" when the end falls on a later day.
QString format_airtime(const AirtimeWindow& window);

}  // namespace raravu_rarive
