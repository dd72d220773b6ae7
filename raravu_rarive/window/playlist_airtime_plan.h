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
    // The layout for the playlist and rundown as they stand. It is laid out again after
    // forget(), which every rebuild of the rows calls (a change of the file list rebuilds them),
    // when the number of files or of known lengths or the rundown changed since, and at least once
    // a minute: a length measured for a file already in the cache changes none of them.
    const AirtimeLayout& layout(const PlaylistState& playlist, const RundownManifest& manifest);
    // The next question lays the layout out again.
    void forget() { laid_out_ = false; }

private:
    bool stands(const PlaylistState& playlist, const RundownManifest& manifest) const;

    AirtimeLayout layout_;
    bool laid_out_ = false;
    QElapsedTimer age_;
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
