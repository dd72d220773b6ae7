/*
 * Checks custom-painted Qt controls, a wheel-event filter, navigation icons and a clock label from
 * the outside: widgets are rendered to images, sent synthetic events, and then judged by pixel
 * colours, emitted signals, stored values and the regions they repaint. The expected pixel
 * positions are computed in the tests from margins and ratios, so a change of a control's geometry
 * has to be carried over here. Tests that watch partial repaints first show the widget and drain
 * the event queue, and only then install a filter that records paints. Layout direction is scoped
 * before the widget is built. The application-wide wheel filter is removed again before its test
 * ends.
 */
#include "raravu_rarive/window/studio_widgets.h"

#include "support/widget_images.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStringList>
#include <QTest>
#include <QTime>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace raravu_rarive;
using test_support::colour_near;
using test_support::render_at;
using test_support::ScopedLayoutDirection;

namespace {

// The non-finite inputs for the pulse clock and the meter, both of which must map them to a
// definite result instead of passing them into an integer conversion.
constexpr double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();
constexpr double INF_VALUE = std::numeric_limits<double>::infinity();

// The thresholds are loose so that shading and antialiasing do not matter. Only gold asks for full
// opacity as well; bright and dark look at the colour channels alone.
bool gold(QColor c) { return c.red() > 190 && c.green() > 150 && c.blue() < 140 && c.alpha() == 255; }
bool bright(QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; }
bool dark(QColor c) { return c.red() < 50 && c.green() < 60 && c.blue() < 60; }

// Each painted control is checked at two sizes and in both layout directions.
struct Look {
    // Reaches the widget through render_at, which is given the size with each rendering.
    QSize size;
    Qt::LayoutDirection direction;
};

// Delivers the event directly and synchronously, so the widget need not be shown. The point lies
// at half the widget's height, and x may lie outside the widget to test clamping. `button` is the
// one that caused the event and `held` the ones that are down: a drag move has NoButton and
// carries its button in `held` only.
void send_mouse(QWidget& widget, QEvent::Type type, double x, Qt::MouseButton button, Qt::MouseButtons held,
                bool* accepted = nullptr) {
    const QPointF at(x, widget.height() / 2.0);
    QMouseEvent event(type, at, widget.mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
    if (accepted) *accepted = event.isAccepted();
}

// The middle of a whole-pixel stroke, where it is painted at full strength.
QPoint midpoint(const QLine& line) { return {(line.x1() + line.x2()) / 2, (line.y1() + line.y2()) / 2}; }
// The pointer runs from radius 8 to radius 21 around the centre. Both ends become whole pixels
// before the middle is taken, so the result is a pixel on the stroke itself, about 14 to 15 pixels
// from the centre, and not a rounded point beside it.
QPoint pointer_middle(const QPointF& centre, double angle) {
    return midpoint(truncated_line(dial_point(centre, 8, angle), dial_point(centre, 21, angle)));
}

// The region that the paints of a widget cover, for as long as it watches the widget.
class PaintedRegion : public QObject {
public:
    // Returning false lets the paint go on to the widget; true would swallow it and the screen
    // would no longer follow the widget's state. Events other than paints are passed on
    // unrecorded.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
    // In the widget's own coordinates. It only grows, so a test that checks several phases with
    // one watcher has to empty it between them.
    QRegion region;
};

// Angles are in eighths of a degree, so 120 is one notch of an ordinary wheel, and a positive y
// means scrolling up. The fixed position does not choose the receiver, because the tests hand the
// event to its target themselves.
QWheelEvent wheel(QPoint angle, QPoint pixels = {}) {
    return QWheelEvent(QPointF(5, 5), QPointF(5, 5), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                       false);
}

}  // namespace

// ---- Progress track display ----------------------------------------------------------------

TEST(ProgressTrack, TimeFormat) {
    // Times are cut down to whole seconds, not rounded: 1999 ms is still one second. The hours
    // field appears from 3600000 ms on and grows past two digits, and a negative time shows as
    // zero.
    const std::pair<qint64, const char*> cases[]{
        {0, "00:00"},          {999, "00:00"},           {1999, "00:01"},          {59999, "00:59"},
        {61000, "01:01"},      {3599999, "59:59"},       {3600000, "01:00:00"},    {36000000, "10:00:00"},
        {360000000, "100:00:00"}, {-5000, "00:00"},
    };
    for (const auto& [ms, text] : cases) EXPECT_EQ(ProgressTrackDisplay::_format_time(ms), text) << ms;
}

TEST(ProgressTrack, ChipColourByRemainingTimeAndPulse) {
    // The limit belongs to the yellow side: 200000 - 80000 leaves exactly 120000 ms, and one
    // millisecond more keeps the pale colour.
    EXPECT_EQ(ProgressTrackDisplay::_chip_colour(80000, 200000, 0), QColor("#ffd84f"));   // 120000 left
    EXPECT_EQ(ProgressTrackDisplay::_chip_colour(79999, 200000, 0), QColor("#f4fbf8"));   // 120001 left
    EXPECT_EQ(ProgressTrackDisplay::_chip_colour(0, 0, 0), QColor("#f4fbf8"));            // no length
    // rgb() drops the alpha, which depends on the clock in the red state. A position past the end
    // counts as inside the last 30 seconds, not as a track without length.
    EXPECT_EQ(ProgressTrackDisplay::_chip_colour(500, 200, 0).rgb(), QColor(255, 65, 65).rgb());  // past the end
    // The pulse swings the red's alpha between 150 and 240 with the clock.
    const std::pair<double, int> pulses[]{{0.0, 195}, {M_PI / 16, 240}, {3 * M_PI / 16, 150}, {NAN_VALUE, 195}, {INF_VALUE, 195}};
    // The expected values fit 195 + 45 * sin(8t): at t = pi/16 the sine is 1 and gives 240, at
    // 3pi/16 it is -1 and gives 150. A clock that is not finite falls back to the middle value,
    // 195.
    for (const auto& [t, alpha] : pulses) {
        const QColor colour = ProgressTrackDisplay::_chip_colour(170000, 200000, t);  // exactly 30000 left
        EXPECT_EQ(colour.rgb(), QColor(255, 65, 65).rgb()) << t;
        EXPECT_EQ(colour.alpha(), alpha) << t;
    }
}

TEST(ProgressTrack, SettersClampAndSwitchStatesWithoutSignals) {
    ProgressTrackDisplay strip;
    // Stays connected through all the setter calls below. Setting the progress from code must not
    // emit a seek, or a position report could come back to the player as a request to move.
    QSignalSpy seeks(&strip, &ProgressTrackDisplay::seek_requested);
    EXPECT_EQ(strip.minimumHeight(), 34);
    EXPECT_EQ(strip.cursor().shape(), Qt::PointingHandCursor);
    // Without mouse tracking Qt sends moves only while a button is down, so plain hovering costs
    // the strip no events.
    EXPECT_FALSE(strip.hasMouseTracking());

    // Negative values are stored as zero, and zero as length is the state in which there is
    // nothing to seek or fill.
    strip.set_progress(-5, -1);
    EXPECT_EQ(strip._position, 0);
    EXPECT_EQ(strip._duration, 0);
    strip.set_progress(1500, 3000);
    strip.set_track("01  song.mp3");
    EXPECT_EQ(strip._title, "01  song.mp3");
    EXPECT_EQ(strip._position, 1500);  // kept until the next progress
    // Idle text and title exclude each other: going idle clears the title and both times, and the
    // next set_track clears the idle text.
    strip.set_idle("Nothing plays");
    EXPECT_EQ(strip._idle_text, "Nothing plays");
    EXPECT_TRUE(strip._title.isEmpty());
    EXPECT_EQ(strip._position, 0);
    EXPECT_EQ(strip._duration, 0);
    strip.set_track("next");
    EXPECT_TRUE(strip._idle_text.isEmpty());
    EXPECT_EQ(seeks.count(), 0);
}

// The players report their positions many times a second: a report repaints when the strip
// shows otherwise (the fill a pixel on, another second in the chip, another chip colour), and
// every report does in the last 30 s, where the chip pulses with the clock.
TEST(ProgressTrack, APositionRepaintsWhenItShowsOtherwise) {
    ProgressTrackDisplay strip;
    // With 400 pixels for 400000 ms, each pixel of the fill stands for 1000 ms. That is why pixel
    // steps and second steps can be separated by the remainders in the table below.
    strip.resize(408, 34);  // a fill 400 pixels wide
    strip.set_track("01  song.mp3");
    const auto paints = [&](qint64 position, qint64 duration) {
        return test_support::paints_during(strip, [&] { strip.set_progress(position, duration); });
    };
    // An ASSERT, since this call sets the state that the table starts from. The next rows follow
    // from it: 100900 still ends in pixel 100 with 299.1 s left, 101000 reaches pixel 101 with 299
    // s left, and 101900 stays in pixel 101 but has 298.1 s left.
    ASSERT_EQ(paints(100500, 400000), 1);  // the fill 100.5 pixels long, 299 s left
    const struct {
        qint64 position, duration;
        int paints;
        const char* what;
    } cases[]{
        {100500, 400000, 0, "the same position"},
        {100900, 400000, 0, "within the pixel and the second"},
        {101000, 400000, 1, "a pixel on"},
        {101900, 400000, 1, "a second less left"},
        {101950, 400000, 0, "within the pixel and the second again"},
        {101950, 401000, 1, "another length"},
        {280999, 401000, 1, "120.001 s left"},
        {281000, 401000, 1, "120 s left: the chip turns yellow"},
        {371000, 401000, 1, "30 s left"},
        {371000, 401000, 1, "the chip pulses with the clock"},
        {0, 0, 1, "no length"},
        {0, 0, 0, "still no length"},
    };
    // The rows depend on their order, as each one is compared with what the row before it left
    // showing. From 280999 to 281000 neither the pixel nor the whole second changes, so that
    // repaint comes from the chip's colour alone.
    for (const auto& step : cases) EXPECT_EQ(paints(step.position, step.duration), step.paints) << step.what;
}

// A report that moves the fill and turns the chip to another second repaints the two where
// they are, not the title and the fill between them.
TEST(ProgressTrack, TheFillAndTheChipRepaintApart) {
    ProgressTrackDisplay strip;
    strip.resize(408, 34);  // a fill 400 pixels wide, from x = 4
    strip.set_track("01  song.mp3");
    strip.set_progress(100500, 400000);  // 299 s left
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    // Flushes the first full paint before the watcher is installed. If it arrived later it would
    // cover the whole strip and the check of the area between fill and chip would fail.
    QCoreApplication::processEvents();
    PaintedRegion painted;
    strip.installEventFilter(&painted);
    // The fill's end moves from 4 + 100.5 to 4 + 101.5, so the pixel that changes is 105.
    strip.set_progress(101500, 400000);  // a pixel on, and 298 s left
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(painted.region.contains(QPoint(105, 17))) << "the fill's end";
    EXPECT_TRUE(painted.region.contains(QPoint(395, 17))) << "the chip";
    EXPECT_FALSE(painted.region.contains(QPoint(250, 17))) << "the fill between them";
}

// A held report repaints nothing until it is shown; held reports in a row show as the last of
// them, one that is not held shows them with it, and a pulsing chip is never held.
TEST(ProgressTrack, AHeldReportRepaintsWhenShown) {
    ProgressTrackDisplay strip;
    strip.resize(408, 34);  // a fill 400 pixels wide, from x = 4
    strip.set_track("01  song.mp3");
    strip.set_progress(100500, 400000);
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    QCoreApplication::processEvents();
    PaintedRegion painted;
    strip.installEventFilter(&painted);
    // Repaint requests are posted and merged by Qt, so several passes over the event queue are run
    // before the region is read.
    const auto settle = [] {
        for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
    };
    strip.set_progress(101500, 400000, true);
    // Replaces the held report before it. The fill now ends at 4 + 102.5, which is why pixel 106
    // is checked after show_held, not the 105 of the first report.
    strip.set_progress(102500, 400000, true);
    settle();
    EXPECT_TRUE(painted.region.isEmpty()) << "held";
    strip.show_held();
    settle();
    EXPECT_TRUE(painted.region.contains(QPoint(106, 17))) << "the fill's end of the last report";
    EXPECT_TRUE(painted.region.contains(QPoint(395, 17))) << "the chip";
    // Starts the next phase with an empty record, so that what show_held painted does not count
    // for the second call.
    painted.region = {};
    strip.show_held();
    settle();
    EXPECT_TRUE(painted.region.isEmpty()) << "shown once";
    strip.set_progress(103500, 400000, true);
    // The last shown fill ended at 106.5, the held one at 107.5 and this one at 108.5. Pixel 107
    // must therefore be repainted along with the new end, although the held report was never shown
    // by itself.
    strip.set_progress(104500, 400000);
    settle();
    EXPECT_TRUE(painted.region.contains(QPoint(107, 17))) << "shown with the next report";
    painted.region = {};
    strip.show_held();
    settle();
    EXPECT_TRUE(painted.region.isEmpty()) << "nothing held after a report that was not";
    // Inside the last 30 seconds the held flag has no effect on the chip: its colour depends on
    // the clock, so waiting would freeze the pulse.
    strip.set_progress(380000, 400000, true);  // 20 s left: the chip pulses with every report
    settle();
    EXPECT_TRUE(painted.region.contains(QPoint(395, 17))) << "a pulsing chip is never held";
}

// A report repaints the fill or the chip alone: through a track's progress, its last two
// minutes and its pulse, another length and another title, the screen must show what painting
// the whole strip shows.
TEST(ProgressTrack, TheScreenShowsWhatAWholePaintShows) {
    QWidget window;
    // The strip leaves its corners transparent, so an opaque window behind it gives the screen
    // comparison a fixed background.
    window.setAutoFillBackground(true);
    window.setPalette(QColor("#20343a"));
    ProgressTrackDisplay strip(false, &window);
    strip.setGeometry(6, 5, 408, 34);
    window.resize(420, 44);
    double now = 10.0;
    // A clock under the test's control stands still between the two screen images of a report.
    // With real time the pulsing chip would change its alpha between them and the comparison would
    // fail for no fault of the partial repaint.
    strip.set_clock([&now] { return now; });
    strip.set_track("01  song.mp3");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    struct Report {
        qint64 position, duration;
    };
    // The fill's end first passes the title's end a pixel at a time: the title is drawn only
    // where its text lies.
    std::vector<Report> reports;
    // One second is one pixel here, so the fill's end walks from x = 64 to x = 164 without
    // skipping a pixel.
    for (qint64 position = 60000; position <= 160000; position += 1000) reports.push_back({position, 400000});
    // Then come jumps back and forward, a move within one pixel, a change of length, the colour
    // limits, the pulse twice at the same position, the loss of the length and a much longer
    // track.
    reports.insert(reports.end(), {{1000, 400000}, {101000, 400000}, {101900, 400000}, {340500, 400000}, {281000, 401000},
                                   {371000, 401000}, {371000, 401000}, {399000, 401000}, {0, 0}, {5000, 3600000}});
    for (const auto& report : reports) {
        // Moves the pulse to another phase for each report, so that equal positions in the last 30
        // seconds still differ in colour.
        now += 0.1;
        strip.set_progress(report.position, report.duration);
        for (int pass = 0; pass < 4; ++pass) QCoreApplication::processEvents();
        const QImage shown = test_support::on_screen(strip);
        // repaint() paints the whole strip at once, without the event queue. The image taken
        // before it holds what the partial repaints built up, the one after it is the reference.
        strip.repaint();
        // Qt steps a gradient along each painted span from where the span starts: repainted
        // in part, the fill's colours may differ by a unit of rounding.
        ASSERT_LE(test_support::largest_channel_difference(shown, test_support::on_screen(strip)), 2)
            << report.position << " of " << report.duration;
    }
}

TEST(ProgressTrack, ClicksAndDragsSeekAlongTheInnerRectangleInBothDirections) {
    struct Case {
        qint64 duration;
        double x;
        int expected;
    };
    // The inner rectangle is 200 pixels wide and starts at x = 4, so x = 54 is (54 - 4) / 200 =
    // 0.25 of the length. Halves round to the even number: the middle of 5 ms is 2.5 and gives 2,
    // the middle of 7 ms is 3.5 and gives 4. Points beyond an end give that end.
    const Case cases[]{{1000, 54, 250}, {1000, 0, 0}, {1000, 300, 1000}, {5, 104, 2}, {7, 104, 4}};
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        ScopedLayoutDirection scope(direction);
        ProgressTrackDisplay strip;
        // The strip fixes its own direction, so the same x means the same time under a
        // right-to-left application.
        EXPECT_EQ(strip.layoutDirection(), Qt::LeftToRight);
        strip.resize(208, 34);
        QSignalSpy seeks(&strip, &ProgressTrackDisplay::seek_requested);
        for (const Case& c : cases) {
            strip.set_progress(0, c.duration);
            send_mouse(strip, QEvent::MouseButtonPress, c.x, Qt::LeftButton, Qt::LeftButton);
            ASSERT_EQ(seeks.count(), 1) << c.x;
            // takeFirst also empties the spy, which keeps the count of one valid for the next
            // case.
            EXPECT_EQ(seeks.takeFirst().at(0).toInt(), c.expected) << c.duration << " at " << c.x;
        }

        // A drag asks at every move, unchanged values included, and clamps beyond the ends.
        strip.set_progress(0, 1000);
        for (double x : {54.0, 54.0, -50.0, 500.0}) {
            send_mouse(strip, QEvent::MouseMove, x, Qt::NoButton, Qt::LeftButton);
        }
        ASSERT_EQ(seeks.count(), 4);
        EXPECT_EQ(seeks[0].at(0).toInt(), 250);
        EXPECT_EQ(seeks[1].at(0).toInt(), 250);
        EXPECT_EQ(seeks[2].at(0).toInt(), 0);
        EXPECT_EQ(seeks[3].at(0).toInt(), 1000);
        seeks.clear();
        // The move handler looks at the held buttons: a drag with only the right button down asks
        // for nothing.
        send_mouse(strip, QEvent::MouseMove, 54, Qt::NoButton, Qt::RightButton);
        EXPECT_EQ(seeks.count(), 0);
    }
}

