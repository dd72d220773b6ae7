/*
 * Paints widgets into images and measures what shows there: contrast, colour differences, missing
 * arrows and the number of paints. The arrow checks take one picture of the widget, ask its style
 * where each button lies, and look for a mark in the middle of that area. Those rectangles are in
 * the widget's own coordinates, so each picture must start at the widget's top left corner.
 */
#include "support/widget_images.h"

#include "raravu_rarive/settings/styles.h"

#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QHash>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionSlider>
#include <QStyleOptionSpinBox>
#include <QEvent>
#include <QGuiApplication>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace raravu_rarive::test_support {

QImage render_at(QWidget& widget, QSize size) {
    widget.resize(size);
    // The size is read back from the widget, whose minimum or maximum may have changed the one
    // asked for.
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, which the default flags would paint.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Counts the colours of the area, takes the commonest as the background, then compares every other
// colour with it. The area must lie inside the image. An empty area gives 1.0, the ratio of a
// colour with itself.
double strongest_contrast(const QImage& image, const QRect& area) {
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y)];
    }
    QRgb background = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // A colour not in the table counts as 0, so the starting value loses to the first colour
        // met.
        if (it.value() > counts.value(background)) background = it.key();
    }
    // The name holds red, green and blue only, so a pixel's alpha plays no part in the contrast.
    const auto luminance = [](QRgb pixel) { return _colour_luminance(QColor(pixel).name()); };
    const double base = luminance(background);
    double strongest = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double other = luminance(it.key());
        // The lighter colour goes on top, so the ratio is at least 1: white on black gives 1.05 /
        // 0.05 = 21.
        strongest = std::max(strongest, (std::max(base, other) + 0.05) / (std::min(base, other) + 0.05));
    }
    return strongest;
}

// With a tolerance of 3, a red of 200 matches 203 but not 204.
bool colour_near(QColor actual, QColor expected, int tolerance) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance &&
           std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

int largest_channel_difference(const QImage& a, const QImage& b) {
    // Both pictures are brought to one format first, so that only their colours are compared and
    // not how they are stored.
    const QImage first = a.convertToFormat(QImage::Format_ARGB32);
    const QImage second = b.convertToFormat(QImage::Format_ARGB32);
    if (first.size() != second.size()) return 255;
    int largest = 0;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            const QRgb p = first.pixel(x, y);
            const QRgb q = second.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

namespace {

// Counts the paint events of the one widget it is installed on; those of child widgets go to the
// children and are not counted. Returning false lets the event go on, so the widget still paints.
class PaintCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

// The largest difference of one colour channel.
int channel_distance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// Whether the middle half of `area` holds a mark: enough pixels unlike the commonest colour
// there. Borders and rounded corners of a blank button lie outside the middle.
bool shows_mark(const QImage& image, const QRect& area) {
    // A quarter is cut from each side: an area of 16 by 12 leaves 8 by 6. The clip to the image
    // keeps the pixel reads below in range.
    const QRect middle = area.adjusted(area.width() / 4, area.height() / 4, -area.width() / 4, -area.height() / 4)
                             .intersected(image.rect());
    if (middle.isEmpty()) return false;
    QHash<QRgb, int> counts;
    for (int y = middle.top(); y <= middle.bottom(); ++y) {
        for (int x = middle.left(); x <= middle.right(); ++x) ++counts[image.pixel(x, y)];
    }
    QRgb face = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) most = it.value(), face = it.key();
    }
    int marked = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // Faint shades of the face, such as a gradient or soft edges, stay within 40 and are not
        // taken for a mark.
        if (channel_distance(it.key(), face) > 40) marked += it.value();
    }
    return marked >= 3;
}

// Whether no ancestor cuts the widget off, as a scroll area's viewport does with what lies
// beyond it.
bool fully_in_view(const QWidget& widget) {
    // The visible part is carried up parent by parent, moved into each parent's coordinates and
    // clipped there. A widget 20 high placed at 90 in a viewport 100 high keeps 10 rows, so the
    // sizes differ and it is not fully in view.
    QRect shown = widget.rect();
    const QWidget* child = &widget;
    for (const QWidget* parent = widget.parentWidget(); parent; child = parent, parent = parent->parentWidget()) {
        shown = shown.translated(child->pos()).intersected(parent->rect());
    }
    return shown.size() == widget.size();
}

