/*
 * Paints one list row in layers, from back to front: the card, a light wash over the share played,
 * the air-time chip and the row's text. paint() reads the item's roles and has row_look() choose
 * fill, border, corner radius and text colour before anything is drawn. The chip takes its room
 * out of the text's rectangle, so it has to be placed before the text is elided. sizeHint() keeps
 * rows tall enough for the fixed insets used here.
 */
#include "raravu_rarive/window/audio_row_delegate.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace raravu_rarive {

namespace {

struct RowLook {
    QBrush fill;
    QPen border = Qt::NoPen;
    double radius = 9.0;
    QColor foreground;
};

// The gradient is laid in painter coordinates, so `card` must be the very rectangle that gets
// filled; it cannot be kept and used for another row.
QLinearGradient horizontal(const QRectF& card, std::initializer_list<std::pair<double, const char*>> stops) {
    QLinearGradient gradient(card.topLeft(), card.topRight());
    for (const auto& [at, colour] : stops) gradient.setColorAt(at, QColor(QString::fromLatin1(colour)));
    return gradient;
}

QPen border(const char* colour, double width) {
    return QPen(QColor(QString::fromLatin1(colour)), width);
}

// The first match wins: on air or paused, then expected, then next, then plain. A current row that
// is also expected keeps its green to gold fill and only its border changes, to red and 3.0 wide
// instead of 1.5. A row both expected and next shows as expected.
RowLook row_look(const QString& state, bool expected, const QRectF& card, const QStyleOptionViewItem& option, int row) {
    if (state == QStringLiteral("current") || state == QStringLiteral("paused")) {
        return {horizontal(card, {{0.0, "#0f725f"}, {0.62, "#d2ae55"}, {1.0, "#f0d98b"}}),
                expected ? border("#c62828", 3.0) : border("#8b6a20", 1.5), 9.0, QColor(QStringLiteral("#102b24"))};
    }
    if (expected) {
        return {horizontal(card, {{0.0, "#ffd7d7"}, {1.0, "#ef9a9a"}}), border("#b71c1c", 2.2), 9.0,
                QColor(QStringLiteral("#5b1010"))};
    }
    if (state == QStringLiteral("next")) {
        return {horizontal(card, {{0.0, "#dbeef8"}, {1.0, "#a8d6e8"}}), border("#5794ac", 1.2), 9.0,
                QColor(QStringLiteral("#173e50"))};
    }
    // Odd rows alternate whatever the list's own setting; hover, then selection, win over that.
    QColor background = option.palette.color(row % 2 == 1 ? QPalette::AlternateBase : QPalette::Base);
    // Only plain rows get this far, so hover and selection leave the coloured cards unchanged.
    if (option.state & QStyle::State_MouseOver) background = QColor(QStringLiteral("#e8f3ee"));
    if (option.state & QStyle::State_Selected) background = QColor(QStringLiteral("#d9eae2"));
    return {background, Qt::NoPen, 8.0, option.palette.color(QPalette::Text)};
}

}  // namespace

void AudioRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    const QString state = index.data(AUDIO_STATE_ROLE).toString();
    const QRect row_rect = option.rect;
    // The inset makes room for the border: a 3.0 pen is centred on the edge and reaches 1.5 pixels
    // outside the card, still within the clip.
    const QRectF card = QRectF(row_rect).adjusted(3, 3, -3, -3);

    // The painter belongs to the caller, so the clip, pen, brush and font set below are undone by
    // restore().
    painter->save();
    painter->setClipRect(row_rect);
    painter->setRenderHint(QPainter::Antialiasing, true);
    const bool expected = index.data(AUDIO_EXPECTED_ROLE).toBool();
    const RowLook look = row_look(state, expected, card, option, index.row());
    painter->setPen(look.border);
    painter->setBrush(look.fill);
    painter->drawRoundedRect(card, look.radius, look.radius);

    if (state == QStringLiteral("current") || state == QStringLiteral("paused")) {
        // A missing role reads as 0.0 and draws no wash, and 1.5 counts as 1.0. On a card 400
        // wide, 0.25 lightens the left 100.
        const double progress = std::clamp(index.data(AUDIO_PROGRESS_ROLE).toDouble(), 0.0, 1.0);
        if (progress > 0.0) {
            QRectF played = card;
            played.setWidth(card.width() * progress);
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(255, 255, 255, 48));
            painter->drawRoundedRect(played, 9, 9);
        }
    }

    painter->setPen(look.foreground);
    painter->setFont(option.font);
    QRect text_rect = row_rect.adjusted(14, 0, -14, 0);
    const QFontMetrics& metrics = option.fontMetrics;
    const QString airtime = index.data(AUDIO_AIRTIME_ROLE).toString();
    // text_rect is 28 narrower than the row, so the chip appears from a row width of 388; on
    // narrower rows the text keeps all the room.
    if (!airtime.isEmpty() && text_rect.width() >= 360) {
        // An air time 160 wide gives a chip of 184; one of 100 gets the least width, 172, and one
        // of 200 the greatest, 205.
        const double chip_width = std::min(205.0, std::max(172.0, metrics.horizontalAdvance(airtime) + 24.0));
        const QRectF chip(text_rect.right() - chip_width, card.top() + 7, chip_width, card.height() - 14);
        painter->setBrush(QColor(255, 255, 255, 205));
        painter->setPen(QPen(QColor(QStringLiteral("#9a7422")), 1.1));
        painter->drawRoundedRect(chip, 8, 8);
        painter->setPen(QColor(QStringLiteral("#173e35")));
        painter->drawText(chip, Qt::AlignCenter | Qt::AlignVCenter, airtime);
        // Ends the text 10 pixels before the chip; the eliding below goes by this reduced width.
        text_rect.setRight(int(chip.left()) - 10);
        painter->setPen(look.foreground);
    }
    const Qt::Alignment alignment =
        Qt::AlignVCenter | (option.direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    painter->drawText(text_rect, int(alignment), metrics.elidedText(text, Qt::ElideMiddle, text_rect.width()));
    painter->restore();
}

QSize AudioRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // At a height of 50 the card is 44 high and the chip 30. A taller hint from the base class is
    // kept.
    size.setHeight(std::max(50, size.height()));
    return size;
}

}  // namespace raravu_rarive
