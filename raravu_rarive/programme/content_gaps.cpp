#include "raravu_rarive/programme/content_gaps.h"

#include "raravu_rarive/programme/audio_sources.h"
#include "raravu_rarive/programme/profiled_rundown.h"
#include "raravu_rarive/time/broadcast_windows.h"

#include <algorithm>

namespace raravu_rarive {

std::optional<ContentGap> content_gap(const DailyBroadcastConfig& config, const QDate& day, const QStringList& warnings) {
    ContentGap gap{.day = day, .reason = {}, .page = QStringLiteral("general"), .occasion = {}};
    const QString profile = active_profile(config, day);
    const QStringList* sources = &config.content_folders;
    if (profile == QLatin1String("friday")) {
        gap.page = QStringLiteral("friday");
        sources = &config.friday_folders;
    } else if (profile != QLatin1String("general")) {
        const auto occasion = std::find_if(config.occasions.begin(), config.occasions.end(),
                                           [&profile](const OccasionProgram& entry) { return entry.id == profile; });
        if (occasion != config.occasions.end()) {
            gap.page = QStringLiteral("occasion");
            gap.occasion = occasion->name;
            sources = &occasion->folders;
        }
    }
    if (sources->isEmpty()) {
        gap.reason = gap.page + QStringLiteral("_empty");
        return gap;
    }
    const bool all_missing = std::all_of(sources->begin(), sources->end(),
                                         [](const QString& entry) { return entry_kind(entry) == EntryKind::MISSING; });
    if (all_missing) {
        gap.reason = QStringLiteral("sources_missing");
        return gap;
    }
    if (warnings.contains(day_without_content_warning(day))) {
        gap.reason = QStringLiteral("sources_unusable");
        return gap;
    }
    return std::nullopt;
}

}  // namespace raravu_rarive
