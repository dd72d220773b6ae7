#pragma once

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>

class QPainter;
class QTimer;
class QWidget;

namespace raravu_rarive {

// What lies beneath a widget that repaints many times a second (a meter, the progress strip):
// its parents' panels, gradients, borders and shadows, up to the window's background, and the
// widget's own style sheet background, drawn once into a picture that the widget paints first.
// With the picture the widget counts as opaque, and its repaints leave everything beneath it
// alone; without one it paints over its parents as any widget does, and the picture is drawn
// after that paint. The picture is dropped whenever what lies beneath may look otherwise: the
// widget or a parent moved, was resized, restyled or enabled, changed a property that the style
// sheet reads, the pointer entered or left it, or the widget took or lost the focus. Dropped
// by a move or a resize, it is drawn again once the widget has held its place and size for
// SETTLE_MS: a window dragged to a new size passes through many, each of which would cost a
// rendering of every parent.
class PaintedBackdrop : public QObject {
    Q_OBJECT

public:
    static constexpr int SETTLE_MS = 150;

    explicit PaintedBackdrop(QWidget* widget);

    // Paints the picture, where there is one. The widget paints itself over it.
    void paint(QPainter& painter);
    // The picture; none while it is still to be drawn.
    const QPixmap& picture() const { return picture_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void forget(bool moved);
    void draw_picture();
    void watch_parents();
    void wait_for_picture();
    static void draw_next_waiting();

    QWidget* widget_;
    QPixmap picture_;
    QList<QPointer<QWidget>> watched_;  // the widget and its parents up to the window
    QTimer* settling_;  // runs from a move or resize that dropped the picture until it has settled
    bool queued_ = false;
};

}  // namespace raravu_rarive
