#pragma once

#include <QGraphicsDropShadowEffect>
#include <QPixmap>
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
// so a count-down that changes each second would cost a blur of its whole card each second;
// here the widget's content is painted directly, and only where it changed.
class SteadyDropShadow : public QGraphicsDropShadowEffect {
    Q_OBJECT

public:
    explicit SteadyDropShadow(QWidget* widget);

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void draw(QPainter* painter) override;

private:
    // Whether `painter` paints the window on the screen, moved to this widget alone.
    bool on_screen(QPainter* painter) const;
    QRect painted_rect(QPainter* painter) const;
    void make_picture(qreal ratio);
    QPixmap outline(qreal ratio) const;

    QWidget* widget_;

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
