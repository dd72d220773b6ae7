#pragma once

#include <QLayout>
#include <QObject>
#include <QPointer>

#include <vector>

class QScrollArea;

namespace raravu_rarive {

// Keeps a page of a scroll area within the width its viewport gives it: while the page's rows
// side by side ask for more, the widest of them is stacked, until the page fits; as the room
// grows again they go back side by side, the last stacked first. A row of a box stacks one
// control under the other; a grid's row goes in pairs of cells, a caption beside its field,
// one pair a line. A page that scrolled sideways would hide a cut-off box or key at its edge.
class PageFit : public QObject {
public:
    explicit PageFit(QScrollArea* area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Cell {
        QLayoutItem* item;
        int row, column, row_span, column_span;
    };
    struct Stacked {
        QPointer<QLayout> rows;  // a shared editor's rows may move to another page, or go
        int needed;              // the page's width, side by side, when they were stacked
        int side_by_side;        // a box's direction
        std::vector<Cell> cells; // a grid's cells as built
    };

    void fit();
    int page_width(QLayout* changed) const;
    QLayout* widest_rows() const;
    Stacked stack(QLayout* rows) const;
    static void unstack(const Stacked& stacked);

    QScrollArea* _area;
    std::vector<Stacked> _stacked;
    // Rows that stacked are no narrower: the page is held wide by something within them.
    std::vector<QPointer<QLayout>> _no_use;
    bool _fitting = false;
};

}  // namespace raravu_rarive
