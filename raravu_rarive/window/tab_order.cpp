/*
 * Sets the Tab key's path through a page from its layouts. A recursive walk goes from widget to
 * layout to item and appends the focusable controls to one shared list, which is then chained pair
 * by pair. The order of that list is the resulting tab order.
 */
#include "raravu_rarive/window/tab_order.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLayout>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>
#include <tuple>
#include <vector>

namespace raravu_rarive {

namespace {

void collect(QLayout* layout, std::vector<QWidget*>& controls);

void collect(QWidget* widget, std::vector<QWidget*>& controls) {
    // Must come before the test below: a scroll area is also a QAbstractScrollArea and would count
    // as a single stop, hiding its contents.
    if (auto* area = qobject_cast<QScrollArea*>(widget); area && area->widget()) {
        collect(area->widget(), controls);
        return;
    }
    // A field, a list or a box of choices is one stop, whatever its parts.
    const bool whole = qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QComboBox*>(widget) ||
                       qobject_cast<QAbstractScrollArea*>(widget) || !widget->layout();
    if (whole) {
        if (widget->focusPolicy() & Qt::TabFocus) controls.push_back(widget);
        return;
    }
    // A container adds only what its layout holds; its own focus policy is not consulted.
    collect(widget->layout(), controls);
}

// Spacers have neither layout nor widget and add nothing.
void collect_item(QLayoutItem* item, std::vector<QWidget*>& controls) {
    if (!item) return;
    if (QLayout* inner = item->layout()) collect(inner, controls);
    else if (QWidget* widget = item->widget()) collect(widget, controls);
}

void collect(QLayout* layout, std::vector<QWidget*>& controls) {
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        struct Cell {
            int row, column;
            QLayoutItem* item;
        };
        std::vector<Cell> cells;
        for (int i = 0; i < grid->count(); ++i) {
            int row, column, row_span, column_span;
            grid->getItemPosition(i, &row, &column, &row_span, &column_span);
            cells.push_back({row, column, grid->itemAt(i)});
        }
        // Grid items come in the order they were added: cells (1,0), (0,1), (0,0) are visited as
        // (0,0), (0,1), (1,0).
        std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
            return std::tie(a.row, a.column) < std::tie(b.row, b.column);
        });
        for (const Cell& cell : cells) collect_item(cell.item, controls);
        return;
    }
    if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        for (int row = 0; row < form->rowCount(); ++row) {
            // A role without an item yields null, which collect_item skips.
            for (auto role : {QFormLayout::LabelRole, QFormLayout::FieldRole, QFormLayout::SpanningRole}) {
                collect_item(form->itemAt(row, role), controls);
            }
        }
        return;
    }
    for (int i = 0; i < layout->count(); ++i) collect_item(layout->itemAt(i), controls);
}

}  // namespace

void tab_in_reading_order(QWidget* page) {
    std::vector<QWidget*> controls;
    collect(page, controls);
    // Each call builds on the one before, so the pairs must run front to back.
    for (std::size_t i = 1; i < controls.size(); ++i) QWidget::setTabOrder(controls[i - 1], controls[i]);
}

}  // namespace raravu_rarive
