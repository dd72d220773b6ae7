#include "raravu_rarive/window/row_wrap.h"

#include <QEvent>
#include <QLayout>
#include <QWidget>

namespace raravu_rarive {

RowWrap::RowWrap(QWidget* card, std::function<int()> wide_width, std::function<void(bool)> arrange)
    : QObject(card), _card(card), _wide_width(std::move(wide_width)), _arrange(std::move(arrange)) {
    _arrange(true);
    card->installEventFilter(this);
}

bool RowWrap::eventFilter(QObject*, QEvent* event) {
    // A caption or a choice that changes its text asks its card for a new layout.
    const QEvent::Type type = event->type();
    if (type == QEvent::Resize || type == QEvent::LayoutRequest || type == QEvent::Show) fit();
    return false;
}

void RowWrap::fit() {
    const QMargins margins = _card->layout()->contentsMargins();
    const int room = _card->contentsRect().width() - margins.left() - margins.right();
    const bool wide = room >= _wide_width();
    if (wide == _wide) return;
    _wide = wide;
    _arrange(wide);
}

}  // namespace raravu_rarive
