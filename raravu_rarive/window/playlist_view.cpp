/*
 * Repaints changed rows without a new layout and puts off centring until the view is visible,
 * keeping only the last row asked for.
 */
#include "raravu_rarive/window/playlist_view.h"

#include <utility>

namespace raravu_rarive {

void PlaylistView::centre_on(const QModelIndex& row) {
    if (!isVisible()) {
        // A persistent index follows its row through moves and turns invalid on a model reset.
        centre_when_shown_ = row;
        return;
    }
    centre_when_shown_ = QPersistentModelIndex();
    scrollTo(row, PositionAtCenter);
}

void PlaylistView::dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right, const QList<int>& roles) {
    // Past the list view's own handler, which lays out every row again.
    QAbstractItemView::dataChanged(top_left, bottom_right, roles);
}

void PlaylistView::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    // Taken out before scrolling, so that a later show leaves the view where it stands.
    const QPersistentModelIndex row = std::exchange(centre_when_shown_, QPersistentModelIndex());
    if (row.isValid()) scrollTo(row, PositionAtCenter);
}

}  // namespace raravu_rarive
