/*
 * Runs a callback on a widget's direction changes through an event filter that is the widget's own
 * child, so neither needs removing by hand.
 */
#include "raravu_rarive/window/direction_follower.h"

#include <QEvent>
#include <QWidget>

namespace raravu_rarive {

namespace {

// The widget owns it, so it goes with the widget.
class DirectionFollower : public QObject {
public:
    DirectionFollower(QWidget* widget, std::function<void()> apply)
        : QObject(widget), _widget(widget), _apply(std::move(apply)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _widget && event->type() == QEvent::LayoutDirectionChange) _apply();
        // The event is only observed; returning true would keep it from the widget itself.
        return false;
    }

private:
    QWidget* _widget;
    std::function<void()> _apply;
};

}  // namespace

void follow_direction(QWidget* widget, std::function<void()> apply) {
    widget->installEventFilter(new DirectionFollower(widget, std::move(apply)));
}

}  // namespace raravu_rarive
