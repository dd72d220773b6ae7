#include "raravu_rarive/window/workflow_ui.h"

#include <QPainter>
#include <QRadialGradient>

namespace raravu_rarive {

ModeLED::ModeLED(const QString& colour, QWidget* parent) : QWidget(parent), _colour(colour) {
    setFixedSize(20, 20);
}

void ModeLED::set_active(bool active) {
    if (active == _active) return;
    _active = active;
    update();
}

void ModeLED::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (_active) {
        // The light fades out to nothing at the widget's edge.
        QRadialGradient glow(QPointF(10, 10), 10);
        QColor clear = _colour;
        clear.setAlpha(0);
        glow.setColorAt(0.0, _colour);
        glow.setColorAt(1.0, clear);
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(QRectF(0, 0, 20, 20));
    }
    // The highlight sits up and to the left of the middle, as on a glass lens.
    QRadialGradient lens(QPointF(8, 7), 10);
    lens.setColorAt(0.0, QColor(_active ? "#fff5e8" : "#58615c"));
    lens.setColorAt(0.36, _active ? _colour : _colour.darker(550));
    lens.setColorAt(1.0, _active ? _colour.darker(260) : QColor("#0a100d"));
    painter.setPen(QPen(QColor("#9ba39a"), 1));
    painter.setBrush(lens);
    painter.drawEllipse(QRectF(4, 4, 12, 12));
}

}  // namespace raravu_rarive
