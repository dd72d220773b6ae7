#include "raravu_rarive/window/painted_backdrop.h"

#include <QEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <QWidget>

namespace raravu_rarive {

PaintedBackdrop::PaintedBackdrop(QWidget* widget) : QObject(widget), widget_(widget) {}

namespace {

// A parent's graphics effect (a drop shadow) draws what it is cast from in a pass of its own,
// which the window rendered beneath the widget leaves out (a translucent card's face was missing
// from the picture): beneath such a parent the widget paints as any widget does.
bool under_an_effect(const QWidget* widget) {
    for (const QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (parent->graphicsEffect()) return true;
        if (parent->isWindow()) break;
    }
    return false;
}

}  // namespace

void PaintedBackdrop::paint(QPainter& painter) {
    if (!picture_.isNull()) {
        painter.drawPixmap(0, 0, picture_);
        return;
    }
    // Drawn once this paint is over: the window cannot be rendered from within its own paint.
    if (drawing_ || queued_ || under_an_effect(widget_)) return;
    queued_ = true;
    QTimer::singleShot(0, this, [this] {
        queued_ = false;
        draw_picture();
    });
}

void PaintedBackdrop::draw_picture() {
    if (!widget_->isVisible() || widget_->size().isEmpty() || under_an_effect(widget_)) return;
    QWidget* window = widget_->window();
    const qreal ratio = widget_->devicePixelRatioF();
    QPixmap picture(widget_->size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    drawing_ = true;
    window->render(&picture, QPoint(), QRegion(QRect(widget_->mapTo(window, QPoint()), widget_->size())),
                   QWidget::DrawWindowBackground | QWidget::DrawChildren);
    drawing_ = false;
    picture_ = picture;
    watch_parents();
    widget_->setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void PaintedBackdrop::watch_parents() {
    for (const QPointer<QWidget>& watched : std::as_const(watched_)) {
        if (watched) watched->removeEventFilter(this);
    }
    watched_.clear();
    for (QWidget* widget = widget_; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget()) {
        widget->installEventFilter(this);
        watched_.append(widget);
    }
}

void PaintedBackdrop::forget() {
    if (picture_.isNull()) return;
    picture_ = QPixmap();
    widget_->setAttribute(Qt::WA_OpaquePaintEvent, false);
    widget_->update();
}

bool PaintedBackdrop::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ParentChange:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::DynamicPropertyChange:
    case QEvent::EnabledChange:
    case QEvent::ActivationChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::Enter:
    case QEvent::Leave:
        if (!drawing_) forget();
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace raravu_rarive
