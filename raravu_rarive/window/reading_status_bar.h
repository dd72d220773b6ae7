#pragma once

#include <QStatusBar>

class QPaintEvent;

namespace raravu_rarive {

// A status bar that sets its message where the window's reading starts. QStatusBar paints its
// message with the application's direction, left to right here in every language, so that in a
// right-to-left window the message stood at the left, where the eye ends.
class ReadingStatusBar : public QStatusBar {
public:
    using QStatusBar::QStatusBar;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The room the message has: the bar less the widgets that stay beside it and a margin.
    QRect message_room() const;
};

}  // namespace raravu_rarive
