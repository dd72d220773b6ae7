#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QWidget>

#include <functional>

namespace raravu_rarive::test_support {

// The widget resized to `size` and painted into a transparent image without its window
// background, so whatever the widget leaves unpainted stays transparent.
QImage render_at(QWidget& widget, QSize size);

// True when each of red, green, blue and alpha differs by at most `tolerance`.
bool colour_near(QColor actual, QColor expected, int tolerance = 3);

// The number of paint events the widget gets for what `action` does; the widget is shown
// (on the offscreen platform) and pending paints are flushed first.
int paints_during(QWidget& widget, const std::function<void()>& action);

// Sets the application's layout direction for one scope; widgets made meanwhile inherit it.
class ScopedLayoutDirection {
public:
    explicit ScopedLayoutDirection(Qt::LayoutDirection direction);
    ~ScopedLayoutDirection();
    ScopedLayoutDirection(const ScopedLayoutDirection&) = delete;
    ScopedLayoutDirection& operator=(const ScopedLayoutDirection&) = delete;

private:
    Qt::LayoutDirection previous_;
};

}  // namespace raravu_rarive::test_support