TEST(ProgressTrack, PressesWithoutLengthOrWithOtherButtons) {
    ProgressTrackDisplay strip;
    strip.resize(208, 34);
    QSignalSpy seeks(&strip, &ProgressTrackDisplay::seek_requested);
    bool accepted = false;
    // Taking the press even without a length keeps it from travelling on to the parent widget.
    send_mouse(strip, QEvent::MouseButtonPress, 100, Qt::LeftButton, Qt::LeftButton, &accepted);
    EXPECT_TRUE(accepted);  // no length yet: nothing to seek, the press is still taken
    strip.set_progress(0, 1000);
    send_mouse(strip, QEvent::MouseButtonPress, 100, Qt::RightButton, Qt::RightButton, &accepted);
    EXPECT_FALSE(accepted);  // the widget's own handler ignores it
    EXPECT_EQ(seeks.count(), 0);

    // Lengths past the int range keep the request inside it.
    strip.set_progress(0, std::numeric_limits<qint64>::max());
    // x = 300 lies past the right end and asks for the full length. The signal carries an int, so
    // the request has to be limited to its maximum before the conversion.
    send_mouse(strip, QEvent::MouseButtonPress, 300, Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(seeks.count(), 1);
    EXPECT_EQ(seeks[0].at(0).toInt(), std::numeric_limits<int>::max());
}

TEST(ProgressTrack, FillAndPlayheadFromTheLeftAtBothSizesAndDirections) {
    for (const Look& look : {Look{{208, 34}, Qt::LeftToRight}, Look{{420, 46}, Qt::RightToLeft}}) {
        ScopedLayoutDirection scope(look.direction);
        for (bool event_deck : {false, true}) {
            ProgressTrackDisplay strip(event_deck);
            strip.set_idle("");
            // Has to follow set_idle, which resets position and length to zero. In this order the
            // fill covers half of the strip.
            strip.set_progress(500, 1000);
            const QImage image = render_at(strip, look.size);
            const double inner = look.size.width() - 8.0;
            const int mid = look.size.height() / 2;
            // Samples at 20, 50 and 80 percent of the inner width fall on the fill, the playhead
            // and the unplayed part. For a width of 208 they are x = 44, 104 and 164.
            const QColor filled = image.pixelColor(int(4 + inner * 0.2), mid);
            if (event_deck) {
                EXPECT_TRUE(filled.red() > 220 && filled.blue() < 90) << filled.name().toStdString();
            } else {
                EXPECT_TRUE(filled.green() > 180 && filled.red() < 80) << filled.name().toStdString();
            }
            EXPECT_TRUE(bright(image.pixelColor(int(4 + inner * 0.5), mid)));  // the playhead
            EXPECT_TRUE(dark(image.pixelColor(int(4 + inner * 0.8), mid)));    // unplayed: the frame
            EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
        }
    }
}

TEST(ProgressTrack, TitleStartsLeftAndTheChipSitsRightInBothDirections) {
    for (const Look& look : {Look{{300, 34}, Qt::LeftToRight}, Look{{420, 46}, Qt::RightToLeft}}) {
        ScopedLayoutDirection scope(look.direction);
        ProgressTrackDisplay strip;
        strip.set_track("Title");
        strip.set_progress(0, 100000);  // 100 s left: a yellow chip, no fill
        const QImage image = render_at(strip, look.size);
        // Counts the pixels of a class in a band of columns over the full height. Text has no
        // predictable single pixel, so the tests ask for a minimum number in the band where it
        // belongs and for none where it does not.
        auto count = [&](int from, int to, auto test) {
            int n = 0;
            for (int x = from; x < to; ++x) {
                for (int y = 0; y < image.height(); ++y) n += test(image.pixelColor(x, y)) ? 1 : 0;
            }
            return n;
        };
        // Blue below 120 keeps this class apart from bright, which needs blue above 200; no pixel
        // can count for both the title and the chip.
        auto yellow = [](QColor c) { return c.red() > 200 && c.green() > 170 && c.blue() < 120; };
        const int w = look.size.width();
        EXPECT_GT(count(w * 3 / 4, w, yellow), 10);
        EXPECT_EQ(count(0, w / 2, yellow), 0);
        EXPECT_GT(count(14, 70, bright), 10);
        EXPECT_EQ(count(w * 3 / 4, w, bright), 0);
    }
}

// ---- Studio volume slider ------------------------------------------------------------------

TEST(StudioSlider, KeepsTheBaseSliderLeftToRight) {
    // Set before the slider is built, so the checks show that the slider overrules a right-to-left
    // application instead of inheriting its direction.
    ScopedLayoutDirection scope(Qt::RightToLeft);
    StudioVolumeSlider slider;
    EXPECT_EQ(slider.orientation(), Qt::Horizontal);
    EXPECT_EQ(slider.layoutDirection(), Qt::LeftToRight);
    EXPECT_FALSE(slider.invertedAppearance());
    EXPECT_EQ(slider.minimumHeight(), 30);
    EXPECT_EQ(slider.sizeHint(), QSize(180, 30));

    slider.setRange(0, 100);
    slider.setValue(50);
    QSignalSpy changes(&slider, &QSlider::valueChanged);
    QTest::keyClick(&slider, Qt::Key_Right);
    EXPECT_EQ(slider.value(), 51);
    slider.resize(200, 30);
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(195, 15));
    EXPECT_GT(slider.value(), 51);  // a press right of the handle raises the value
    // One change from the key and one from the click: the press moves the value in a single step.
    // Setting the present value again adds none.
    EXPECT_EQ(changes.count(), 2);
    slider.setValue(slider.value());
    EXPECT_EQ(changes.count(), 2);
}

