#include "raravu_rarive/window/shown_part.h"

#include <QBackingStore>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>

namespace raravu_rarive {

bool paints_to_screen(const QWidget& widget, const QPainter& painter) {
    QBackingStore* store = widget.backingStore();
    return store && painter.paintEngine() && painter.paintEngine()->paintDevice() == store->paintDevice();
}

// Most regions painted hold the area within one of their rectangles, which needs no region made.
bool covers(const QRegion& region, const QRect& area) {
    for (const QRect& part : region)
        if (part.contains(area)) return true;
    return (QRegion(area) - region).isEmpty();
}

}  // namespace raravu_rarive
