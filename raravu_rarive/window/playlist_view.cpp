#include "raravu_rarive/window/playlist_view.h"

namespace raravu_rarive {

void PlaylistView::dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right, const QList<int>& roles) {
    // Past the list view's own handler, which lays out every row again.
    QAbstractItemView::dataChanged(top_left, bottom_right, roles);
}

}  // namespace raravu_rarive
