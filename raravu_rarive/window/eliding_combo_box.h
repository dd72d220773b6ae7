#pragma once

#include "raravu_rarive/window/reading_combo_box.h"

namespace raravu_rarive {

// A combo box whose shown choice is elided to the room its layout leaves it, instead of being
// cut off at the edge: a long translation or a stored name never shows as a broken word, and the
// open list still shows every item whole.
class ElidingComboBox : public ReadingComboBox {
public:
    using ReadingComboBox::ReadingComboBox;

    // The least width holds a few characters, not the longest choice: the layout may leave it
    // less room than its choices need, and the shown one is elided into that room.
    QSize minimumSizeHint() const override;
    // Room for the longest choice as the label measures it (unless sized to a length of
    // characters): QComboBox sizes a choice by its ink, which can be a pixel or two narrower
    // than its advance, and the label elided it.
    QSize sizeHint() const override;

protected:
    QString shown_text(const QString& text, int width) const override;

private:
    int label_width(const QString& text) const;
};

}  // namespace raravu_rarive
