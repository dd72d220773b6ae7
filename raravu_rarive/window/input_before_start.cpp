/*
 * Filters the application's events until the first operator input to one window, then withdraws
 * and runs its callback before that input is delivered.
 */
#include "raravu_rarive/window/input_before_start.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace raravu_rarive {

namespace {

bool operator_input(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    // Qt sends this before it matches a shortcut, so a shortcut key counts as input before its
    // action fires.
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

}  // namespace

InputBeforeStart::InputBeforeStart(QWidget* window, std::function<void()> complete)
    : QObject(window), window_(window), complete_(std::move(complete)) {
    QCoreApplication::instance()->installEventFilter(this);
}

void InputBeforeStart::stop() {
    QCoreApplication::instance()->removeEventFilter(this);
}

bool InputBeforeStart::eventFilter(QObject* watched, QEvent* event) {
    // window() lets in the window and its child widgets, but not a dialog, which is a window of
    // its own.
    if (operator_input(event->type()) && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == window_) {
        // Removed first, so that input handled by an event loop inside complete_ cannot run it a
        // second time.
        stop();
        complete_();
    }
    return false;
}

}  // namespace raravu_rarive
