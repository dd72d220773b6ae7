/*
 * Looks pictures up by variant and paints one only on a miss; a returned reference lasts until a
 * call with another size or ratio empties the map.
 */
#include "raravu_rarive/window/sized_artwork.h"

#include <QPainter>
#include <QWidget>

namespace raravu_rarive {

const QPixmap& SizedArtwork::of(const QWidget& widget, unsigned variant) {
    return of(widget.size(), widget.devicePixelRatioF(), variant);
}

const QPixmap& SizedArtwork::of(const QSize& size, qreal ratio, unsigned variant) {
    // The ratio is compared too: 200x100 at 1.0 and 100x50 at 2.0 both give 200x100 device pixels.
    if (size_ != size * ratio || ratio_ != ratio) {
        pixmaps_.clear();
        size_ = size * ratio;
        ratio_ = ratio;
    }
    QPixmap& pixmap = pixmaps_[variant];
    if (!pixmap.isNull()) return pixmap;
    pixmap = QPixmap(size_);
    // Set before the painter opens, so that paint_ draws in the units of `size`.
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setLayoutDirection(Qt::LeftToRight);
    paint_(painter, size, variant);
    return pixmap;
}

}  // namespace raravu_rarive
