#include "raravu_rarive/window/eliding_combo_box.h"

#include <QStyleOptionComboBox>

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

QString ElidingComboBox::shown_text(const QString& text, int width) const {
    return fontMetrics().elidedText(text, Qt::ElideRight, width - label_width({}));
}

}  // namespace raravu_rarive