TEST(StudioSlider, FillAndHandleFollowTheValueFromTheMinimum) {
    struct Case {
        int minimum, maximum, value;
        double ratio;
    };
    // The ratio is measured from the minimum, not from zero: 60 in 20..100 is (60 - 20) / 80 =
    // 0.5. In 5..5 the span is zero, and the handle rests at the left end.
    const Case cases[]{{0, 100, 50, 0.5}, {0, 100, 0, 0.0}, {0, 100, 100, 1.0}, {20, 100, 60, 0.5}, {5, 5, 5, 0.0}};
    for (const Look& look : {Look{{120, 30}, Qt::LeftToRight}, Look{{300, 40}, Qt::RightToLeft}}) {
        ScopedLayoutDirection scope(look.direction);
        for (const Case& c : cases) {
            StudioVolumeSlider slider;
            slider.setRange(c.minimum, c.maximum);
            slider.setValue(c.value);
            const QImage image = render_at(slider, look.size);
            // The handle's centre travels between 10 pixels from either edge. At a width of 120
            // that leaves 100 pixels, so a ratio of 0.5 puts it at x = 60.
            const double track = look.size.width() - 20.0;
            const int mid = look.size.height() / 2;
            const double knob_x = 10 + track * c.ratio;
            EXPECT_TRUE(gold(image.pixelColor(int(knob_x), mid - 2))) << c.value;
            // Left of the handle: the fill where there is one; right of it: the bare track.
            if (c.ratio >= 0.5) {
                const QColor fill = image.pixelColor(int(10 + track * 0.2), mid);
                EXPECT_TRUE(fill.green() > 150 && fill.red() < 120) << fill.name().toStdString();
            }
            // At a ratio of 0.5 both branches run, which checks the fill and the bare track in one
            // image. At the ends only one side has enough length to sample.
            if (c.ratio <= 0.5) {
                EXPECT_TRUE(colour_near(image.pixelColor(int(10 + track * 0.85), mid), QColor("#1b2924"), 4));
            }
        }
    }
}

