#pragma once

#include <QStyledItemDelegate>

namespace raravu_rarive {

// Paints the rows of a list of files or folders as left-to-right runs, set at the reading start
// of the list: in a right-to-left list a path would read from the right and lose its leading
// "/" to the far end ("tmp/…/content/"), a wrong path to the operator.
class PathRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace raravu_rarive
