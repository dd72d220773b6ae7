#include "raravu_rarive/window/reading_status_bar.h"

#include <QPaintEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QStyleOption>

#include <algorithm>

namespace raravu_rarive {

namespace {

// QStatusBar's own margins at the right and the left of its message, which it keeps in either
// direction and repaints within as the message changes.
constexpr int RIGHT_MARGIN = 12;
constexpr int LEFT_MARGIN = 6;
constexpr int GAP = 2;

}  // namespace

// QStatusBar's own painting of a message, set at the bar's reading start.
void ReadingStatusBar::paintEvent(QPaintEvent* event) {
    const QString message = currentMessage();
    if (message.isEmpty() || layoutDirection() == Qt::LeftToRight) {
        QStatusBar::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelStatusBar, &option, &painter, this);
    // While a message shows, the widgets still in view are the permanent ones and the grip.
    for (const QWidget* item : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!item->isVisible() || qobject_cast<const QSizeGrip*>(item)) continue;
        option.rect = item->geometry().adjusted(-1, -1, 1, 1);
        style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &option, &painter, item);
    }
    painter.setPen(palette().windowText().color());
    // Set at the right, where the window's reading starts, and read in the message's own
    // script: an English message keeps its full stop at its end.
    painter.setLayoutDirection(message.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    painter.drawText(message_room(), Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextSingleLine, message);
}

// Right to left: the permanent widgets and the grip stand at the left, past the message's end.
QRect ReadingStatusBar::message_room() const {
    int left = LEFT_MARGIN;
    for (const QWidget* item : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (item->isVisible()) left = std::max(left, item->geometry().right() + 1 + GAP);
    }
    return QRect(QPoint(left, 0), QPoint(width() - RIGHT_MARGIN - 1, height() - 1));
}

}  // namespace raravu_rarive
