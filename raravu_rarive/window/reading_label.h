#pragma once

#include <QLabel>

class QPaintEvent;

namespace raravu_rarive {

// A plain-text label that reads in the window's direction whatever its first letter. QLabel
// takes the direction of its text from that letter, so that a bilingual caption that starts with
// an Arabic word ("السكون / Sleep") stood at the right, read from the right, in a left-to-right
// window too.
class ReadingLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace raravu_rarive
