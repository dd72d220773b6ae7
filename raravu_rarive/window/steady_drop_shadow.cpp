#include "raravu_rarive/window/steady_drop_shadow.h"

#include <QCache>
#include <QDataStream>
#include <QEvent>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace raravu_rarive {

namespace {

// The shadow depends on the widget's outline (the alpha of its content) and the effect's
// settings alone, so widgets of one outline share one picture: the dashboard's six prayer cards
// have two outlines between them, and each blur costs about as much as painting its card.
struct SharedPicture {
    QPixmap picture;
    QRectF area;  // in the widget's coordinates
    QRect clear;  // where the picture is wholly transparent, in the widget's coordinates
};

QCache<QByteArray, SharedPicture>& shared_pictures() {
    static QCache<QByteArray, SharedPicture> pictures(32);
    return pictures;
}

QByteArray outline_key(const QPixmap& content, qreal ratio, qreal blur, QPointF offset, const QColor& colour) {
    const QImage image = content.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    quint64 hash = 14695981039346656037ULL;  // FNV-1a over the alpha of every pixel
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) hash = (hash ^ quint64(qAlpha(line[x]))) * 1099511628211ULL;
    }
    QByteArray key;
    QDataStream(&key, QIODevice::WriteOnly) << hash << image.size() << ratio << blur << offset << colour;
    return key;
}

// The widget's rectangle, shrunk evenly until no pixel of the picture within it shows: beneath
// the widget's solid face the shadow was taken out, so a repaint inside it needs none of it.
QRect clear_within(const QImage& picture, const QRectF& area, const QSize& widget, qreal ratio) {
    const auto clear = [&](int inset) {
        const QRect inner = QRect(QPoint(), widget).adjusted(inset, inset, -inset, -inset);
        if (inner.isEmpty()) return true;
        const QRect pixels = QRectF(QPointF(inner.topLeft()) - area.topLeft(), QSizeF(inner.size())).toAlignedRect();
        const QRect scaled(QPoint(int(pixels.x() * ratio), int(pixels.y() * ratio)),
                           QSize(int(std::ceil(pixels.width() * ratio)), int(std::ceil(pixels.height() * ratio))));
        const QRect within = scaled.intersected(picture.rect());
        for (int y = within.top(); y <= within.bottom(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            for (int x = within.left(); x <= within.right(); ++x) {
                if (qAlpha(line[x]) != 0) return false;
            }
        }
        return true;
    };
    int low = 0, high = (std::min(widget.width(), widget.height()) + 1) / 2;  // clear(high) holds
    if (clear(0)) return QRect(QPoint(), widget);
    while (high - low > 1) {
        const int middle = (low + high) / 2;
        (clear(middle) ? high : low) = middle;
    }
    return QRect(QPoint(), widget).adjusted(high, high, -high, -high);
}

}  // namespace

// Lets the pointer through to what lies below, and paints no background of its own, whatever a
// style sheet gives the widgets about it.
class SteadyDropShadow::Beneath : public QWidget {
public:
    Beneath(SteadyDropShadow* shadow, QWidget* parent) : QWidget(parent), shadow_(shadow) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        const QPoint origin = shadow_->widget_->pos() - pos();
        // A repaint that lies wholly where the picture is clear (a count-down on its card)
        // leaves the picture out: drawn there it changes no pixel.
        if (shadow_->clear_.contains(event->rect().translated(-origin)) && !shadow_->stale(devicePixelRatioF())) return;
        QPainter painter(this);
        shadow_->paint_beneath(painter, origin);
    }

private:
    SteadyDropShadow* shadow_;
};

SteadyDropShadow::SteadyDropShadow(QWidget* widget) : QGraphicsDropShadowEffect(widget), widget_(widget) {
    setEnabled(false);
    widget->installEventFilter(this);
    const auto changed = [this] {
        follow();
        if (beneath_) beneath_->update();
    };
    connect(this, &QGraphicsDropShadowEffect::blurRadiusChanged, this, changed);
    connect(this, &QGraphicsDropShadowEffect::offsetChanged, this, changed);
    connect(this, &QGraphicsDropShadowEffect::colorChanged, this, changed);
    follow();
}

SteadyDropShadow::~SteadyDropShadow() { delete beneath_; }

bool SteadyDropShadow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    // A new style may give the widget another outline at the same size.
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
        picture_ = QPixmap();
        if (beneath_) beneath_->update();
        break;
    case QEvent::ParentChange:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
        follow();
        break;
    default: break;
    }
    return QGraphicsDropShadowEffect::eventFilter(watched, event);
}

