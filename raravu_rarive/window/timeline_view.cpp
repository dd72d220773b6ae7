/*
 * Sizes a column from the single row that the model reports as widest, and leaves the column to
 * Qt's own measuring when the model answers -1.
 */
#include "raravu_rarive/window/timeline_view.h"

#include "raravu_rarive/window/timeline_rows.h"

namespace raravu_rarive {

TimelineView::TimelineView(TimelineRows* rows, QWidget* parent) : QTreeView(parent), rows_(rows) {
    // The view becomes the model's owner, so the model must be allocated with new.
    rows_->setParent(this);
    setModel(rows_);
}

int TimelineView::sizeHintForColumn(int column) const {
    const int row = rows_->widest_row(column, fontMetrics());
    if (row < 0) return QTreeView::sizeHintForColumn(column);
    ensurePolished();
    return sizeHintForIndex(rows_->index(row, column)).width();
}

}  // namespace raravu_rarive
