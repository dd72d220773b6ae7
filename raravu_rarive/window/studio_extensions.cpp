#include "raravu_rarive/window/studio_extensions.h"

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>

namespace raravu_rarive {

namespace {

const QString BRAND_WORD = QStringLiteral("DAZARO");
constexpr double HORIZONTAL_MARGIN = 12.0;
constexpr double VERTICAL_MARGIN = 10.0;
constexpr double BASELINE_LIFT = 3.0;
constexpr double EXTRUSION_STEP = 0.65;

}  // namespace

MetallicBrand::MetallicBrand(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setMinimumHeight(34);
}

void MetallicBrand::paintEvent(QPaintEvent*) {
    const double width = this->width();
    const double height = this->height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);

    QFont font(QStringLiteral("Arial"));
    font.setPointSize(24);
    font.setWeight(QFont::Black);
    QPainterPath path;
    path.addText(0, 0, font, BRAND_WORD);
    const QRectF box = path.boundingRect();
    if (box.width() <= 0 || box.height() <= 0) return;

    const double scale = std::min((width - HORIZONTAL_MARGIN) / box.width(),
                                  (height - VERTICAL_MARGIN) / box.height());
    // Below the margins there is no room for the word; draw nothing rather than a mirror image.
    if (scale <= 0) return;
    painter.translate((width - box.width() * scale) / 2.0,
                      (height + box.height() * scale) / 2.0 - BASELINE_LIFT);
    painter.scale(scale, scale);

    // The bronze extrusion steps down and to the right; the deepest layer goes first.
    for (int depth = 5; depth >= 1; --depth) {
        painter.save();
        painter.translate(depth * EXTRUSION_STEP, depth * EXTRUSION_STEP);
        painter.fillPath(path, QColor(QStringLiteral("#594015")));
        painter.restore();
    }

    QLinearGradient face(0, box.top(), 0, box.bottom());
    face.setColorAt(0.0, QColor(QStringLiteral("#fff6ce")));
    face.setColorAt(0.24, QColor(QStringLiteral("#f6d77b")));
    face.setColorAt(0.46, QColor(QStringLiteral("#96702a")));
    face.setColorAt(0.5, QColor(QStringLiteral("#fffbe2")));
    face.setColorAt(0.7, QColor(QStringLiteral("#d8a946")));
    face.setColorAt(1.0, QColor(QStringLiteral("#7b541b")));
    painter.setPen(QPen(QColor(QStringLiteral("#f8e6a4")), 0.45));
    painter.setBrush(face);
    painter.drawPath(path);
}

}  // namespace raravu_rarive
