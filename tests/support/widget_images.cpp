#include "support/widget_images.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTest>

#include <cstdlib>

namespace raravu_rarive::test_support {

QImage render_at(QWidget& widget, QSize size) {
    widget.resize(size);
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

bool colour_near(QColor actual, QColor expected, int tolerance) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance &&
           std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

namespace {

class PaintCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

}  // namespace

int paints_during(QWidget& widget, const std::function<void()>& action) {
    widget.show();
    if (!QTest::qWaitForWindowExposed(&widget)) return -1;
    QCoreApplication::processEvents();
    PaintCounter counter;
    widget.installEventFilter(&counter);
    action();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    widget.removeEventFilter(&counter);
    return counter.count;
}

ScopedLayoutDirection::ScopedLayoutDirection(Qt::LayoutDirection direction)
    : previous_(QGuiApplication::layoutDirection()) {
    QGuiApplication::setLayoutDirection(direction);
}

ScopedLayoutDirection::~ScopedLayoutDirection() { QGuiApplication::setLayoutDirection(previous_); }

}  // namespace raravu_rarive::test_support
