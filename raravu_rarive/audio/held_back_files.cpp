/*
 * Keeps a failure count and an optional end time per normalized path; the count decides whether a
 * passed decoding check may still shorten the hold.
 */
#include "raravu_rarive/audio/held_back_files.h"

#include "raravu_rarive/audio/audio_recovery.h"
#include "raravu_rarive/audio/audio_transition.h"
#include "raravu_rarive/core/clock.h"

namespace raravu_rarive {

QHash<QString, HeldBackFiles::Hold>& HeldBackFiles::today() const {
    const QDate day = clock_.now().date();
    if (day != day_) {
        holds_.clear();
        day_ = day;
    }
    return holds_;
}

void HeldBackFiles::failed(const QString& path) {
    Hold& hold = today()[normalized_audio_path(path)];
    ++hold.failures;
    // Also clears an end time set after the first failure, so the second one holds the file for
    // the rest of the day.
    hold.until.reset();
}

void HeldBackFiles::decodes(const QString& path) {
    const auto hold = today().find(normalized_audio_path(path));
    // A check that lands after midnight finds its entry gone and creates none.
    if (hold == holds_.end() || hold->failures > 1) return;
    hold->until = clock_seconds(clock_) + RETRY_AFTER_S;
}

bool HeldBackFiles::holds(const QString& path) const {
    // With nothing held, the clock is not read.
    if (holds_.isEmpty() || today().isEmpty()) return false;
    const auto hold = holds_.constFind(normalized_audio_path(path));
    // An expired hold keeps its entry, so the next failure counts as 2.
    return hold != holds_.cend() && (!hold->until || clock_seconds(clock_) < *hold->until);
}

}  // namespace raravu_rarive
