#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QWidget>

class QAbstractSpinBox;
class QScrollBar;

#include <functional>

namespace raravu_rarive::test_support {

// The widget resized to `size` and painted into a transparent image without its window
// background, so whatever the widget leaves unpainted stays transparent.
QImage render_at(QWidget& widget, QSize size);

// The strongest WCAG contrast ratio between a pixel of `area` and the area's commonest colour,
// its background: what the glyph drawn there stands out by.
double strongest_contrast(const QImage& image, const QRect& area);

// True when each of red, green, blue and alpha differs by at most `tolerance`.
bool colour_near(QColor actual, QColor expected, int tolerance = 3);

// The largest difference of a colour channel (alpha among them) between two pictures of the
// same size; 255 for pictures of different sizes.
int largest_channel_difference(const QImage& a, const QImage& b);

// The number of paint events the widget gets for what `action` does; the widget is shown
// (on the offscreen platform) and pending paints are flushed first.
int paints_during(QWidget& widget, const std::function<void()>& action);

// The widget's pixels as its window shows them now: what its paints so far have left on the
// screen (the window's backing store), not a paint of it afresh.
QImage on_screen(const QWidget& widget);

// The step and drop-down areas of a spin box, time or date edit that show no arrow, as the
// widget shows in its window now: its up and down buttons, or the drop-down of a date edit with a
// calendar pop-up. An area counts as showing its arrow when its middle holds a few pixels that
// stand out from the commonest colour there, the button's own face. Empty when all are drawn.
QStringList areas_without_arrow(QAbstractSpinBox& box);
// The same for a scroll bar's two step buttons, and "handle" when the handle cannot be told
// from the track it runs in.
QStringList areas_without_arrow(QScrollBar& bar);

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
