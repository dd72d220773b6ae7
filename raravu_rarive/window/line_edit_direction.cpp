#include "raravu_rarive/window/line_edit_direction.h"

#include <QCoreApplication>
#include <QEvent>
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

// Sets the field's direction again as the window's changes; the field owns it.
class DirectionFollower : public QObject {
public:
    explicit DirectionFollower(QLineEdit* field) : QObject(field), _field(field) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _field && event->type() == QEvent::LayoutDirectionChange) set_direction(_field);
        return false;
    }

private:
    QLineEdit* _field;
};

}  // namespace

void read_in_widget_direction(QLineEdit* field) {
    field->installEventFilter(new DirectionFollower(field));
    set_direction(field);
}

}  // namespace raravu_rarive
