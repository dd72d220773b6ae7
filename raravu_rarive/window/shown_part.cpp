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

bool covers(const QRegion& region, const QRect& area) { return (QRegion(area) - region).isEmpty(); }

}  // namespace raravu_rarive
