#include "raravu_rarive/programme/vanished_content.h"

#include "raravu_rarive/core/date_time.h"
#include "raravu_rarive/programme/rundown.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace raravu_rarive {

namespace {

// A separator that fits a slot but leaves less than this of it would leave a blip of a row to
// end the slot: a longer one cut to what is left ends it instead.
constexpr std::int64_t SHORTEST_PIECE_MS = 1000;

// The warning of a covered slot: its start, its length in ms and its file, apart by "|".
const QString COVERED_WARNING = QStringLiteral("covered-content:");

// The separator for `left` ms after `previous`: the longest that fits, else the shortest that
// is longer (to be cut); another file than `previous` wherever one serves.
const SeparatorClip* next_separator(const std::vector<SeparatorClip>& separators, std::int64_t left,
                                    const QString& previous) {
    const auto pick = [&](bool avoid_previous) -> const SeparatorClip* {
        const SeparatorClip* fitting = nullptr;
        const SeparatorClip* blip = nullptr;
        const SeparatorClip* longer = nullptr;
        for (const SeparatorClip& clip : separators) {
            if (clip.duration_ms <= 0 || (avoid_previous && clip.path == previous)) continue;
            if (clip.duration_ms <= left) {
                const std::int64_t rest = left - clip.duration_ms;
                const SeparatorClip*& best = rest != 0 && rest < SHORTEST_PIECE_MS ? blip : fitting;
                if (!best || clip.duration_ms > best->duration_ms) best = &clip;
            } else if (!longer || clip.duration_ms < longer->duration_ms) {
                longer = &clip;
            }
        }
        return fitting ? fitting : longer ? longer : blip;
    };
    const SeparatorClip* other = pick(true);
    return other ? other : pick(false);
}

// The separators that fill the slot of `slot` from its start to its planned end, the last one cut.
std::vector<RundownItem> slot_filling(const RundownItem& slot, const std::vector<SeparatorClip>& separators,
                                      QString previous) {
    std::vector<RundownItem> filling;
    const DateTime start = _as_datetime(slot.planned_start);
    const std::int64_t length = slot.planned_play_ms > 0 ? slot.planned_play_ms : slot.duration_ms;
    std::int64_t placed = 0;
    while (placed < length) {
        const SeparatorClip* clip = next_separator(separators, length - placed, previous);
        if (!clip) break;
        RundownItem item;
        item.path = clip->path;
        item.kind = QStringLiteral("interstitial");
        item.interruptible = true;
        item.duration_ms = clip->duration_ms;
        item.planned_play_ms = std::min(clip->duration_ms, length - placed);
        item.planned_start = later_by_real_ms(start, placed).iso();
        item.source_folder = slot.source_folder;
        placed += item.planned_play_ms;
        previous = clip->path;
        filling.push_back(item);
    }
    return filling;
}

}  // namespace

std::optional<CoveredSlot> cover_vanished_content(RundownManifest& manifest, std::size_t index,
                                                  const std::vector<SeparatorClip>& separators) {
    const SharedVector<RundownItem>& items = manifest.items;
    if (index >= items.size() || items[index].kind != QLatin1String("content")) return std::nullopt;
    const RundownItem slot = items[index];
    std::vector<RundownItem> filling = slot_filling(slot, separators, index == 0 ? QString() : items[index - 1].path);
    if (filling.empty()) return std::nullopt;
    manifest.items.erase(items.begin() + std::ptrdiff_t(index));
    manifest.items.insert(items.begin() + std::ptrdiff_t(index), std::make_move_iterator(filling.begin()),
                          std::make_move_iterator(filling.end()));
    CoveredSlot covered{slot.path, slot.planned_start, slot.planned_play_ms > 0 ? slot.planned_play_ms : slot.duration_ms};
    manifest.warnings.append(COVERED_WARNING + covered.planned_start + u'|' + QString::number(covered.length_ms) + u'|' +
                             covered.path);
    return covered;
}

std::vector<CoveredSlot> covered_slots(const RundownManifest& manifest) {
    std::vector<CoveredSlot> recorded;
    for (const QString& warning : manifest.warnings) {
        if (!warning.startsWith(COVERED_WARNING)) continue;
        // The path comes last: it may hold the separator itself.
        const QString fields = warning.mid(COVERED_WARNING.size());
        bool read = false;
        const std::int64_t length = fields.section(u'|', 1, 1).toLongLong(&read);
        if (read) recorded.push_back({fields.section(u'|', 2), fields.section(u'|', 0, 0), length});
    }
    return recorded;
}

}  // namespace raravu_rarive
