#pragma once

#include <QComboBox>

class QPaintEvent;

namespace raravu_rarive {

// A combo box that sets its shown choice where its reading starts: the window's style sheet
// lays the label out to the left in either direction, so that in a right-to-left window a
// choice stood against the arrow, away from where the eye begins. It adds no signals or
// properties, so it keeps the meta-object of QComboBox and reads as one everywhere.
class ReadingComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The text shown for `text` in a field `width` pixels wide; the whole text here.
    virtual QString shown_text(const QString& text, int width) const;
};

}  // namespace raravu_rarive
