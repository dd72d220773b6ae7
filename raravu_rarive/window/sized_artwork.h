#pragma once

#include <QPixmap>
#include <QSize>

#include <map>

class QPainter;
class QWidget;

namespace raravu_rarive {

// Pictures of the parts of a widget that depend on its size and on a few states at most (a
// meter's panels, faces, printed scales, captions and lamps; a progress strip's frame), drawn
// again only when the size or pixel ratio changes. Such widgets repaint many times a second,
// and these outlines and texts would otherwise cost most of each paint. `variant` tells the
// states apart (a lamp lit or dark).
class SizedArtwork {
public:
    using Painter = void (*)(QPainter& painter, const QSize& size, unsigned variant);
    explicit SizedArtwork(Painter paint) : paint_(paint) {}
    // At the widget's size and pixel ratio.
    const QPixmap& of(const QWidget& widget, unsigned variant = 0);
    // At `size` (device-independent) and `ratio`, for a part smaller than its widget.
    const QPixmap& of(const QSize& size, qreal ratio, unsigned variant = 0);

private:
    Painter paint_;
    QSize size_;  // in device pixels, of every picture kept
    qreal ratio_ = 0.0;
    std::map<unsigned, QPixmap> pixmaps_;
};

}  // namespace raravu_rarive
