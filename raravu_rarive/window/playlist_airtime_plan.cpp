#include "raravu_rarive/window/playlist_airtime_plan.h"

namespace raravu_rarive {

namespace {

constexpr qint64 LAYOUT_LIFETIME_MS = 60000;

}  // namespace

bool PlaylistAirtimePlan::stands(const PlaylistState& playlist, const RundownManifest& manifest) const {
    return laid_out_ && !age_.hasExpired(LAYOUT_LIFETIME_MS) && playlist.files.size() == files_ &&
           playlist.durations_ms.size() == known_lengths_ && manifest.items.data() == manifest_items_ &&
           manifest.items.size() == manifest_size_ && manifest.status == manifest_status_ &&
           manifest.generated_at == manifest_generated_at_;
}

const AirtimeLayout& PlaylistAirtimePlan::layout(const PlaylistState& playlist, const RundownManifest& manifest) {
    if (stands(playlist, manifest)) return layout_;
    layout_ = AirtimeLayout(playlist.files, playlist.durations_ms, manifest);
    laid_out_ = true;
    age_.start();
    files_ = playlist.files.size();
    known_lengths_ = playlist.durations_ms.size();
    manifest_status_ = manifest.status;
    manifest_generated_at_ = manifest.generated_at;
    manifest_items_ = manifest.items.data();
    manifest_size_ = manifest.items.size();
    return layout_;
}

}  // namespace raravu_rarive
