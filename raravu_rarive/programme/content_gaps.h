#pragma once

#include "raravu_rarive/core/models.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace raravu_rarive {

// Why a broadcast day plays no content, as the operator is to be told: the day's own list is
// empty, its folders are gone, or a generation found nothing playable in them.
struct ContentGap {
    QDate day;
    // "friday_empty", "occasion_empty", "general_empty", "sources_missing", "sources_unusable"
    QString reason;
    // Where the day's content is set: "friday", "occasion" or "general".
    QString page;
    QString occasion;  // the occasion's name, for its page

    bool operator==(const ContentGap&) const = default;
};

// The gap of `day`, or none when the day has content to play. The day's sources are those the
// daily builder takes (the Friday list on a Friday, the occasion's own list on its days, the
// general list otherwise, each also when it is empty); `warnings` are those of the rundowns
// that plan the day, whose "no-content-day" entry says that the generation found nothing
// there. Only the entries' existence is looked at on disk, never a folder's contents.
std::optional<ContentGap> content_gap(const DailyBroadcastConfig& config, const QDate& day,
                                      const QStringList& warnings = {});

// The gaps of several days looked at in one moment, as content_gap tells each. A list of
// sources that more than one of the days take (today's and tomorrow's are most often the
// general list) is looked at on disk once: each look waits for an answer from another thread.
class ContentGapLook {
public:
    explicit ContentGapLook(const DailyBroadcastConfig& config) : config_(config) {}
    std::optional<ContentGap> gap_of(const QDate& day, const QStringList& warnings = {});

private:
    bool all_missing(const QStringList& sources);

    const DailyBroadcastConfig& config_;
    std::vector<std::pair<const QStringList*, bool>> looked_;  // each list looked at, and its answer
};

}  // namespace raravu_rarive