void SteadyDropShadow::follow() {
    QWidget* parent = widget_->isWindow() ? nullptr : widget_->parentWidget();
    if (!parent) {
        delete beneath_;
        return;
    }
    if (!beneath_) {
        beneath_ = new Beneath(this, parent);
    } else if (beneath_->parentWidget() != parent) {
        beneath_->setParent(parent);
    }
    beneath_->setGeometry(boundingRectFor(QRectF(widget_->geometry())).toAlignedRect());
    beneath_->stackUnder(widget_);
    beneath_->setVisible(!widget_->isHidden());
}

bool SteadyDropShadow::stale(qreal ratio) const {
    return picture_.isNull() || picture_.devicePixelRatioF() != ratio || QSizeF(widget_->size()) != source_size_ ||
           blurRadius() != blur_ || offset() != offset_ || color() != colour_;
}

void SteadyDropShadow::paint_beneath(QPainter& painter, QPoint origin) {
    const qreal ratio = painter.device()->devicePixelRatioF();
    if (stale(ratio)) make_picture(ratio);
    if (!picture_.isNull()) painter.drawPixmap(area_.topLeft() + QPointF(origin), picture_);
}

// The widget's own painting without its children, which lie within its face and so add nothing
// to its outline: painted with them, the console's card drew every meter and label once more
// at the first paint.
QPixmap SteadyDropShadow::outline(qreal ratio) const {
    const QSize size = (source_size_ * ratio).toSize();
    if (size.isEmpty()) return {};
    QPixmap content(size);
    content.setDevicePixelRatio(ratio);
    content.fill(Qt::transparent);
    widget_->render(&content, QPoint(), QRegion(), QWidget::RenderFlags());
    return content;
}

namespace {

// `count` lines of an outline along one direction, from `from` on.
struct Cut {
    int from = 0;
    int count = 0;
};

// Where an outline whose lines `alike` are alike in alpha may be cut short: the lines left out
// leave a band of alike lines on either side of the cut wide enough for the blur to settle, so
// the shadow across the cut is the shadow along the band. Their count is even, so that Qt's
// blur, which halves the picture first, pairs the same pixels beyond the cut.
Cut band_cut(Cut alike, int settle) {
    const int from = alike.from + settle;
    const int count = (alike.from + alike.count - settle - from) / 2 * 2;
    return count > 0 ? Cut{from, count} : Cut{};
}

// The columns about the middle one whose alpha is that of the middle one, row by row.
Cut alike_columns(const QImage& image) {
    const int middle = image.width() / 2;
    int first = 0, last = image.width() - 1;
    for (int y = 0; y < image.height() && first <= last; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const int alpha = qAlpha(line[middle]);
        int x = middle;
        while (x > first && qAlpha(line[x - 1]) == alpha) --x;
        first = x;
        x = middle;
        while (x < last && qAlpha(line[x + 1]) == alpha) ++x;
        last = x;
    }
    return {first, last - first + 1};
}

bool rows_alike(const QImage& image, int a, int b) {
    const auto* first = reinterpret_cast<const QRgb*>(image.constScanLine(a));
    const auto* second = reinterpret_cast<const QRgb*>(image.constScanLine(b));
    for (int x = 0; x < image.width(); ++x) {
        if (qAlpha(first[x]) != qAlpha(second[x])) return false;
    }
    return true;
}

// The rows about the middle one whose alpha is that of the middle one.
Cut alike_rows(const QImage& image) {
    const int middle = image.height() / 2;
    int first = middle, last = middle;
    while (first > 0 && rows_alike(image, first - 1, middle)) --first;
    while (last + 1 < image.height() && rows_alike(image, last + 1, middle)) ++last;
    return {first, last - first + 1};
}

// The image with `across` columns and `down` rows left out.
QImage without(const QImage& image, Cut across, Cut down) {
    QImage cut(image.width() - across.count, image.height() - down.count, image.format());
    cut.setDevicePixelRatio(image.devicePixelRatio());
    const int left = across.from, right = image.width() - across.from - across.count;
    for (int y = 0; y < cut.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(image.constScanLine(y < down.from ? y : y + down.count));
        auto* to = reinterpret_cast<QRgb*>(cut.scanLine(y));
        std::copy_n(from, left, to);
        std::copy_n(from + left + across.count, right, to + left);
    }
    return cut;
}

// The image with its line `across.from` repeated `across.count` times more, and its row
// `down.from` likewise: the inverse of `without` where the left-out lines were alike.
QImage stretched(const QImage& image, Cut across, Cut down) {
    QImage full(image.width() + across.count, image.height() + down.count, image.format());
    full.setDevicePixelRatio(image.devicePixelRatio());
    const int left = across.from, right = image.width() - across.from;
    for (int y = 0; y < full.height(); ++y) {
        const int source = y < down.from ? y : std::max(down.from, y - down.count);
        const auto* from = reinterpret_cast<const QRgb*>(image.constScanLine(source));
        auto* to = reinterpret_cast<QRgb*>(full.scanLine(y));
        std::copy_n(from, left, to);
        std::fill_n(to + left, across.count, from[left]);
        std::copy_n(from + left, right, to + left + across.count);
    }
    return full;
}

}  // namespace

