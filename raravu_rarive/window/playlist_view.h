#pragma once

#include <QListView>

namespace raravu_rarive {

// The playlist page's list of rows. Its rows share one size, taken when the rows are built and
// when the view is resized, and a change of a row's data repaints that row alone: a plain list
// view laid out every row of the list again at the next paint, a cost that grew with the list
// at each second and at each change of track.
class PlaylistView : public QListView {
public:
    using QListView::QListView;

protected:
    void dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right, const QList<int>& roles) override;
};

}  // namespace raravu_rarive
