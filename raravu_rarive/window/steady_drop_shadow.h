#pragma once

#include <QGraphicsDropShadowEffect>
#include <QPixmap>
#include <QPointer>
#include <QRectF>

class QWidget;

namespace raravu_rarive {

// The drop shadow of `content` (an outline and what shows through it) alone, as Qt's own effect
// of these settings draws it around the outline, with the outline taken out; `area` is set to
// where the picture goes, in the outline's coordinates. The whole picture is made from the whole
// outline; the other from a shorter one where that makes the same picture.
QImage whole_drop_shadow_picture(const QPixmap& content, qreal blur, QPointF offset, const QColor& colour,
                                 QRectF& area);
QImage drop_shadow_picture(const QPixmap& content, qreal blur, QPointF offset, const QColor& colour, QRectF& area);

// A drop shadow that keeps its blurred picture for as long as the widget keeps its size and
// style. Qt's own effect renders and blurs the whole widget again for every repaint inside it,
// so a count-down that changes each second would cost a blur of its whole card each second.
// Made for a widget, it is that widget's shadow; it is an effect in its settings alone and is
// not the widget's graphics effect (installed as one, it draws nothing as such): Qt paints every
// repaint inside a widget that has a graphics effect from the window down, and the dashboard's
// master meter repaints on its card many times a second. The picture is shown by a widget of
// its own beneath the widget instead, among the widget's siblings, and the widget and its
// children paint as any.
class SteadyDropShadow : public QGraphicsDropShadowEffect {
    Q_OBJECT

public:
    explicit SteadyDropShadow(QWidget* widget);
    ~SteadyDropShadow() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    // The shadow as it shows beneath the widget, the widget's origin at `origin` of the painter's
    // device, within the painter's clip.
    void paint_beneath(QPainter& painter, QPoint origin);

private:
    class Beneath;

    // Shows the picture's widget where the shadow falls, or hides it with the widget.
    void follow();
    // Whether the picture was made for other settings, another size or `ratio` pixels a point.
    bool stale(qreal ratio) const;
    void make_picture(qreal ratio);
    QPixmap outline(qreal ratio) const;

    QWidget* widget_;
    QPointer<QWidget> beneath_;  // a sibling of the widget, right beneath it

    QPixmap picture_;  // the shadow alone, over the effect's whole bounds
    QRectF area_;      // where the picture goes, in the widget's coordinates
    QRect clear_;      // where it is wholly transparent, in the widget's coordinates
    // What the picture was made for.
    QSizeF source_size_;
    qreal blur_ = 0.0;
    QPointF offset_;
    QColor colour_;
};

}  // namespace raravu_rarive
