#include "raravu_rarive/window/painted_backdrop.h"

#include "raravu_rarive/window/steady_drop_shadow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QPainter>
#include <QRegion>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <vector>

namespace raravu_rarive {

PaintedBackdrop::PaintedBackdrop(QWidget* widget) : QObject(widget), widget_(widget), settling_(new QTimer(this)) {
    settling_->setSingleShot(true);
    settling_->setInterval(SETTLE_MS);
    connect(settling_, &QTimer::timeout, this, [this] {
        if (picture_.isNull()) wait_for_picture();
    });
}

namespace {

QPixmap clear_picture(const QSize& size, qreal ratio) {
    QPixmap picture(size * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    return picture;
}

// Pictures are drawn once the paint that asked for them is over (the window cannot be rendered
// from within its own paint), one per pass of the event loop: each renders its parents, and
// drawn together, after the window's first paint or a change that dropped them all, they held
// input and paints back for tens of milliseconds. A zero timer would come round again ahead of
// what waits meanwhile.
std::deque<QPointer<PaintedBackdrop>>& waiting_backdrops() {
    static std::deque<QPointer<PaintedBackdrop>> waiting;
    return waiting;
}

QTimer* drawing_timer = nullptr;  // the application's, made at the first wait

// A picture with no pixel that lets anything through (the window's background lies beneath
// everything) is copied onto the screen rather than blended: the same pixels, at a fraction of
// the work. One that does is kept as it is.
QPixmap without_alpha_where_opaque(const QPixmap& picture) {
    QImage image = picture.toImage();
    if (image.format() != QImage::Format_ARGB32_Premultiplied) return picture;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 255) return picture;
        }
    }
    image.reinterpretAsFormat(QImage::Format_RGB32);
    return QPixmap::fromImage(std::move(image));
}

// QWidget::render first sends every widget of the window the move and resize events it still
// has pending, those of the pages never shown too: each such page was laid out there and then,
// all of them together within the first picture (tens of milliseconds). A hidden widget's are
// set aside while the parents render and given back after, as it is to have them when it shows.
class HiddenPendingEvents {
public:
    explicit HiddenPendingEvents(QWidget* window) {
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (widget->isVisible()) continue;
            const Pending pending{widget, widget->testAttribute(Qt::WA_PendingMoveEvent),
                                  widget->testAttribute(Qt::WA_PendingResizeEvent)};
            if (!pending.move && !pending.resize) continue;
            widget->setAttribute(Qt::WA_PendingMoveEvent, false);
            widget->setAttribute(Qt::WA_PendingResizeEvent, false);
            set_aside_.push_back(pending);
        }
    }
    ~HiddenPendingEvents() {
        for (const Pending& pending : set_aside_) {
            if (!pending.widget) continue;
            pending.widget->setAttribute(Qt::WA_PendingMoveEvent, pending.move);
            pending.widget->setAttribute(Qt::WA_PendingResizeEvent, pending.resize);
        }
    }
    HiddenPendingEvents(const HiddenPendingEvents&) = delete;
    HiddenPendingEvents& operator=(const HiddenPendingEvents&) = delete;

private:
    struct Pending {
        QPointer<QWidget> widget;
        bool move;
        bool resize;
    };
    std::vector<Pending> set_aside_;
};

}  // namespace

void PaintedBackdrop::paint(QPainter& painter) {
    if (!picture_.isNull()) {
        painter.drawPixmap(0, 0, picture_);
        return;
    }
    if (!settling_->isActive()) wait_for_picture();
}

void PaintedBackdrop::wait_for_picture() {
    if (queued_) return;
    queued_ = true;
    waiting_backdrops().emplace_back(this);
    if (!drawing_timer) {
        drawing_timer = new QTimer(QCoreApplication::instance());
        drawing_timer->setTimerType(Qt::PreciseTimer);
        drawing_timer->setInterval(1);
        connect(drawing_timer, &QTimer::timeout, drawing_timer, &PaintedBackdrop::draw_next_waiting);
    }
    if (!drawing_timer->isActive()) drawing_timer->start();
}

void PaintedBackdrop::draw_next_waiting() {
    auto& waiting = waiting_backdrops();
    while (!waiting.empty()) {
        const QPointer<PaintedBackdrop> next = waiting.front();
        waiting.pop_front();
        if (!next) continue;
        next->queued_ = false;
        if (next->settling_->isActive()) continue;  // its settling asks again
        next->draw_picture();
        break;
    }
    if (waiting.empty()) drawing_timer->stop();
}

// Each parent paints its own part, from the window down, without its children; a parent with a
// steady shadow has it drawn first, as its sibling beneath draws it on the screen.
void PaintedBackdrop::draw_picture() {
    if (!widget_->isVisible() || widget_->size().isEmpty()) return;
    QList<QWidget*> parents;
    for (QWidget* parent = widget_->parentWidget(); parent; parent = parent->isWindow() ? nullptr : parent->parentWidget())
        parents.prepend(parent);
    const qreal ratio = widget_->devicePixelRatioF();
    QPixmap picture = clear_picture(widget_->size(), ratio);
    QPainter painter(&picture);
    const HiddenPendingEvents set_aside(widget_->window());
    for (QWidget* parent : std::as_const(parents)) {
        const QPoint at = widget_->mapTo(parent, QPoint());
        const QWidget::RenderFlags flags = parent->isWindow() ? QWidget::DrawWindowBackground : QWidget::RenderFlags();
        // A steady shadow is drawn beneath its widget, by a sibling that no parent renders.
        if (auto* shadow = parent->findChild<SteadyDropShadow*>(QString(), Qt::FindDirectChildrenOnly))
            shadow->paint_beneath(painter, -at);
        parent->render(&painter, QPoint(), QRegion(QRect(at, widget_->size())), flags);
    }
    // Qt leaves the background of a style sheet out for a widget that counts as opaque: it is
    // part of the picture, drawn once rather than at every paint (a rounded border is stroked
    // anew each time), as it changes only with what drops the picture.
    if (widget_->testAttribute(Qt::WA_StyledBackground)) {
        QStyleOption option;
        option.initFrom(widget_);
        widget_->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, widget_);
    }
    painter.end();
    picture_ = without_alpha_where_opaque(picture);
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

void PaintedBackdrop::forget(bool moved) {
    // A move or resize that drops the picture, or comes while an earlier one settles, puts the
    // next picture off: the one drawn is that of the place and size the widget settles at.
    if (moved && (!picture_.isNull() || settling_->isActive())) settling_->start();
    if (picture_.isNull()) return;
    picture_ = QPixmap();
    widget_->setAttribute(Qt::WA_OpaquePaintEvent, false);
    widget_->update();
}

bool PaintedBackdrop::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        forget(true);
        break;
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
        forget(false);
        break;
    // The widget's own style sheet may draw its background otherwise while it has the focus.
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        if (watched == widget_) forget(false);
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace raravu_rarive