// Qt's own shadow: the outline under a drop shadow of these settings, rendered from a scene of its
// own, then the outline taken out again, so that what the widget paints later over the picture
// composes as it would over the shadow alone.
QImage whole_drop_shadow_picture(const QPixmap& content, qreal blur, QPointF offset, const QColor& colour,
                                 QRectF& area) {
    const qreal ratio = content.devicePixelRatio();
    QGraphicsScene scene;
    QGraphicsPixmapItem* item = scene.addPixmap(content);
    auto* shadow = new QGraphicsDropShadowEffect;
    shadow->setBlurRadius(blur);
    shadow->setOffset(offset);
    shadow->setColor(colour);
    item->setGraphicsEffect(shadow);
    area = shadow->boundingRectFor(item->boundingRect()).toAlignedRect();
    const auto blank = [&] {
        QImage image((area.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        return image;
    };
    QImage both = blank();
    QPainter painter(&both);
    scene.render(&painter, QRectF(QPointF(), area.size()), area);
    painter.end();
    QImage alone = blank();
    painter.begin(&alone);
    painter.drawPixmap(-area.topLeft(), content);
    painter.end();
    // Premultiplied, both = alone + shadow * (1 - alpha of alone): solved for the shadow. Where
    // the widget is clear that is the picture as it stands, and where it is solid no shadow shows;
    // only its soft edges need the division.
    const int width = both.width();
    for (int y = 0; y < both.height(); ++y) {
        auto* mixed = reinterpret_cast<QRgb*>(both.scanLine(y));
        const auto* own = reinterpret_cast<const QRgb*>(alone.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const int rest = 255 - qAlpha(own[x]);
            if (rest == 255) continue;
            if (rest == 0) {
                mixed[x] = 0;
                continue;
            }
            const auto part = [&](int total, int mine, int limit) {
                return std::clamp((total - mine) * 255 / rest, 0, limit);
            };
            const int alpha = part(qAlpha(mixed[x]), qAlpha(own[x]), 255);
            mixed[x] = qRgba(part(qRed(mixed[x]), qRed(own[x]), alpha), part(qGreen(mixed[x]), qGreen(own[x]), alpha),
                             part(qBlue(mixed[x]), qBlue(own[x]), alpha), alpha);
        }
    }
    return both;
}

// A card's outline is, away from its corners, the same all along each edge, and so is its
// shadow: the blur of a whole card costs about as much as painting it. The outline is blurred
// with its long middle left out, and the picture stretched back over it; an outline without
// such a middle is blurred whole.
QImage drop_shadow_picture(const QPixmap& content, qreal blur, QPointF offset, const QColor& colour, QRectF& area) {
    // On a screen of more than one pixel to the point the pixels that Qt's blur pairs as it halves
    // the picture are not those of the whole outline: that outline is blurred whole.
    if (content.devicePixelRatio() != 1.0) return whole_drop_shadow_picture(content, blur, offset, colour, area);
    const QImage image = content.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Past about four blur radii an edge no longer reaches a pixel by a rounding step.
    const int settle = int(std::ceil(4 * blur));
    const Cut across = band_cut(alike_columns(image), settle);
    const Cut down = band_cut(alike_rows(image), settle);
    if (across.count == 0 && down.count == 0) return whole_drop_shadow_picture(content, blur, offset, colour, area);
    QRectF short_area;
    const QImage short_picture =
        whole_drop_shadow_picture(QPixmap::fromImage(without(image, across, down)), blur, offset, colour, short_area);
    // The picture starts where the area does, before the outline's own origin.
    const QPoint origin = -short_area.topLeft().toPoint();
    area = short_area.adjusted(0, 0, across.count, down.count);
    return stretched(short_picture, {origin.x() + across.from, across.count}, {origin.y() + down.from, down.count});
}

// The shadow's picture, made for the widget's outline, or shared with a widget of the same one.
void SteadyDropShadow::make_picture(qreal ratio) {
    source_size_ = widget_->size();
    blur_ = blurRadius();
    offset_ = offset();
    colour_ = color();
    picture_ = QPixmap();
    clear_ = QRect();
    const QPixmap content = outline(ratio);
    if (content.isNull()) return;
    const QByteArray key = outline_key(content, ratio, blur_, offset_, colour_);
    if (const SharedPicture* shared = shared_pictures().object(key)) {
        picture_ = shared->picture;
        area_ = shared->area;
        clear_ = shared->clear;
        return;
    }
    const QImage picture = drop_shadow_picture(content, blur_, offset_, colour_, area_);
    clear_ = clear_within(picture, area_, source_size_.toSize(), ratio);
    picture_ = QPixmap::fromImage(picture);
    shared_pictures().insert(key, new SharedPicture{picture_, area_, clear_});
}

}  // namespace raravu_rarive