// The widget as it shows in its window, over whatever its parents paint behind it; a widget
// partly out of view is painted alone.
QImage painted(QWidget& widget) {
    QWidget* window = widget.window();
    // Grabbing the window's part includes the parents' painting behind the widget; both ways give
    // a picture that starts at the widget's corner.
    const QPixmap image = fully_in_view(widget) ? window->grab(QRect(widget.mapTo(window, QPoint(0, 0)), widget.size()))
                                                : widget.grab();
    return image.toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// The box's own set-up of a style option is protected, so the fields that shape the button areas
// are copied here by hand.
QStringList areas_without_arrow(QAbstractSpinBox& box) {
    const QImage image = painted(box);
    QStringList blank;
    auto* dated = qobject_cast<QDateTimeEdit*>(&box);
    if (dated && dated->calendarPopup()) {
        // Such an edit paints itself as an editable combo box.
        QStyleOptionComboBox option;
        option.initFrom(&box);
        option.editable = true;
        option.frame = box.hasFrame();
        option.subControls = QStyle::SC_All;
        const QRect arrow = box.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, &box);
        if (!shows_mark(image, arrow)) blank << QStringLiteral("drop-down");
        return blank;
    }
    // Without buttons there is no arrow to miss, so the list stays empty.
    if (box.buttonSymbols() == QAbstractSpinBox::NoButtons) return blank;
    QStyleOptionSpinBox option;
    option.initFrom(&box);
    option.buttonSymbols = box.buttonSymbols();
    option.frame = box.hasFrame();
    option.subControls = QStyle::SC_All;
    for (const auto& [control, name] : {std::pair{QStyle::SC_SpinBoxUp, "up"}, {QStyle::SC_SpinBoxDown, "down"}}) {
        const QRect button = box.style()->subControlRect(QStyle::CC_SpinBox, &option, control, &box);
        if (!shows_mark(image, button)) blank << QString::fromLatin1(name);
    }
    return blank;
}

// Fills the option from the bar's present range and position, since the style works out the handle
// and the track from them. The two step buttons are checked for a mark, the handle by its colour
// against the track.
QStringList areas_without_arrow(QScrollBar& bar) {
    const QImage image = painted(bar);
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar.orientation();
    // Styles read the direction from this flag as well as from the orientation field.
    if (bar.orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    option.upsideDown = bar.invertedAppearance();
    auto rect = [&](QStyle::SubControl control) {
        return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, control, &bar);
    };
    QStringList blank;
    if (!shows_mark(image, rect(QStyle::SC_ScrollBarSubLine))) blank << QStringLiteral("sub-line");
    if (!shows_mark(image, rect(QStyle::SC_ScrollBarAddLine))) blank << QStringLiteral("add-line");
    // The handle against the track beyond it: the centre pixels of both.
    const QRect handle = rect(QStyle::SC_ScrollBarSlider);
    // The part of the track after the handle. It has no length when the handle stands at the end,
    // and "handle" is then reported, so the bar should have room left to scroll.
    const QRect page = rect(QStyle::SC_ScrollBarAddPage);
    if (handle.isEmpty() || page.isEmpty() ||
        channel_distance(image.pixel(handle.center()), image.pixel(page.center())) <= 40) {
        blank << QStringLiteral("handle");
    }
    return blank;
}

// Reads the window's pixels from the screen and cuts out the widget's part; a QWidget::grab would
// paint the widget again and hide a missed update.
QImage on_screen(const QWidget& widget) {
    const QWidget* window = widget.window();
    const QImage whole = window->screen()->grabWindow(window->winId()).toImage();
    return whole.copy(QRect(widget.mapTo(window, QPoint()), widget.size())).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

int paints_during(QWidget& widget, const std::function<void()>& action) {
    widget.show();
    // -1 tells a window that never appeared from a widget that was not painted, which gives 0.
    if (!QTest::qWaitForWindowExposed(&widget)) return -1;
    QCoreApplication::processEvents();
    // Installed only after the first paints are flushed, so these are not counted.
    PaintCounter counter;
    widget.installEventFilter(&counter);
    action();
    QCoreApplication::processEvents();
    // Work handled in the first pass may ask for a further update; the second pass lets that paint
    // be counted too.
    QCoreApplication::processEvents();
    widget.removeEventFilter(&counter);
    return counter.count;
}

// The old direction is read in the initialiser, before the new one is set.
ScopedLayoutDirection::ScopedLayoutDirection(Qt::LayoutDirection direction)
    : previous_(QGuiApplication::layoutDirection()) {
    QGuiApplication::setLayoutDirection(direction);
}

ScopedLayoutDirection::~ScopedLayoutDirection() { QGuiApplication::setLayoutDirection(previous_); }

}  // namespace raravu_rarive::test_support
