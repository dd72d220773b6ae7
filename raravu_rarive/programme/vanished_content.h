#pragma once

#include "raravu_rarive/core/models.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace raravu_rarive {

struct SeparatorClip {
    QString path;
    std::int64_t duration_ms = 0;
};

// A content slot whose file was missing when it came due, and that separators filled.
struct CoveredSlot {
    QString path;           // the missing file
    QString planned_start;  // the slot's start, ISO-8601 with offset
    std::int64_t length_ms = 0;

    bool operator==(const CoveredSlot&) const = default;
};

// Gives the content item `index` of `manifest` to separators that fill its slot end to end: the
// longest that fits, never the file of the item before where another fits, and, where none fits
// what is left, the shortest longer one cut to it. The slot keeps its start and length, so the
// rows after it keep their times, and the later slots keep their content: a file that is back
// when its slot comes plays. The rundown's warnings record the slot. Nothing when the item is
// no content or no separator has a length.
std::optional<CoveredSlot> cover_vanished_content(RundownManifest& manifest, std::size_t index,
                                                  const std::vector<SeparatorClip>& separators);

// The slots that separators filled, as the rundown's warnings record them, in the order covered.
std::vector<CoveredSlot> covered_slots(const RundownManifest& manifest);

}  // namespace raravu_rarive
