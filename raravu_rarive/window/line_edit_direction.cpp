#include "raravu_rarive/window/line_edit_direction.h"

#include "raravu_rarive/window/direction_follower.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace raravu_rarive {

namespace {

// The direction keys, which a user may press to the same end, are the one way to set a line
// edit's direction; they leave its text as it is.
void set_direction(QLineEdit* field) {
    const bool rtl = field->layoutDirection() == Qt::RightToLeft;
    QKeyEvent key(QEvent::KeyPress, rtl ? Qt::Key_Direction_R : Qt::Key_Direction_L, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &key);
}

}  // namespace

void read_in_widget_direction(QLineEdit* field) {
    follow_direction(field, [field] { set_direction(field); });
    set_direction(field);
}

}  // namespace raravu_rarive