TEST(StudioSlider, RedHandleTurnsOnlyTheHandleRed) {
    StudioVolumeSlider plain;
    StudioVolumeSlider red;
    // A dynamic property, found by its name at run time. The spelling here must match the one the
    // slider reads, as the compiler cannot check it.
    red.setProperty("redHandle", true);
    for (StudioVolumeSlider* slider : {&plain, &red}) {
        slider->setRange(0, 100);
        slider->setValue(50);
    }
    const QImage gold_image = render_at(plain, {200, 30});
    const QImage red_image = render_at(red, {200, 30});
    // Value 50 at width 200 puts the handle at 10 + 180 * 0.5 = 100. The samples at 40 and 170 lie
    // well to either side and must be identical in both images.
    const QColor handle = red_image.pixelColor(100, 13);
    EXPECT_TRUE(handle.red() > 180 && handle.green() < 90) << handle.name().toStdString();
    EXPECT_EQ(gold_image.pixelColor(40, 15), red_image.pixelColor(40, 15));    // fill
    EXPECT_EQ(gold_image.pixelColor(170, 15), red_image.pixelColor(170, 15));  // track
}

// ---- Rotary volume knob --------------------------------------------------------------------

TEST(RotaryKnob, ConstructionAndBaseBehaviour) {
    RotaryVolumeKnob knob("MASTER");
    EXPECT_EQ(knob.caption, "MASTER");
    EXPECT_EQ(knob.minimum(), 0);
    EXPECT_EQ(knob.maximum(), 100);
    EXPECT_FALSE(knob.notchesVisible());
    EXPECT_FALSE(knob.wrapping());
    EXPECT_EQ(knob.minimumSize(), QSize(82, 78));
    EXPECT_EQ(knob.maximumSize(), QSize(82, 78));
    EXPECT_EQ(knob.sizeHint(), QSize(82, 78));
    EXPECT_EQ(knob.cursor().shape(), Qt::PointingHandCursor);

    QSignalSpy changes(&knob, &QDial::valueChanged);
    knob.setValue(99);
    QTest::keyClick(&knob, Qt::Key_Up);
    QTest::keyClick(&knob, Qt::Key_Up);
    EXPECT_EQ(knob.value(), 100);  // no wrapping past the maximum
    // setValue(99) is the first change and the first key press the second. The second key press
    // finds the knob at its maximum and emits nothing.
    EXPECT_EQ(changes.count(), 2);
}

