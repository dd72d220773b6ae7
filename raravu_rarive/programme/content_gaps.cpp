/*
 * Picks the source list of the day's active profile, then tests it in turn for being empty, having
 * every entry missing on disk, or being warned about by the rundowns. The first test that holds
 * gives the reason, and none gives nullopt. Answers about the disk are remembered by the address
 * of the config's own lists, so the config must outlive the look and its lists must stay unchanged
 * meanwhile.
 */
#include "raravu_rarive/programme/content_gaps.h"

#include "raravu_rarive/programme/audio_sources.h"
#include "raravu_rarive/programme/profiled_rundown.h"
#include "raravu_rarive/time/broadcast_windows.h"

#include <algorithm>

namespace raravu_rarive {

std::optional<ContentGap> content_gap(const DailyBroadcastConfig& config, const QDate& day, const QStringList& warnings) {
    return ContentGapLook(config).gap_of(day, warnings);
}

bool ContentGapLook::all_missing(const QStringList& sources) {
    for (const auto& [list, missing] : looked_) {
        if (list == &sources) return missing;
    }
    const bool missing = std::all_of(sources.begin(), sources.end(),
                                     [](const QString& entry) { return entry_kind(entry) == EntryKind::MISSING; });
    looked_.emplace_back(&sources, missing);
    return missing;
}

std::optional<ContentGap> ContentGapLook::gap_of(const QDate& day, const QStringList& warnings) {
    ContentGap gap{.day = day, .reason = {}, .page = QStringLiteral("general"), .occasion = {}};
    const QString profile = active_profile(config_, day);
    const QStringList* sources = &config_.content_folders;
    if (profile == QLatin1String("friday")) {
        gap.page = QStringLiteral("friday");
        sources = &config_.friday_folders;
    } else if (profile != QLatin1String("general")) {
        const auto occasion = std::find_if(config_.occasions.begin(), config_.occasions.end(),
                                           [&profile](const OccasionProgram& entry) { return entry.id == profile; });
        // A profile that matches no occasion's id keeps the general page and list set above.
        if (occasion != config_.occasions.end()) {
            gap.page = QStringLiteral("occasion");
            gap.occasion = occasion->name;
            sources = &occasion->folders;
        }
    }
    // Comes before all_missing, which is true for an empty list: an empty Friday list gives
    // "friday_empty", not "sources_missing".
    if (sources->isEmpty()) {
        gap.reason = gap.page + QStringLiteral("_empty");
        return gap;
    }
    if (all_missing(*sources)) {
        gap.reason = QStringLiteral("sources_missing");
        return gap;
    }
    // Reached when at least one entry exists, say one folder of three.
    if (warnings.contains(day_without_content_warning(day))) {
        gap.reason = QStringLiteral("sources_unusable");
        return gap;
    }
    return std::nullopt;
}

}  // namespace raravu_rarive
