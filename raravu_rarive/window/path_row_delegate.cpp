#include "raravu_rarive/window/path_row_delegate.h"

namespace raravu_rarive {

void PathRowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (option->direction != Qt::RightToLeft) return;
    option->direction = Qt::LeftToRight;
    // The right edge in screen terms, not mirrored back by the run's own direction.
    option->displayAlignment = Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter;
    option->textElideMode = Qt::ElideLeft;
}

}  // namespace raravu_rarive