TEST(RotaryKnob, PointerAngleOverTwoHundredSeventyDegrees) {
    // Angles count anticlockwise from the 3 o'clock direction, so the pointer turns clockwise as
    // the value grows: 225 - 270 * value / 100. Value 50 gives 90, straight up.
    const std::pair<int, double> cases[]{{0, 225.0}, {50, 90.0}, {100, -45.0}};
    for (const Look& look : {Look{{82, 78}, Qt::LeftToRight}, Look{{120, 78}, Qt::RightToLeft}}) {
        ScopedLayoutDirection scope(look.direction);
        for (const auto& [value, angle] : cases) {
            RotaryVolumeKnob knob("EVENT");
            // The knob fixes its size at 82 by 78 when built, so the wider look needs this limit
            // replaced first.
            knob.setFixedSize(look.size);
            knob.setValue(value);
            const QImage image = render_at(knob, look.size);
            // The dial is centred across the width but keeps a fixed 32 pixels from the top.
            const QPointF centre(look.size.width() / 2.0, 32.0);
            EXPECT_TRUE(gold(image.pixelColor(pointer_middle(centre, angle)))) << value;
            EXPECT_FALSE(gold(image.pixelColor(pointer_middle(centre, angle + 90)))) << value;
            // The first tick of the scale sits outside the body, lower left: a 1-pixel stroke
            // across the pixel grid, so its darkest pixel around the middle shows it.
            const QPoint tick = midpoint(truncated_line(dial_point(centre, 29, 225), dial_point(centre, 35, 225)));
            int strongest = 0;
            // Takes the highest alpha of three neighbouring pixels, because the slanted stroke may
            // spread over two columns.
            for (int dx = -1; dx <= 1; ++dx) strongest = std::max(strongest, image.pixelColor(tick + QPoint(dx, 0)).alpha());
            EXPECT_GT(strongest, 120);
            EXPECT_TRUE(dark(image.pixelColor(tick.x() - 1, tick.y())));
        }
    }
}

TEST(RotaryKnob, EmptyRangeRestsAtTheMinimumTick) {
    RotaryVolumeKnob knob("MASTER");
    // With minimum equal to maximum there is no span to divide by; the pointer must stand at 225
    // degrees, the start of the scale.
    knob.setRange(7, 7);
    const QImage image = render_at(knob, {82, 78});
    EXPECT_TRUE(gold(image.pixelColor(pointer_middle({41, 32}, 225))));
}

// ---- Console fader -------------------------------------------------------------------------

TEST(ConsoleFaderTest, VerticalLeftToRightAndTheBaseStepping) {
    ScopedLayoutDirection scope(Qt::RightToLeft);
    ConsoleFader fader;
    EXPECT_EQ(fader.orientation(), Qt::Vertical);
    EXPECT_EQ(fader.layoutDirection(), Qt::LeftToRight);
    EXPECT_FALSE(fader.invertedAppearance());
    EXPECT_EQ(fader.minimumSize(), QSize(82, 220));
    fader.setRange(-600, 0);
    fader.setSingleStep(5);
    fader.setPageStep(30);
    fader.setValue(-300);
    QTest::keyClick(&fader, Qt::Key_Up);
    // Up adds the single step, -300 + 5, and Page Down then takes off the page step, -295 - 30 =
    // -325. Up means a higher value, so the appearance must not be inverted.
    EXPECT_EQ(fader.value(), -295);
    QTest::keyClick(&fader, Qt::Key_PageDown);
    EXPECT_EQ(fader.value(), -325);
}

TEST(ConsoleFaderTest, KnobLineStandsOnTheScaleMarks) {
    struct Case {
        int minimum, maximum, value;
        double ratio;
    };
    const Case cases[]{{-600, 0, 0, 1.0}, {-600, 0, -600, 0.0}, {-600, 0, -300, 0.5}, {3, 3, 3, 0.0}};
    for (const Look& look : {Look{{82, 220}, Qt::LeftToRight}, Look{{120, 400}, Qt::RightToLeft}}) {
        ScopedLayoutDirection scope(look.direction);
        for (const Case& c : cases) {
            ConsoleFader fader;
            fader.setRange(c.minimum, c.maximum);
            fader.setValue(c.value);
            const QImage image = render_at(fader, look.size);
            const double centre = look.size.width() / 2.0;
            // The travel leaves 18 pixels free at the top and at the bottom. At a height of 220 it
            // runs from y = 202 for the minimum to y = 18 for the maximum, and -300 in -600..0
            // lands at 202 - 0.5 * 184 = 110.
            const double bottom = look.size.height() - 18.0;
            const int y = int(bottom - c.ratio * (bottom - 18.0));
            EXPECT_TRUE(gold(image.pixelColor(int(centre) + 10, y))) << c.value;
            // Eleven pixels above the gold line the sample is still on the knob's pale body; the
            // wide tolerance allows for its shading.
            EXPECT_TRUE(colour_near(image.pixelColor(int(centre) + 10, y - 11), QColor("#e9ecea"), 40)) << c.value;
            // Away from the knob the rail shows, and outside rail and marks the parent.
            const int far = c.ratio > 0.5 ? int(bottom) - 40 : 60;
            EXPECT_TRUE(colour_near(image.pixelColor(int(centre), far), QColor("#111816"), 6)) << c.value;
            EXPECT_EQ(image.pixelColor(2, far).alpha(), 0);
        }
    }
}

// ---- Segmented channel meter ---------------------------------------------------------------

TEST(ChannelMeter, SetValueTruncatesClampsAndRepaintsOnlyOnChange) {
    SegmentedChannelMeter meter;
    EXPECT_EQ(meter.value(), 0);
    EXPECT_EQ(meter.minimumSize(), QSize(32, 220));
    const std::pair<double, int> cases[]{{-5, 0}, {150, 100}, {55.9, 55}, {NAN_VALUE, 0}, {INF_VALUE, 100}, {-INF_VALUE, 0}, {99.99, 99}};
    // Fractions are cut off, then the range 0..100 applies. NaN has no order, so clamping alone
    // would not settle it; it must become 0. The last pair leaves 99 stored, which the repaint
    // checks below start from.
    for (const auto& [given, stored] : cases) {
        meter.setValue(given);
        EXPECT_EQ(meter.value(), stored) << given;
    }
    EXPECT_EQ(test_support::paints_during(meter, [&] { meter.setValue(99); }), 0);
    // 98.5 is stored as 98, which differs from 99 and repaints. The call before it stores the same
    // 99 and must cost no paint.
    EXPECT_EQ(test_support::paints_during(meter, [&] { meter.setValue(98.5); }), 1);
}

