#include "raravu_rarive/window/popup_direction.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace raravu_rarive {

namespace {

bool is_popup(const QWidget* widget) { return widget->windowType() == Qt::Popup; }

}  // namespace

PopupDirection::PopupDirection(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

PopupDirection::~PopupDirection() { qApp->removeEventFilter(this); }

void PopupDirection::follow(Qt::LayoutDirection direction) {
    _direction = direction;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (is_popup(widget)) widget->setLayoutDirection(direction);
    }
}

bool PopupDirection::eventFilter(QObject* watched, QEvent* event) {
    // Polished before it first shows, so that it lays out its rows in the direction it keeps.
    if (event->type() == QEvent::Polish && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (is_popup(widget)) widget->setLayoutDirection(_direction);
    }
    return false;
}

}  // namespace raravu_rarive
