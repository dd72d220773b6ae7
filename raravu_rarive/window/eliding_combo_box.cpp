#include "raravu_rarive/window/eliding_combo_box.h"

#include <QPaintEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

namespace raravu_rarive {

namespace {

// As many as an empty combo box makes room for.
constexpr int LEAST_CHARACTERS = 7;

}  // namespace

QSize ElidingComboBox::minimumSizeHint() const {
    QSize hint = QComboBox::minimumSizeHint();
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QSize text(fontMetrics().horizontalAdvance(QLatin1Char('x')) * LEAST_CHARACTERS, fontMetrics().height());
    hint.setWidth(std::min(hint.width(), style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, this).width()));
    return hint;
}

QSize ElidingComboBox::sizeHint() const {
    QSize hint = QComboBox::sizeHint();
    // A combo sized to a length of characters is meant to elide longer choices.
    if (sizeAdjustPolicy() == AdjustToMinimumContentsLengthWithIcon) return hint;
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.rect = QRect(QPoint(), hint);
    const int field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width();
    int needed = 0;
    for (int item = 0; item < count(); ++item) {
        const int icon = itemIcon(item).isNull() ? 0 : iconSize().width() + 4;
        needed = std::max(needed, label_width(itemText(item)) + icon);
    }
    hint.rwidth() += std::max(0, needed - field);
    return hint;
}

int ElidingComboBox::label_width(const QString& text) const {
    // The label leaves a pixel on each side of its text.
    return fontMetrics().horizontalAdvance(text) + 2;
}

// QComboBox's own painting, with the label's text elided to the edit field.
void ElidingComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
        option.currentText = placeholderText();
    }
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width() - label_width({}));
    // The style sheet's label keeps to the left in either direction: a right-to-left choice is
    // set where its reading starts, away from the arrow.
    if (layoutDirection() == Qt::RightToLeft) {
        option.textAlignment = Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter;
    }
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

}  // namespace raravu_rarive