TEST(ChannelMeter, LitSegmentsAndBandsAtBothSizes) {
    // The lit count is value * 18 / 100 rounded to the nearest whole number, with halves to the
    // even one: 25 gives 4.5 and lights 4, 75 gives 13.5 and lights 14. The pairs 2 and 3, 63 and
    // 64, 86 and 87 stand on either side of a step.
    const std::pair<int, int> lit_counts[]{{0, 0},   {2, 0},   {3, 1},   {25, 4},  {26, 5},  {55, 10}, {63, 11},
                                           {64, 12}, {75, 14}, {86, 15}, {87, 16}, {97, 17}, {98, 18}, {100, 18}};
    for (const Look& look : {Look{{32, 220}, Qt::LeftToRight}, Look{{50, 400}, Qt::RightToLeft}}) {
        ScopedLayoutDirection scope(look.direction);
        for (const auto& [value, lit] : lit_counts) {
            SegmentedChannelMeter meter;
            meter.setValue(value);
            const QImage image = render_at(meter, look.size);
            // Eighteen segments have 17 gaps of 3 pixels between them, 51 in all. A height of 220
            // leaves 169 / 18, about 9.4 pixels, for each segment.
            const double h = (look.size.height() - 51) / 18.0;
            for (int i = 0; i < 18; ++i) {
                // Segments are numbered from the bottom, so this is the middle of segment i after
                // i segments and i gaps below it.
                const int y = int(look.size.height() - (i + 0.5) * h - i * 3);
                // An unlit segment has one dark colour whatever its band. Lit ones are green for 0
                // to 10, yellow for 11 to 14 and red from 15 on.
                const char* expected = i >= lit ? "#1b2b25" : i >= 15 ? "#ed4549" : i >= 11 ? "#ebc746" : "#24b86f";
                EXPECT_EQ(image.pixelColor(look.size.width() / 2, y), QColor(expected))
                    << "value " << value << " segment " << i;
            }
            EXPECT_EQ(image.pixelColor(0, look.size.height() / 2).alpha(), 0);  // side margin
        }
    }
}

TEST(ChannelMeter, TooShortToHoldItsGapsPaintsNothing) {
    SegmentedChannelMeter meter;
    // Lifts the minimum height of 220. At 40 pixels the 51 for the gaps do not fit, the segment
    // height would be negative, and nothing may be drawn even at full value.
    meter.setMinimumSize(0, 0);
    meter.setValue(100);
    const QImage image = render_at(meter, {20, 40});
    for (int y = 0; y < image.height(); ++y) EXPECT_EQ(image.pixelColor(10, y).alpha(), 0) << y;
}

// ---- Wheel guard ---------------------------------------------------------------------------

namespace {

// A scrolling page of guarded and unguarded controls, with the guard on the application.
class WheelGuardTest : public ::testing::Test {
protected:
    // The controls start at values away from both ends where it matters, so a wheel event that
    // slipped through would show as a change. The scroll bar is placed in mid-range for the same
    // reason, with room to move either way.
    void SetUp() override {
        area.resize(300, 200);
        auto* layout = new QVBoxLayout(page);
        combo = new QComboBox;
        combo->addItems({"a", "b", "c"});
        combo->setCurrentIndex(1);
        spin = new QSpinBox;
        spin->setValue(5);
        slider = new StudioVolumeSlider;
        slider->setRange(0, 100);
        slider->setValue(40);
        fader = new ConsoleFader;
        knob = new RotaryVolumeKnob("MASTER");
        edit = new QLineEdit;
        for (QWidget* widget : std::initializer_list<QWidget*>{combo, spin, slider, fader, knob, edit}) {
            layout->addWidget(widget);
        }
        // Larger than the 300 by 200 area in both directions, so the page can be scrolled. The
        // area itself is not shown here, and the bar's range is set by hand.
        page->setMinimumSize(600, 2000);
        area.setWidget(page);
        bar()->setRange(0, 5000);
        bar()->setValue(1000);
        // A filter on the application sees the events of its objects before they receive them, so
        // the guard needs no installation on each control.
        qApp->installEventFilter(&guard);
    }
    // Takes the guard off the shared application so that tests after this one get ordinary wheel
    // handling.
    void TearDown() override { qApp->removeEventFilter(&guard); }

    QScrollBar* bar() { return area.verticalScrollBar(); }

    ComboWheelGuard guard;
    QScrollArea area;
    // Has no parent until SetUp hands it to the area, which then owns it. The layout makes the
    // controls its children, so the raw pointers below are freed with the area and must not be
    // deleted.
    QWidget* page = new QWidget;
    QComboBox* combo = nullptr;
    QSpinBox* spin = nullptr;
    StudioVolumeSlider* slider = nullptr;
    ConsoleFader* fader = nullptr;
    RotaryVolumeKnob* knob = nullptr;
    QLineEdit* edit = nullptr;
};

}  // namespace

TEST_F(WheelGuardTest, GuardedControlsScrollThePageByRoundedNotches) {
    struct Case {
        QPoint angle, pixels;
        int single_step;
        int change;
    };
    // The results fit round(angle / 120) notches, halves to even, times the larger of 30 and three
    // single steps. With a step of 20 one notch moves 60, with a step of 1 it moves 30. An angle
    // of 60 is half a notch and gives 0, while 180 gives 2 notches and 60. A pixel delta replaces
    // the angle and is used unscaled, and a purely horizontal angle moves nothing.
    const Case cases[]{
        {{0, 120}, {}, 20, -60},  {{0, 120}, {}, 1, -30},  {{0, -240}, {}, 5, 60}, {{0, 60}, {}, 1, 0},
        {{0, -60}, {}, 1, 0},     {{0, 180}, {}, 1, -60},  {{0, 300}, {}, 1, -60}, {{0, 120}, {0, 5}, 1, -5},
        {{120, 0}, {}, 1, 0},     {{0, 0}, {}, 1, 0},
    };
    for (QWidget* target : std::initializer_list<QWidget*>{combo, spin, slider, fader, knob}) {
        for (const Case& c : cases) {
            bar()->setSingleStep(c.single_step);
            // Returns to the same start for each case, since the change is measured from 1000.
            bar()->setValue(1000);
            QWheelEvent event = wheel(c.angle, c.pixels);
            QApplication::sendEvent(target, &event);
            EXPECT_TRUE(event.isAccepted());
            EXPECT_EQ(bar()->value(), 1000 + c.change) << target->metaObject()->className() << " " << c.angle.y();
        }
    }
    // All the wheel events above must have left the controls' own values as SetUp or their
    // constructors set them.
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(spin->value(), 5);
    EXPECT_EQ(slider->value(), 40);
    EXPECT_EQ(fader->value(), 0);
    EXPECT_EQ(knob->value(), 0);
}

TEST_F(WheelGuardTest, TheBarsOwnRangeBoundsTheScroll) {
    bar()->setValue(10);
    // Ten notches ask for at least 300 units with only 10 left, so the bar stops at 0.
    QWheelEvent up = wheel({0, 1200});
    QApplication::sendEvent(slider, &up);
    EXPECT_EQ(bar()->value(), 0);
    // An angle near the int limit must still end at the bar's maximum; an overflow on the way
    // could turn the direction round.
    QWheelEvent huge = wheel({0, -std::numeric_limits<int>::max()});
    QApplication::sendEvent(slider, &huge);
    EXPECT_EQ(bar()->value(), bar()->maximum());
}

TEST_F(WheelGuardTest, ScrollBarsAreSlidersAndMoveTheVerticalBar) {
    for (QScrollBar* scroll : {area.verticalScrollBar(), area.horizontalScrollBar()}) {
        bar()->setSingleStep(20);
        bar()->setValue(1000);
        QWheelEvent event = wheel({0, 120});
        // Calls the filter directly; true means that the event is used up. Even over the
        // horizontal bar it is the vertical one that moves, by 3 * 20 from 1000 to 940.
        EXPECT_TRUE(guard.eventFilter(scroll, &event));
        EXPECT_EQ(bar()->value(), 940);
    }
}

