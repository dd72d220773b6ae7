#include "raravu_rarive/window/painted_backdrop.h"

#include <QEvent>
#include <QPainter>
#include <QRegion>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QWidget>

namespace raravu_rarive {

PaintedBackdrop::PaintedBackdrop(QWidget* widget) : QObject(widget), widget_(widget) {}

namespace {

QPixmap clear_picture(const QSize& size, qreal ratio) {
    QPixmap picture(size * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    return picture;
}

}  // namespace

void PaintedBackdrop::paint(QPainter& painter) {
    if (!picture_.isNull()) {
        painter.drawPixmap(0, 0, picture_);
        // Qt leaves the background of a style sheet out for a widget that counts as opaque.
        if (widget_->testAttribute(Qt::WA_StyledBackground)) {
            QStyleOption option;
            option.initFrom(widget_);
            widget_->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, widget_);
        }
        return;
    }
    // Drawn once this paint is over: the window cannot be rendered from within its own paint.
    if (queued_) return;
    queued_ = true;
    QTimer::singleShot(0, this, [this] {
        queued_ = false;
        draw_picture();
    });
}

// Each parent paints its own part, from the window down, without its children; a parent with a
// drop shadow is drawn through its effect, shadow first, as on the screen. All through one
// painter: rendered into the picture as a device, an effect's parent paints its face with a
// painter of its own, which the picture already being painted refuses, and the face is missing.
void PaintedBackdrop::draw_picture() {
    if (!widget_->isVisible() || widget_->size().isEmpty()) return;
    QList<QWidget*> parents;
    for (QWidget* parent = widget_->parentWidget(); parent; parent = parent->isWindow() ? nullptr : parent->parentWidget())
        parents.prepend(parent);
    const qreal ratio = widget_->devicePixelRatioF();
    QPixmap picture = clear_picture(widget_->size(), ratio);
    QPainter painter(&picture);
    for (QWidget* parent : std::as_const(parents)) {
        const QPoint at = widget_->mapTo(parent, QPoint());
        const QWidget::RenderFlags flags = parent->isWindow() ? QWidget::DrawWindowBackground : QWidget::RenderFlags();
        if (!parent->graphicsEffect()) {
            parent->render(&painter, QPoint(), QRegion(QRect(at, widget_->size())), flags);
            continue;
        }
        // Rendered in part, a parent with an effect moves what it draws by the part's offset once
        // more and clips it where the part lies in the parent: it is rendered whole.
        QPixmap whole = clear_picture(parent->size(), ratio);
        QPainter whole_painter(&whole);
        parent->render(&whole_painter, QPoint(), QRegion(), flags);
        whole_painter.end();
        painter.drawPixmap(QRectF(QPointF(), widget_->size()), whole,
                           QRectF(QPointF(at) * ratio, QSizeF(widget_->size()) * ratio));
    }
    painter.end();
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
        forget();
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace raravu_rarive
