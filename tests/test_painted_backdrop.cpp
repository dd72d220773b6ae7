#include "raravu_rarive/window/level_meter.h"
#include "raravu_rarive/window/steady_drop_shadow.h"
#include "raravu_rarive/window/studio_widgets.h"

#include "support/widget_images.h"

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QStackedWidget>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace raravu_rarive;
using test_support::largest_channel_difference;

namespace {

// A meter on a rounded panel (shadowed or not) whose colour a property chooses, over a window
// of a gradient: what lies beneath the console's meters.
struct MeterPanel {
    QWidget window;
    QFrame* panel = new QFrame;
    MasterLevelMeter* meter = new MasterLevelMeter;

    explicit MeterPanel(bool shadowed) {
        window.setObjectName(QStringLiteral("Backdrop"));
        panel->setObjectName(QStringLiteral("Panel"));
        window.setStyleSheet(QStringLiteral(
            "QWidget#Backdrop { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #f4efe0, stop:1 #b9d6c8); }"
            "QFrame#Panel { background: rgba(12, 75, 62, 120); border: 2px solid #d8b856; border-radius: 14px; }"
            "QFrame#Panel[tone=\"warm\"] { background: rgba(179, 71, 45, 150); }"));
        auto* outer = new QVBoxLayout(&window);
        outer->setContentsMargins(30, 24, 30, 24);
        outer->addWidget(panel);
        auto* inner = new QVBoxLayout(panel);
        inner->setContentsMargins(18, 12, 18, 12);
        inner->addWidget(meter);
        if (shadowed) {
            auto* shadow = new SteadyDropShadow(panel);
            shadow->setBlurRadius(24);
            shadow->setOffset(0, 5);
            shadow->setColor(QColor(15, 42, 34, 62));
            panel->setGraphicsEffect(shadow);
        }
        window.resize(520, 110);
        meter->push_levels(0.6, 0.2);
    }
    // Shows the window and lets every paint and what follows it run.
    void settle() {
        window.show();
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QTest::qWait(5);
        }
    }
    void set_tone(const char* tone) {
        panel->setProperty("tone", QLatin1String(tone));
        panel->style()->unpolish(panel);
        panel->style()->polish(panel);
        panel->update();
    }
};

// What the window shows on the screen: its backing store's picture.
QImage on_screen(QWidget& window) {
    const auto* image = dynamic_cast<const QImage*>(window.backingStore()->paintDevice());
    return image ? image->copy() : QImage();
}

// The window as it shows with the meter painted over its parents, as any widget paints: a
// property of its own that changes drops its backdrop, and the new one is drawn after the paint.
QImage painted_over_its_parents(MeterPanel& panel) {
    panel.meter->setProperty("shownAgain", !panel.meter->property("shownAgain").toBool());
    EXPECT_FALSE(panel.meter->testAttribute(Qt::WA_OpaquePaintEvent));
    panel.settle();
    return on_screen(panel.window);
}

struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

struct ResizeCount : QObject {
    int resizes = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) ++resizes;
        return false;
    }
};

}  // namespace

// Over its backdrop the meter shows on the screen exactly what it shows painted over its
// parents, also once the panel has taken another colour and the window another size, and also
// beneath a shadowed panel, whose translucent face lets the shadow show through.
TEST(PaintedBackdrop, ShowsWhatLiesBeneathThroughChangesOfStyleAndSize) {
    for (const bool shadowed : {false, true}) {
        SCOPED_TRACE(shadowed ? "shadowed" : "plain");
        MeterPanel panel(shadowed);
        const auto check = [&panel](const char* step) {
            panel.settle();
            ASSERT_TRUE(QTest::qWaitFor([&] { return panel.meter->testAttribute(Qt::WA_OpaquePaintEvent); }, 5000))
                << step << ": no backdrop was drawn";
            panel.meter->push_levels(1.0, 0.7);
            panel.settle();
            const QImage screen = on_screen(panel.window);
            EXPECT_LE(largest_channel_difference(screen, painted_over_its_parents(panel)), 1) << step;
        };
        check("shown");
        panel.set_tone("warm");
        EXPECT_FALSE(panel.meter->testAttribute(Qt::WA_OpaquePaintEvent)) << "the old backdrop stays after a restyle";
        check("restyled");
        panel.window.resize(640, 120);
        check("resized");
    }
}

