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
    const QRectF lens = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
    // An unlit lamp keeps a trace of its colour so the operator still sees which lamp it is.
    const QColor core = _active ? _colour.lighter(135) : _colour.darker(330);
    const QColor rim = _active ? _colour : _colour.darker(520);
    QRadialGradient glow(lens.center() - QPointF(lens.width() * 0.18, lens.height() * 0.18), lens.width() * 0.7);
    glow.setColorAt(0.0, _active ? QColor(255, 255, 255, 235) : core.lighter(150));
    glow.setColorAt(0.35, core);
    glow.setColorAt(1.0, rim);
    painter.setPen(QPen(QColor(20, 16, 10, 200), 1.2));
    painter.setBrush(glow);
    painter.drawEllipse(lens);
}

}  // namespace raravu_rarive
