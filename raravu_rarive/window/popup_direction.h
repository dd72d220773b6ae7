#pragma once

#include <QObject>

namespace raravu_rarive {

// Gives every popup of the application (combo lists, context and tray menus, completers) the
// interface language's direction. A popup is a window of its own and would take the
// application's direction, which stays left to right: in a right-to-left application Qt turns
// the sections of every time field around (04:00 read as 00:04).
class PopupDirection : public QObject {
public:
    explicit PopupDirection(QObject* parent);
    ~PopupDirection() override;

    // The popups open from now on, and those already made, read in `direction`.
    void follow(Qt::LayoutDirection direction);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Qt::LayoutDirection _direction = Qt::LeftToRight;
};

}  // namespace raravu_rarive
