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

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace raravu_rarive
