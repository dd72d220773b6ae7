#include "raravu_rarive/window/line_edit_direction.h"

#include "raravu_rarive/window/direction_follower.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace raravu_rarive {

namespace {

// The direction keys, which a user may press to the same end, are the one way to set a line
// edit's direction; they leave its text as it is.
void set_direction(QLineEdit* field, bool rtl) {
    QKeyEvent key(QEvent::KeyPress, rtl ? Qt::Key_Direction_R : Qt::Key_Direction_L, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &key);
}

void set_widget_direction(QLineEdit* field) { set_direction(field, field->layoutDirection() == Qt::RightToLeft); }

void set_path_direction(QLineEdit* field) {
    set_direction(field, false);
    // The text's own direction places it now: its start is the widget's reading start.
    field->setAlignment(Qt::AlignAbsolute | (field->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) |
                        (field->alignment() & Qt::AlignVertical_Mask));
}

}  // namespace

void read_in_widget_direction(QLineEdit* field) {
    follow_direction(field, [field] { set_widget_direction(field); });
    set_widget_direction(field);
}

void read_as_path(QLineEdit* field) {
    follow_direction(field, [field] { set_path_direction(field); });
    set_path_direction(field);
}

}  // namespace raravu_rarive
