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

// A playlist's air times laid out once, from which the windows of any rows are found without
// walking the rows before them: a pass over the rows in view then costs the same for a list of
// any length. The files, their lengths and the rundown are read at construction; the current
// row, its position and the instant now are given with each question.
class AirtimeLayout {
public:
    AirtimeLayout() = default;
    AirtimeLayout(const QStringList& files, const std::map<QString, std::int64_t>& durations_ms,
                  const RundownManifest& manifest);

    int rows() const { return rows_; }
    // The windows of the rows `first` up to (without) `end`, as playlist_airtime_windows gives
    // them: the row `current_index` started `current_position_ms` before `now`.
    std::vector<AirtimeWindow> windows(int first, int end, int current_index, std::int64_t current_position_ms,
                                       const DateTime& now) const;

private:
    int rows_ = 0;
    // The ready manifest's planned starts, as stored, when it was built for this playlist, and
    // the rows' planned lengths.
    std::vector<DateTime> planned_starts_;
    std::vector<std::int64_t> planned_lengths_ms_;
    // Otherwise the rows laid end to end: where each row starts counted from the first, and the
    // rows without a known length, in order, which end the chain in their direction.
    std::vector<std::int64_t> starts_ms_;
    std::vector<int> unknown_rows_;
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
