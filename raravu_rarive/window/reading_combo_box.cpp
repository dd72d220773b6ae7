/*
 * Paints the combo box in two passes, frame and arrow first and then the label, whose text goes
 * through the virtual shown_text so that a subclass can fit it to the field's width.
 */
#include "raravu_rarive/window/reading_combo_box.h"

#include <QPaintEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace raravu_rarive {

// QComboBox's own painting, with the label set at the reading start.
void ReadingComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        // The frame is drawn already, so this colour reaches the label alone.
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
        option.currentText = placeholderText();
    }
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    option.currentText = shown_text(option.currentText, field.width());
    if (layoutDirection() == Qt::RightToLeft) {
        // Without AlignAbsolute, Qt would mirror AlignRight to the left edge here.
        option.textAlignment = Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter;
    }
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

QString ReadingComboBox::shown_text(const QString& text, int) const {
    return text;
}

}  // namespace raravu_rarive