// With its backdrop a meter's repaint paints nothing beneath it: not its panel, not the
// window's gradient, also beneath the panel's shadow.
TEST(PaintedBackdrop, AMetersRepaintLeavesItsParentsAlone) {
    for (const bool shadowed : {false, true}) {
        SCOPED_TRACE(shadowed ? "shadowed" : "plain");
        MeterPanel panel(shadowed);
        panel.settle();
        PaintCount beneath;
        panel.panel->installEventFilter(&beneath);
        panel.window.installEventFilter(&beneath);
        PaintCount meter;
        panel.meter->installEventFilter(&meter);
        for (int i = 0; i < 4; ++i) {
            panel.meter->push_levels(0.2 * i, 0.9 - 0.2 * i);
            panel.settle();
        }
        EXPECT_EQ(meter.paints, 4);
        EXPECT_EQ(beneath.paints, 0);
    }
}

// A label with a style sheet background of its own (translucent, with a rounded border) over
// its backdrop shows on the screen what it shows painted over its parents: its background is
// part of the picture, which is copied rather than blended; also once it has the focus, which
// its style sheet draws otherwise.
TEST(PaintedBackdrop, ALabelsOwnStyledBackgroundShowsAsPaintedOverItsParents) {
    QWidget window;
    window.setObjectName(QStringLiteral("Backdrop"));
    auto* label = new SteadyLabel(QStringLiteral("01:02:03"));
    label->setObjectName(QStringLiteral("Count"));
    label->setFocusPolicy(Qt::StrongFocus);
    window.setStyleSheet(QStringLiteral(
        "QWidget#Backdrop { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #f4efe0, stop:1 #b9d6c8); }"
        "QLabel#Count { color: #fff7d6; background: rgba(4, 18, 15, 155); border: 2px solid #f0d16f;"
        " border-radius: 10px; padding: 3px 11px; font-size: 29px; }"
        "QLabel#Count:focus { border-color: #3fa0ff; }"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(30, 24, 30, 24);
    layout->addWidget(label);
    window.resize(300, 110);
    const auto settle = [&window] {
        window.show();
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QTest::qWait(5);
        }
    };
    const auto check = [&](const char* step) {
        settle();
        ASSERT_TRUE(QTest::qWaitFor([&] { return label->testAttribute(Qt::WA_OpaquePaintEvent); }, 5000))
            << step << ": no backdrop was drawn";
        label->setText(QStringLiteral("01:02:04"));
        settle();
        const QImage screen = on_screen(window);
        label->setProperty("shownAgain", !label->property("shownAgain").toBool());
        EXPECT_FALSE(label->testAttribute(Qt::WA_OpaquePaintEvent)) << step;
        settle();
        EXPECT_LE(largest_channel_difference(screen, on_screen(window)), 1) << step;
    };
    check("shown");
    window.activateWindow();
    label->setFocus();
    settle();
    if (label->hasFocus()) {
        check("with the focus");
    }
}

// Drawing a backdrop lays out no page that is not shown: a page never shown gets its first
// resize, and its layout, as it shows, at the size it shows at.
TEST(PaintedBackdrop, APageNotShownIsLaidOutWhenItShows) {
    QWidget window;
    auto* stack = new QStackedWidget;
    auto* meter = new MasterLevelMeter;
    auto* shown = new QWidget;
    (new QVBoxLayout(shown))->addWidget(meter);
    auto* hidden = new QWidget;
    auto* caption = new QLabel(QStringLiteral("A caption that wraps over a few lines of the page"));
    caption->setWordWrap(true);
    (new QVBoxLayout(hidden))->addWidget(caption);
    stack->addWidget(shown);
    stack->addWidget(hidden);
    (new QVBoxLayout(&window))->addWidget(stack);
    ResizeCount page;
    hidden->installEventFilter(&page);
    ResizeCount label;
    caption->installEventFilter(&label);
    window.resize(400, 200);
    window.show();
    meter->push_levels(0.6, 0.2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return meter->testAttribute(Qt::WA_OpaquePaintEvent); }, 5000));
    EXPECT_EQ(page.resizes, 0);
    EXPECT_EQ(label.resizes, 0);
    EXPECT_TRUE(hidden->testAttribute(Qt::WA_PendingResizeEvent));

    stack->setCurrentWidget(hidden);
    QApplication::processEvents();
    EXPECT_GE(page.resizes, 1);
    EXPECT_GE(label.resizes, 1);
    EXPECT_EQ(hidden->size(), stack->size());
    EXPECT_EQ(caption->width(), hidden->layout()->contentsRect().width());
}
