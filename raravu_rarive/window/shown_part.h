#pragma once

#include <QRect>
#include <QRegion>
#include <QWidget>

#include <optional>

class QPainter;

namespace raravu_rarive {

// Whether `painter` paints `widget` onto the screen (into its window's backing store), and not
// into a picture that QWidget::render or QWidget::grab asked for.
bool paints_to_screen(const QWidget& widget, const QPainter& painter);

// Whether `region` holds every pixel of `area`.
bool covers(const QRegion& region, const QRect& area);

// A part of a painted widget that changes apart from the rest (a needle, a read-out, a lamp),
// with the state that the screen shows of it. A widget that repaints many times a second asks
// for the pixels where its parts changed alone, and paints the whole widget within them: most
// of it looks as before, and repainting it all would cost many times as much. A paint that
// covers a part's changed pixels puts its state on the screen; one that covers them in part (a
// window exposing a piece of the widget) asks for the rest, so that no part stays half in one
// state and half in another.
template <typename State>
class ShownPart {
public:
    // Where the screen and `now` differ: `area` of the two states, or `whole`, the part's
    // every pixel, while the screen shows nothing known of it.
    template <typename Area>
    QRect changed(const State& now, const QRect& whole, Area area) const {
        if (!shown_) return whole;
        return *shown_ == now ? QRect() : area(*shown_, now);
    }

    // After a paint of `region` onto the screen that showed `now` where the part `changed`.
    void painted(QWidget& widget, const QRegion& region, const State& now, const QRect& changed);

private:
    std::optional<State> shown_;
};

template <typename State>
void ShownPart<State>::painted(QWidget& widget, const QRegion& region, const State& now, const QRect& changed) {
    // What lies beyond the widget's edges is never painted.
    const QRect area = changed & widget.rect();
    if (area.isEmpty()) return;
    if (covers(region, area)) {
        shown_ = now;
    } else if (region.intersects(area)) {
        widget.update(area);
    }
}

}  // namespace raravu_rarive
