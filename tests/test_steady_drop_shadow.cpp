#include "raravu_rarive/window/steady_drop_shadow.h"

#include "support/widget_images.h"

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPaintEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace raravu_rarive;
using test_support::largest_channel_difference;

namespace {

// The rectangles a widget was asked to paint.
struct PaintLog : QObject {
    QList<QRect> rects;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) rects << static_cast<QPaintEvent*>(event)->rect();
        return false;
    }
};

// A rounded card with a solid background and a count-down on a page, as the dashboard has.
struct Page {
    QWidget page;
    QFrame* card = new QFrame(&page);
    QLabel* count = new QLabel(QStringLiteral("00:10:00"), card);

    explicit Page(QGraphicsEffect* (*effect)(QWidget*), const QString& card_colour = QStringLiteral("#0c4b3e")) {
        page.setStyleSheet(QStringLiteral("QWidget { background: #f4efe0; } QFrame { background: %1; border-radius: 20px; }"
                                          "QLabel { color: #ffe7a1; background: transparent; font-size: 24px; }")
                               .arg(card_colour));
        page.resize(420, 200);
        card->setGeometry(40, 30, 320, 110);
        count->setGeometry(100, 30, 160, 40);
        card->setGraphicsEffect(effect(card));
        page.show();
        settle();
    }
    void settle() {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QTest::qWait(10);
        }
    }
};

// The hero card's shadow, drawn by `Effect`.
template <typename Effect>
QGraphicsEffect* card_shadow(QWidget* widget) {
    auto* shadow = new Effect(widget);
    shadow->setBlurRadius(28);
    shadow->setOffset(0, 6);
    shadow->setColor(QColor(15, 42, 34, 62));
    return shadow;
}

}  // namespace

// The shadow looks as Qt's own does (within rounding), after the content changed and after a
// resize and a new outline too.
TEST(SteadyDropShadow, LooksAsQtsOwnShadow) {
    Page mine(card_shadow<SteadyDropShadow>);
    Page theirs(card_shadow<QGraphicsDropShadowEffect>);
    EXPECT_LE(largest_channel_difference(mine.page.grab().toImage(), theirs.page.grab().toImage()), 1);
    for (Page* page : {&mine, &theirs}) {
        page->count->setText(QStringLiteral("00:09:59"));
        page->settle();
    }
    EXPECT_LE(largest_channel_difference(mine.page.grab().toImage(), theirs.page.grab().toImage()), 1);
    for (Page* page : {&mine, &theirs}) {
        page->card->resize(280, 130);
        page->card->setStyleSheet(QStringLiteral("QFrame { border-radius: 6px; }"));
        page->settle();
    }
    EXPECT_LE(largest_channel_difference(mine.page.grab().toImage(), theirs.page.grab().toImage()), 1);
}

// The window's cards at their sizes, whose shadows are made from outlines shortened along one
// side or both, have the picture their whole outlines give; so do a card too small to shorten
// and outlines whose sides are not straight.
TEST(SteadyDropShadow, AShortenedOutlineGivesTheWholeOnesPicture) {
    const QString hero = QStringLiteral("background: #0c4b3e; border: 1px solid #1f6455; border-radius: 20px;");
    const QString prayer = QStringLiteral(
        "border: 1px solid rgba(255,255,255,145); border-bottom: 4px solid rgba(25,35,31,85); border-radius: 17px;"
        "background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #596775, stop:1 #e18a49);");
    const QString card = QStringLiteral(
        "background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #ffffff, stop:1 #eef5f1);"
        "border: 1px solid #b8cec3; border-radius: 16px;");
    const QString round = QStringLiteral("background: #0c4b3e; border-radius: 60px;");
    const struct {
        QString style;
        QSize size;
        qreal blur;
        qreal offset;
    } cases[]{
        {hero, {1120, 168}, 28, 6}, {hero, {700, 420}, 28, 6},  {prayer, {350, 150}, 18, 4},
        {prayer, {211, 129}, 18, 4}, {card, {517, 301}, 18, 4}, {card, {1301, 97}, 18, -4},
        {hero, {90, 60}, 28, 6},     {round, {120, 120}, 28, 6}, {round, {421, 120}, 28, 6},
    };
    for (const auto& c : cases) {
        QFrame frame;
        frame.setStyleSheet(QStringLiteral("QFrame { %1 }").arg(c.style));
        frame.resize(c.size);
        QPixmap outline(c.size);
        outline.fill(Qt::transparent);
        frame.render(&outline, QPoint(), QRegion(), QWidget::RenderFlags());
        const QColor colour(15, 42, 34, 62);
        QRectF whole_area, area;
        const QImage whole = whole_drop_shadow_picture(outline, c.blur, {0, c.offset}, colour, whole_area);
        const QImage picture = drop_shadow_picture(outline, c.blur, {0, c.offset}, colour, area);
        EXPECT_EQ(area, whole_area);
        EXPECT_LE(largest_channel_difference(picture, whole), 1)
            << c.size.width() << 'x' << c.size.height() << ' ' << qPrintable(c.style);
    }
}

// Cards of one outline share one picture, whatever their colours.
TEST(SteadyDropShadow, ACardOfAnotherColourAndTheSameOutlineLooksAsQtsOwnToo) {
    Page first(card_shadow<SteadyDropShadow>);
    Page mine(card_shadow<SteadyDropShadow>, QStringLiteral("#b3472d"));
    Page theirs(card_shadow<QGraphicsDropShadowEffect>, QStringLiteral("#b3472d"));
    EXPECT_LE(largest_channel_difference(mine.page.grab().toImage(), theirs.page.grab().toImage()), 1);
}

// A count-down that changes each second repaints its own place, not its whole card.
TEST(SteadyDropShadow, AChangeInsideRepaintsOnlyItsPlace) {
    Page page(card_shadow<SteadyDropShadow>);
    PaintLog card;
    page.card->installEventFilter(&card);
    page.count->setText(QStringLiteral("00:09:59"));
    page.settle();
    ASSERT_FALSE(card.rects.isEmpty());
    for (const QRect& rect : card.rects) EXPECT_TRUE(page.count->geometry().contains(rect)) << rect.x() << ',' << rect.y();
}

// A repaint inside the card's solid face leaves the shadow's picture out, and the screen shows
// what a paint of the whole page shows.
TEST(SteadyDropShadow, ARepaintInsideTheFaceShowsWhatAWholePaintShows) {
    Page page(card_shadow<SteadyDropShadow>);
    const auto on_screen = [&page] {
        const auto* image = dynamic_cast<const QImage*>(page.page.backingStore()->paintDevice());
        return image ? image->copy() : QImage();
    };
    page.count->setText(QStringLiteral("00:09:59"));
    page.settle();
    const QImage partial = on_screen();
    ASSERT_FALSE(partial.isNull());
    page.page.repaint();
    page.settle();
    EXPECT_LE(largest_channel_difference(partial, on_screen()), 0);
    EXPECT_LE(largest_channel_difference(partial, page.page.grab().toImage().convertToFormat(partial.format())), 1);
}
