/*
 * Draws the label's frame and text itself, with the text direction forced from the widget's layout
 * direction.
 */
#include "raravu_rarive/window/reading_label.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

namespace raravu_rarive {

void ReadingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // visualAlignment turns a plain AlignLeft into the right edge in a right-to-left layout, and
    // leaves AlignAbsolute alignments where they are.
    const int flags = int(QStyle::visualAlignment(layoutDirection(), alignment())) |
                      (rtl ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight) |
                      (wordWrap() ? Qt::TextWordWrap : 0);
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, room, flags, palette(), isEnabled(), text(), foregroundRole());
}

}  // namespace raravu_rarive
