#pragma once

#include "raravu_rarive/core/models.h"
#include "raravu_rarive/programme/airtime.h"

#include <QElapsedTimer>

#include <cstddef>

namespace raravu_rarive {

// The air-time layout of the playlist on show, kept while what it was laid out from stands, so
// that the pass of each second shows the rows in view without walking the whole list.
class PlaylistAirtimePlan {
public:
    // The windows of the rows `first` up to (without) `end` for the playlist and rundown as
    // they stand, at `now`. The layout is made again after forget() (every rebuild of the rows,
    // which a change of the file list brings, starts a new plan instead), when the number of
    // files or the rundown changed since, or the number of known lengths where the rows are laid end to end,
    // and when a check once a minute finds that a length or a planned time changed in place (a
    // length measured again for a file already in the cache changes none of the rest).
    std::vector<AirtimeWindow> windows(const PlaylistState& playlist, const RundownManifest& manifest, int first,
                                       int end, const DateTime& now);
    // Lays out a slice more of the rows not asked for yet, so that a later question about any
    // row finds it laid out.
    void lay_out_more(const PlaylistState& playlist, const RundownManifest& manifest);
    // The next question makes the layout again.
    void forget() { laid_out_ = false; }

private:
    AirtimeLayout& layout(const PlaylistState& playlist, const RundownManifest& manifest);
    bool stands(const PlaylistState& playlist, const RundownManifest& manifest);

    AirtimeLayout layout_;
    bool laid_out_ = false;
    bool complete_ = false;
    QElapsedTimer checked_;
    // No copy of the file list is kept: shared with it, every write access to the playlist's
    // own list, changing or not, would copy it whole.
    qsizetype files_ = 0;
    std::size_t known_lengths_ = 0;
    QString manifest_status_;
    QString manifest_generated_at_;
    const RundownItem* manifest_items_ = nullptr;
    std::size_t manifest_size_ = 0;
};

}  // namespace raravu_rarive