TEST_F(WheelGuardTest, OtherWidgetsAndEventsPassUnchanged) {
    QWheelEvent event = wheel({0, 120});
    // The spin box is guarded but the line edit inside it is not: the guard goes by the object
    // that receives the event. False lets Qt deliver the event as usual, and the bar must not have
    // moved.
    for (QObject* target : std::initializer_list<QObject*>{edit, page, area.viewport(), &area, spin->findChild<QLineEdit*>()}) {
        EXPECT_FALSE(guard.eventFilter(target, &event)) << target->metaObject()->className();
    }
    QEvent other(QEvent::MouseButtonPress);
    EXPECT_FALSE(guard.eventFilter(combo, &other));
    EXPECT_EQ(bar()->value(), 1000);
}

TEST_F(WheelGuardTest, AnOpenComboListKeepsItsWheel) {
    // The list can only count as visible when its window is, so this test shows the area, unlike
    // the others of the fixture.
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    combo->showPopup();
    ASSERT_TRUE(combo->view()->isVisible());
    QWheelEvent event = wheel({0, 120});
    EXPECT_FALSE(guard.eventFilter(combo, &event));
    combo->hidePopup();
    // The exception lasts only while the list is open; once it is closed the same combo box is
    // guarded again.
    EXPECT_TRUE(guard.eventFilter(combo, &event));
}

TEST(WheelGuard, WithoutAScrollAreaTheControlStillIgnoresTheWheel) {
    ComboWheelGuard guard;
    qApp->installEventFilter(&guard);
    QSpinBox spin;
    spin.setValue(5);
    // A plain QSlider, to show that the guard covers the base class and not just the sliders
    // derived from it.
    QSlider slider;
    slider.setValue(10);
    for (QWidget* target : std::initializer_list<QWidget*>{&spin, &slider}) {
        QWheelEvent event = wheel({0, -120});
        QApplication::sendEvent(target, &event);
        EXPECT_TRUE(event.isAccepted());
    }
    EXPECT_EQ(spin.value(), 5);
    EXPECT_EQ(slider.value(), 10);
    // Must come before the last event, which is meant to reach the slider unfiltered, and before
    // the local guard goes out of scope.
    qApp->removeEventFilter(&guard);

    QWheelEvent unguarded = wheel({0, 120});
    QApplication::sendEvent(&slider, &unguarded);
    EXPECT_NE(slider.value(), 10);  // the base slider's own wheel handling, once the guard is gone
}

// ---- Navigation icons ----------------------------------------------------------------------

