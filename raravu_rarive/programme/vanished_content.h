#pragma once

#include "raravu_rarive/core/models.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace raravu_rarive {

struct SeparatorClip {
    QString path;
    std::int64_t duration_ms = 0;
};

// Gives every content item of `manifest` from `from` on whose file `gone` finds gone to
// separators that fill its slot end to end: the longest that fits, never the file of the item
// before where another fits, and, where none fits what is left, the shortest longer one cut to it.
// The slot keeps its start and length, so the rows after it keep their times. False when no item
// changed (nothing gone, or no separator of any length).
bool cover_vanished_content(RundownManifest& manifest, std::size_t from, const std::vector<SeparatorClip>& separators,
                            const std::function<bool(const QString&)>& gone);

}  // namespace raravu_rarive
