/*
 * Keeps one air-time layout between questions and makes it anew when what it was made from has
 * changed. Both public questions pass through layout(), which asks stands() first; on a no it
 * builds the layout and records the sizes, strings and item address that the next comparison
 * reads. The cheap comparisons come first, and the full one runs at most once in
 * CHECK_INTERVAL_MS.
 */
#include "raravu_rarive/window/playlist_airtime_plan.h"

namespace raravu_rarive {

namespace {

constexpr qint64 CHECK_INTERVAL_MS = 60000;
// The rows a slice lays out: a few milliseconds' work.
constexpr int SLICE_ROWS = 8192;

}  // namespace

bool PlaylistAirtimePlan::stands(const PlaylistState& playlist, const RundownManifest& manifest) {
    // The rundown's items are told apart by address and count alone, at the same cost for any
    // length; a planned time changed in place passes here and waits for stands_for().
    if (!laid_out_ || playlist.files.size() != files_ || manifest.items.data() != manifest_items_ ||
        manifest.items.size() != manifest_size_ || manifest.status != manifest_status_ ||
        manifest.generated_at != manifest_generated_at_)
        return false;
    // A length found for another file changes none of the rundown's times: laid out again from
    // them, a list of 200,000 rows held the second's pass for 25 ms.
    if (playlist.durations_ms.size() != known_lengths_) {
        if (layout_.uses_lengths()) return false;
        known_lengths_ = playlist.durations_ms.size();
    }
    if (!checked_.hasExpired(CHECK_INTERVAL_MS)) return true;
    // Started again first, so that a layout that passes rests for a full interval.
    checked_.start();
    return layout_.stands_for(playlist.durations_ms, manifest);
}

AirtimeLayout& PlaylistAirtimePlan::layout(const PlaylistState& playlist, const RundownManifest& manifest) {
    if (stands(playlist, manifest)) return layout_;
    layout_ = AirtimeLayout(playlist.files, manifest, playlist.current_index);
    laid_out_ = true;
    // Left true, it would keep lay_out_more() from working on the new layout.
    complete_ = false;
    checked_.start();
    files_ = playlist.files.size();
    known_lengths_ = playlist.durations_ms.size();
    manifest_status_ = manifest.status;
    manifest_generated_at_ = manifest.generated_at;
    manifest_items_ = manifest.items.data();
    manifest_size_ = manifest.items.size();
    return layout_;
}

std::vector<AirtimeWindow> PlaylistAirtimePlan::windows(const PlaylistState& playlist, const RundownManifest& manifest,
                                                        int first, int end, const DateTime& now) {
    return layout(playlist, manifest)
        .windows(playlist.files, playlist.durations_ms, first, end, playlist.current_index, playlist.position_ms, now);
}

void PlaylistAirtimePlan::lay_out_more(const PlaylistState& playlist, const RundownManifest& manifest) {
    AirtimeLayout& laid_out = layout(playlist, manifest);
    if (!complete_) complete_ = laid_out.lay_out_more(playlist.files, playlist.durations_ms, SLICE_ROWS);
}

}  // namespace raravu_rarive
