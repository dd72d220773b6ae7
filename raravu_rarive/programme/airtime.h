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
