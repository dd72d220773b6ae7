#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace raravu_rarive {

// Watches the application while a window's start goes on over several passes of the event
// loop: the operator's first input to the window (a press, a key, the wheel) runs `complete`
// before the input reaches its widget, so that no handler meets a window that is half wired.
// Goes with the window; `stop` ends the watch.
class InputBeforeStart : public QObject {
public:
    InputBeforeStart(QWidget* window, std::function<void()> complete);
    void stop();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    std::function<void()> complete_;
};

}  // namespace raravu_rarive
