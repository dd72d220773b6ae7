#pragma once

#include <QComboBox>

class QPaintEvent;

namespace raravu_rarive {

// A combo box whose shown choice is elided to the room its layout leaves it, instead of being
// cut off at the edge: a long translation or a stored name never shows as a broken word, and the
// open list still shows every item whole. It adds no signals or properties, so it keeps the
// meta-object of QComboBox and reads as one everywhere.
class ElidingComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

    // The least width holds a few characters, not the longest choice: the layout may leave it
    // less room than its choices need, and the shown one is elided into that room.
    QSize minimumSizeHint() const override;
    // Room for the longest choice as the label measures it (unless sized to a length of
    // characters): QComboBox sizes a choice by its ink, which can be a pixel or two narrower
    // than its advance, and the label elided it.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int label_width(const QString& text) const;
};

}  // namespace raravu_rarive
