#include "raravu_rarive/window/page_fit.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

namespace raravu_rarive {

namespace {

int shown_items(QLayout* layout) {
    int shown = 0;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        shown += item->isEmpty() || item->spacerItem() ? 0 : 1;
    }
    return shown;
}

// Rows that can stack: a box side by side with two controls or more, a grid of more than two
// columns whose cells each keep to one row.
bool stackable(QLayout* layout) {
    if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
        const auto direction = box->direction();
        return (direction == QBoxLayout::LeftToRight || direction == QBoxLayout::RightToLeft) && shown_items(box) > 1;
    }
    auto* grid = qobject_cast<QGridLayout*>(layout);
    if (!grid || grid->columnCount() <= 2) return false;
    for (int i = 0; i < grid->count(); ++i) {
        int row, column, row_span, column_span;
        grid->getItemPosition(i, &row, &column, &row_span, &column_span);
        if (row_span > 1) return false;
    }
    return true;
}

// The rows of `layout` and of the containers within it that take room.
void collect_rows(QLayout* layout, std::vector<QLayout*>& rows) {
    if (stackable(layout)) rows.push_back(layout);
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->isEmpty()) continue;
        if (QLayout* inner = item->layout()) {
            collect_rows(inner, rows);
        } else if (QWidget* widget = item->widget()) {
            // A field's own parts and a nested scroll area's page are not the page's rows.
            if (widget->layout() && !qobject_cast<QAbstractSpinBox*>(widget) && !qobject_cast<QComboBox*>(widget) &&
                !qobject_cast<QAbstractScrollArea*>(widget)) {
                collect_rows(widget->layout(), rows);
            }
        }
    }
}

void place(QGridLayout* grid, const std::vector<std::tuple<QLayoutItem*, int, int, int>>& cells) {
    while (grid->count() > 0) grid->takeAt(0);
    for (const auto& [item, row, column, column_span] : cells) grid->addItem(item, row, column, 1, column_span);
}

}  // namespace

PageFit::PageFit(QScrollArea* area) : QObject(area), _area(area) {
    area->viewport()->installEventFilter(this);
    area->widget()->installEventFilter(this);
}

bool PageFit::eventFilter(QObject*, QEvent* event) {
    // A caption that changes its text asks the page for a new layout; a resize changes the room.
    const QEvent::Type type = event->type();
    if (type == QEvent::Resize || type == QEvent::LayoutRequest || type == QEvent::Show) fit();
    return false;
}

// The page's least width once `changed` has its new form: the layouts from there up to the
// page are recomputed now, each widget's in turn, rather than at their next layout pass.
int PageFit::page_width(QLayout* changed) const {
    QWidget* page = _area->widget();
    for (QWidget* up = changed ? changed->parentWidget() : nullptr; up && up != page; up = up->parentWidget()) {
        if (up->layout()) up->layout()->activate();
        up->updateGeometry();
    }
    if (page->layout()) page->layout()->activate();
    return page->minimumSizeHint().width();
}

QLayout* PageFit::widest_rows() const {
    std::vector<QLayout*> rows;
    if (QLayout* layout = _area->widget()->layout()) collect_rows(layout, rows);
    QLayout* widest = nullptr;
    int width = 0;
    for (QLayout* row : rows) {
        if (std::find(_no_use.begin(), _no_use.end(), row) != _no_use.end()) continue;
        const int row_width = row->minimumSize().width();
        if (row_width > width) {
            widest = row;
            width = row_width;
        }
    }
    return widest;
}

PageFit::Stacked PageFit::stack(QLayout* rows) const {
    Stacked stacked{rows, 0, 0, {}};
    if (auto* box = qobject_cast<QBoxLayout*>(rows)) {
        stacked.side_by_side = box->direction();
        box->setDirection(QBoxLayout::TopToBottom);
        return stacked;
    }
    auto* grid = static_cast<QGridLayout*>(rows);
    for (int i = 0; i < grid->count(); ++i) {
        Cell cell{grid->itemAt(i), 0, 0, 0, 0};
        grid->getItemPosition(i, &cell.row, &cell.column, &cell.row_span, &cell.column_span);
        stacked.cells.push_back(cell);
    }
    std::vector<Cell> order = stacked.cells;
    std::stable_sort(order.begin(), order.end(),
                     [](const Cell& a, const Cell& b) { return std::tie(a.row, a.column) < std::tie(b.row, b.column); });
    // Each row's cells two by two; a cell that spanned columns takes a line of its own.
    std::vector<std::tuple<QLayoutItem*, int, int, int>> paired;
    int line = -1;
    int column = 2;
    int row = -1;
    for (const Cell& cell : order) {
        const bool wide = cell.column_span > 1;
        if (cell.row != row || column >= 2 || wide) {
            ++line;
            column = 0;
            row = cell.row;
        }
        paired.emplace_back(cell.item, line, column, wide ? 2 : 1);
        column += wide ? 2 : 1;
    }
    place(grid, paired);
    return stacked;
}

void PageFit::unstack(const Stacked& stacked) {
    if (auto* box = qobject_cast<QBoxLayout*>(stacked.rows.data())) {
        box->setDirection(static_cast<QBoxLayout::Direction>(stacked.side_by_side));
        return;
    }
    std::vector<std::tuple<QLayoutItem*, int, int, int>> built;
    for (const Cell& cell : stacked.cells) built.emplace_back(cell.item, cell.row, cell.column, cell.column_span);
    place(static_cast<QGridLayout*>(stacked.rows.data()), built);
}

void PageFit::fit() {
    if (_fitting || !_area->widget()) return;
    _fitting = true;
    const int room = _area->viewport()->width();
    // Back side by side while the room holds what the page asked for then.
    while (!_stacked.empty() && (!_stacked.back().rows || _stacked.back().needed <= room)) {
        Stacked last = _stacked.back();
        _stacked.pop_back();
        if (!last.rows) continue;
        unstack(last);
        const int width = page_width(last.rows);
        if (width > room) {
            // Its texts have grown since.
            Stacked again = stack(last.rows);
            again.needed = width;
            _stacked.push_back(again);
            page_width(last.rows);
            break;
        }
    }
    int width = page_width(nullptr);
    while (width > room) {
        QLayout* rows = widest_rows();
        if (!rows) break;
        const int row_width = rows->minimumSize().width();
        Stacked stacked = stack(rows);
        const int narrower = page_width(rows);
        // A row like its neighbours narrows the page only with them.
        if (rows->minimumSize().width() >= row_width) {
            unstack(stacked);
            page_width(rows);
            _no_use.push_back(rows);
            continue;
        }
        stacked.needed = width;
        _stacked.push_back(stacked);
        width = narrower;
    }
    _fitting = false;
}

}  // namespace raravu_rarive