namespace {

QImage icon_image(const QString& key) {
    // Draws the icon at the size its glyphs are laid out for and converts it to one pixel format,
    // so that two icons can be compared image against image.
    return navigation_icon(key).pixmap(28, 28).toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

TEST(NavigationIcons, SharedRowsMatchAndOtherKeysFallBack) {
    // One key for each distinct glyph. Keys that share a glyph with one of these are compared
    // separately below; adding one here would fail the loop that asks for a difference between
    // each pair.
    const QStringList known{"dashboard", "playing_now_page", "playlist_builder_page", "remembrances_page",
                            "programs_page", "adhan", "cities", "settings", "guide", "contact", "print"};
    const QImage fallback = icon_image("friday_page");
    for (const QString& key : known) {
        const QImage image = icon_image(key);
        EXPECT_EQ(image.size(), QSize(28, 28)) << key.toStdString();
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << key.toStdString();
        EXPECT_NE(image, fallback) << key.toStdString();
        for (const QString& other : known) {
            if (other == key) continue;
            EXPECT_NE(image, icon_image(other)) << key.toStdString() << " " << other.toStdString();
        }
    }
    EXPECT_EQ(icon_image("mixer_page"), icon_image("playing_now_page"));
    EXPECT_EQ(icon_image("calculator"), icon_image("programs_page"));
    EXPECT_EQ(icon_image("commands"), icon_image("settings"));
    // Keys are matched exactly, so a capital letter is enough to miss a glyph and get the
    // fallback.
    for (const char* key : {"occasions_page", "broadcast_windows_page", "", "Dashboard", "general_broadcast_page"}) {
        EXPECT_EQ(icon_image(key), fallback) << key;
    }
    // The fallback is a rounded square from 6 to 22: stroke on its sides, empty inside.
    EXPECT_GT(fallback.pixelColor(6, 14).alpha(), 200);
    EXPECT_EQ(fallback.pixelColor(14, 14).alpha(), 0);
    EXPECT_EQ(fallback.pixelColor(5, 5).alpha(), 0);

    const QIcon first = navigation_icon("dashboard");
    const QIcon second = navigation_icon("dashboard");
    // Each call builds a new icon: Qt gives equal cache keys only to copies of the same one.
    EXPECT_NE(first.cacheKey(), second.cacheKey());
}

TEST(NavigationIcons, StrokesWhereTheGlyphsDrawThem) {
    const QImage rules = icon_image("playlist_builder_page");
    // Three horizontal rules six pixels apart, reaching from about x = 7 to x = 21. Their ends are
    // only partly covered, so the test asks for less alpha there than in the middle.
    for (int y : {8, 14, 20}) {
        EXPECT_TRUE(colour_near(rules.pixelColor(14, y), QColor("#dce9e4"), 2)) << y;
        EXPECT_GT(rules.pixelColor(7, y).alpha(), 100) << y;
        EXPECT_GT(rules.pixelColor(21, y).alpha(), 100) << y;
        EXPECT_EQ(rules.pixelColor(3, y).alpha(), 0) << y;
    }
    EXPECT_EQ(rules.pixelColor(14, 11).alpha(), 0);

    // The Adhan ring is open on the right, around the 3 o'clock direction.
    const QImage ring = icon_image("adhan");
    EXPECT_EQ(ring.pixelColor(21, 13).alpha(), 0);
    EXPECT_EQ(ring.pixelColor(21, 14).alpha(), 0);
    EXPECT_GT(ring.pixelColor(6, 14).alpha(), 200);
    EXPECT_GT(ring.pixelColor(14, 6).alpha(), 200);

    // The question mark is centred on the whole area.
    const QImage guide = icon_image("guide");
    // Starts as an inside-out box, so an icon without strokes leaves right below left and fails
    // the ASSERT instead of yielding a false centre.
    int left = 28, right = -1, top = 28, bottom = -1;
    for (int y = 0; y < 28; ++y) {
        for (int x = 0; x < 28; ++x) {
            // Leaves out faint edge pixels, which would widen the box unevenly.
            if (guide.pixelColor(x, y).alpha() < 60) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    ASSERT_GE(right, left);
    // The pixels run from 0 to 27, so the middle of the area is 13.5. The tolerance allows for the
    // shape of the font's question mark, which the installed font decides.
    EXPECT_NEAR((left + right) / 2.0, 13.5, 1.5);
    EXPECT_NEAR((top + bottom) / 2.0, 13.5, 2.0);
}

// ---- Steady size box -----------------------------------------------------------------------

namespace {

// A label of one line in a steady box, in a row that lays it out; counts the layouts of the row.
struct SteadyRow : QObject {
    QWidget window;
    QLabel* label;
    SteadySizeBox* box;
    int layouts = 0;

    // The stretch takes all the spare width, so the box gets just its hint, and its width shows
    // whether the layout followed. The layout request goes to the window that holds the row, hence
    // the filter there. The count is reset after the first layout, so that the tests see only what
    // they cause themselves.
    explicit SteadyRow(QLabel* content = new QLabel(QStringLiteral("00:10:00"))) : label(content), box(new SteadySizeBox(content)) {
        auto* row = new QHBoxLayout(&window);
        row->addWidget(box);
        row->addStretch(1);
        window.installEventFilter(this);
        window.resize(800, 200);
        window.show();
        settle();
        layouts = 0;
    }
    bool eventFilter(QObject*, QEvent* event) override {
        layouts += event->type() == QEvent::LayoutRequest;
        return false;
    }
    void settle() {
        // One layout pass can post further events, so a single call may return too early.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QTest::qWait(5);
        }
    }
};

}  // namespace

// A clock's label shows each new text as a whole paint of it shows it: seconds that change one
// figure or several, figures of another script, a text of another length, in both directions
// and with the text centred or at its leading side, in a font whose figures kern and one whose
// figures do not. A new last figure repaints little more than that figure.
TEST(SteadyLabel, ANewTextShowsAsAWholePaintShowsIt) {
    QStringList texts;
    // Runs from 09:59:50 to 10:00:12. That takes in changes of the last figure alone, of the last
    // two, and of all six at 10:00:00, as well as the pair "11" at 10:00:11.
    for (int seconds = 35990; seconds <= 36012; ++seconds)
        texts << QTime(0, 0).addSecs(seconds).toString(QStringLiteral("hh:mm:ss"));
    texts << QStringLiteral("١٠:٠٠:٠٩") << QStringLiteral("١٠:٠٠:١٠") << QStringLiteral("10:00 PM") << QStringLiteral("10:01")
          << QStringLiteral("10:02");
    // The window's font, and one that kerns "11".
    for (const char* family : {"", " font-family: 'Liberation Sans';"}) {
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            for (const Qt::Alignment alignment : {Qt::Alignment(Qt::AlignCenter), Qt::AlignLeading | Qt::AlignVCenter}) {
                QWidget window;
                window.setLayoutDirection(direction);
                window.setStyleSheet(QStringLiteral(
                    "QWidget { background: #20343a; } QLabel { color: #f4bd49; font-size: 34px; font-weight: 850;"
                    " letter-spacing: 2px; background: transparent;%1 }").arg(QLatin1String(family)));
                auto* label = new SteadyLabel(QStringLiteral("09:59:49"), &window);
                label->setAlignment(alignment);
                label->setGeometry(7, 5, 256, 46);
                window.resize(270, 56);
                window.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
                for (const QString& text : texts) {
                    // New for each text, so the region holds just the paints of that one change,
                    // and removed before the reference paint.
                    PaintedRegion painted;
                    label->installEventFilter(&painted);
                    label->show_text(text);
                    for (int pass = 0; pass < 4; ++pass) QCoreApplication::processEvents();
                    label->removeEventFilter(&painted);
                    EXPECT_EQ(label->text(), text);
                    // The text before it is 09:59:50, so only the last figure differs and the
                    // repaint must stay below a third of the label's width.
                    if (text == QStringLiteral("09:59:51")) {
                        EXPECT_LT(painted.region.boundingRect().width(), label->width() / 3) << text.toStdString();
                    }
                    const QImage shown = test_support::on_screen(*label);
                    label->repaint();
                    // No tolerance here, unlike the progress strip: a figure painted in place must
                    // match the whole paint to the pixel, kerning and letter spacing included.
                    ASSERT_EQ(test_support::largest_channel_difference(shown, test_support::on_screen(*label)), 0)
                        << text.toStdString() << family << " direction " << direction << " alignment " << alignment;
                }
            }
        }
    }
}

// The box passes on the label's hints whenever they change, whatever changed them: a text of
// another size, another font, a margin; a new text of the same size lays nothing out.
TEST(SteadySizeBox, TellsTheLayoutOfEveryChangeOfTheLabelsHintsAndOfNoOther) {
    SteadyRow row;
    const QSize first = row.label->sizeHint();
    row.label->setText(QStringLiteral("00:09:59"));
    row.settle();
    // Whether both texts are equally wide depends on the font, so the demand for no layout holds
    // only where the hints really are equal.
    if (row.label->sizeHint() == first) {
        EXPECT_EQ(row.layouts, 0);
    }
    // Asks for two things: that a layout ran, and that the box then has the label's new width. The
    // count is cleared at the end so that one step cannot pass on the layouts of the step before.
    const auto follows = [&](const char* step) {
        row.settle();
        EXPECT_GT(row.layouts, 0) << step;
        EXPECT_EQ(row.box->width(), row.label->sizeHint().width()) << step;
        row.layouts = 0;
    };
    row.label->setText(QStringLiteral("1 day 00:09:59"));
    follows("a longer text");
    row.label->setText(QStringLiteral("0"));
    follows("a shorter text");
    QFont larger = row.label->font();
    larger.setPixelSize(40);
    row.label->setFont(larger);
    follows("a larger font");
    row.label->setMargin(9);
    follows("a margin");
    row.label->setStyleSheet(QStringLiteral("padding: 0 14px;"));
    follows("a padding of the style sheet");
    // A label that is no single line of plain text is asked as Qt asks it.
    row.label->setText(QStringLiteral("<b>bold</b> and more"));
    follows("rich text");
    row.label->setWordWrap(true);
    row.label->setText(QStringLiteral("several words that wrap"));
    follows("wrapped text");
}

// A clock's label that takes its seconds as figures in place is not measured for them, and the
// box still passes on every change of its hints: another font between two seconds, a second of
// another width, a text of another length.
TEST(SteadySizeBox, FollowsAClocksLabelThroughItsSeconds) {
    auto* clock = new SteadyLabel(QStringLiteral("00:10:00"));
    SteadyRow row(clock);
    // Layouts are not counted here, as a new second may need none; what matters is that the box's
    // hint and width agree with the label's own.
    const auto follows = [&](const char* step) {
        row.settle();
        EXPECT_EQ(row.box->width(), clock->sizeHint().width()) << step;
        EXPECT_EQ(row.box->sizeHint(), clock->sizeHint()) << step;
    };
    clock->show_text(QStringLiteral("00:09:59"));
    follows("a second");
    QFont larger = clock->font();
    larger.setPixelSize(40);
    clock->setFont(larger);
    follows("a larger font");
    clock->show_text(QStringLiteral("00:09:58"));
    follows("a second in the larger font");
    // No settling between the font and the text, so the box has to notice a change of font that
    // arrives together with a new second.
    clock->setFont(QFont());
    clock->show_text(QStringLiteral("00:09:57"));
    follows("the font back and a second");
    clock->show_text(QStringLiteral("11:11:11"));
    follows("figures of another width");
    clock->show_text(QStringLiteral("1 day 11:11:11"));
    follows("a longer text");
    // setText bypasses show_text, so the next show_text has to start from the text that the label
    // really holds, not from the one it showed last by itself.
    clock->setText(QStringLiteral("00:09:56"));
    clock->show_text(QStringLiteral("00:09:55"));
    follows("a text set as on any label, then a second");
}
