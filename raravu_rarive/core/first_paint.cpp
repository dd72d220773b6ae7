/*
 * A one-shot event filter, owned by the widget it watches, defers a callback past the first paint.
 */
#include "raravu_rarive/core/first_paint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace raravu_rarive {

namespace {

class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget* widget, std::function<void()> action) : QObject(widget), action_(std::move(action)) {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched == parent()) {
            // Unhooked first, so a second paint cannot queue the action again.
            watched->removeEventFilter(this);
            // The filter runs before the widget paints, so the action has to wait.
            QTimer::singleShot(0, this, [this] {
                action_();
                deleteLater();
            });
        }
        // False lets the widget still receive the event.
        return false;
    }

private:
    std::function<void()> action_;
};

}  // namespace

void after_first_paint(QWidget* widget, std::function<void()> action) {
    new FirstPaintWatch(widget, std::move(action));
}

}  // namespace raravu_rarive
