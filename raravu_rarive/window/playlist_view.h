#pragma once

#include <QListView>
#include <QPersistentModelIndex>

namespace raravu_rarive {

// The playlist page's list of rows. Its rows share one size, taken when the rows are built and
// when the view is resized, and a change of a row's data repaints that row alone: a plain list
// view laid out every row of the list again at the next paint, a cost that grew with the list
// at each second and at each change of track.
class PlaylistView : public QListView {
public:
    using QListView::QListView;

    // Scrolls `row` to the middle of the view: at once while the view is shown, otherwise as it
    // is next shown. A scroll of the view behind another page laid every row out there and then,
    // and once more as the page joined the window.
    void centre_on(const QModelIndex& row);

protected:
    void dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right, const QList<int>& roles) override;
    void showEvent(QShowEvent* event) override;

private:
    QPersistentModelIndex centre_when_shown_;
};

}  // namespace raravu_rarive
