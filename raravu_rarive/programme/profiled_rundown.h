#pragma once

#include "raravu_rarive/programme/daily_broadcast.h"
#include "raravu_rarive/core/date_time.h"
#include "raravu_rarive/core/models.h"
#include "raravu_rarive/core/values.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>
#include <vector>

namespace raravu_rarive {

// The input of one generation, made on the GUI thread from copies of the settings: everything
// the builder reads. The generation worker's own entries (the day, the source name, the
// duration cache) travel beside it.
struct RundownPayload {
    Json config;              // the stored map form of DailyBroadcastConfig
    DateTime starts_at;       // in the computer's local zone
    std::int64_t target_ms = 0;
    std::vector<ProtectedEvent> events;  // every protected event planned for the span
    QStringList system_excluded_folders;
    QStringList system_excluded_files;
    QStringList rejected_files;  // never used as separators
    QString fade_mode;           // empty: not given
    std::int64_t fade_ms = 0;
};

// The manifest warning of a day piece whose sources gave no content to play.
QString day_without_content_warning(const QDate& day);

// The crossfade overlap of consecutive items: `fade_ms` in "crossfade" mode, otherwise 0.
std::int64_t config_overlap(const RundownPayload& payload);

// The rundown of [starts_at, starts_at + target_ms), cut into day pieces at local midnight. Each
// piece runs its own day's profile, separators, exclusions and on-air windows, prefers content
// that neither earlier programmes nor the earlier pieces placed, and is fitted around the
// protected events. Returns the combined plan and the manifest; errors of the callees reach the
// caller with no partial result.
std::pair<DailyPlaylistPlan, RundownManifest> build_profiled_rundown(const RundownPayload& payload,
                                                                    const DurationFor& duration_for);

}  // namespace raravu_rarive
