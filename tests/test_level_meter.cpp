#include "raravu_rarive/window/level_meter.h"
#include "raravu_rarive/window/steady_drop_shadow.h"

#include "support/scheduling_fixtures.h"
#include "support/widget_images.h"

#include <QCoreApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QTest>

#include <gtest/gtest.h>

#include <numbers>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <vector>

using namespace raravu_rarive;
using test_support::colour_near;
using test_support::render_at;
using test_support::ScopedLayoutDirection;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// A clock that moves only when a test moves it.
struct SteppedClock {
    double now = 100.0;
    MonotonicClock source() {
        return [this] { return now; };
    }
};

bool red_lamp(QColor c) { return c.red() > 200 && c.green() < 90 && c.blue() < 100; }

// Pixels in `area` for which `test` holds.
template <typename Test>
int count_pixels(const QImage& image, const QRect& area, Test test) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) n += test(image.pixelColor(x, y)) ? 1 : 0;
    }
    return n;
}

// Whether `test` holds for a pixel within `reach` pixels of `point`: a thin antialiased stroke
// between whole pixels paints its neighbours only in part.
template <typename Test>
bool near_point(const QImage& image, QPoint point, int reach, Test test) {
    return count_pixels(image, QRect(point - QPoint(reach, reach), point + QPoint(reach, reach)) & image.rect(), test) > 0;
}

}  // namespace

// ---- Meter scale ---------------------------------------------------------------------------

TEST(MeterScale, PeaksOnTheSixtyDecibelScale) {
    const std::pair<double, double> cases[]{
        {1.0, 100.0},  {0.98, 99.7075}, {0.5, 89.9657}, {0.1, 66.6667}, {0.01, 33.3333}, {0.001, 0.0},
        {0.0001, 0.0}, {0.0, 0.0},      {-1.0, 0.0},    {2.0, 100.0},   {INF, 100.0},    {-INF, 0.0},
        {NaN, 100.0},  // no number counts as full scale, as the limits give it
    };
    for (const auto& [peak, percent] : cases) EXPECT_NEAR(peak_to_meter_percent(peak), percent, 5e-5) << peak;
    EXPECT_NEAR(peak_to_meter_percent(0.1, -40.0), 50.0, 1e-9);
    for (double floor : {0.0, 5.0, NaN, -INF}) {
        EXPECT_NEAR(peak_to_meter_percent(0.1, floor), 66.6667, 5e-5) << floor;
    }
}

// ---- Master meter levels -------------------------------------------------------------------

class MasterLevels : public ::testing::Test {
protected:
    MasterLevels() { meter.set_clock(clock.source()); }
    SteppedClock clock;
    MasterLevelMeter meter;
};

TEST_F(MasterLevels, NewMeterAndSizes) {
    EXPECT_EQ(meter.minimumSize(), QSize(260, 42));
    EXPECT_EQ(meter.maximumHeight(), 48);
    EXPECT_EQ(meter.sizeHint(), QSize(430, 46));
    meter.decay();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(meter._levels[i], 0.0);
        EXPECT_EQ(meter._peak_holds[i], 0.0);
        EXPECT_EQ(meter._peak_linear[i], 0.0);
        EXPECT_EQ(meter._hold_until[i], 0.0);
        EXPECT_EQ(meter._clip_until[i], 0.0);
    }
}

TEST_F(MasterLevels, PushRaisesLevelsHoldsAndTheClipLamp) {
    meter.push_levels(1.0, 0.0);
    EXPECT_EQ(meter._levels[0], 100.0);
    EXPECT_EQ(meter._peak_holds[0], 100.0);
    EXPECT_EQ(meter._peak_linear[0], 1.0);
    EXPECT_DOUBLE_EQ(meter._hold_until[0], 101.35);
    EXPECT_DOUBLE_EQ(meter._clip_until[0], 102.0);
    EXPECT_EQ(meter._levels[1], 0.0);
    EXPECT_DOUBLE_EQ(meter._hold_until[1], 101.35);  // 0.0 reaches the hold of 0.0
    EXPECT_EQ(meter._clip_until[1], 0.0);

    MasterLevelMeter edge;
    edge.set_clock(clock.source());
    edge.push_levels(0.98, 0.979);
    EXPECT_DOUBLE_EQ(edge._clip_until[0], 102.0);
    EXPECT_EQ(edge._clip_until[1], 0.0);

    clock.now = 100.5;
    meter.push_levels(0.5, 0.5);
    EXPECT_EQ(meter._levels[0], 100.0);
    EXPECT_DOUBLE_EQ(meter._peak_linear[0], 0.72);  // 72 % of the last peak beats 0.5
    EXPECT_DOUBLE_EQ(meter._hold_until[0], 101.35);  // below the hold: not restarted
    EXPECT_DOUBLE_EQ(meter._hold_until[1], 101.85);
}

TEST_F(MasterLevels, OutOfRangeInputIsLimitedLikeTheEnds) {
    MasterLevelMeter reference;
    reference.set_clock(clock.source());
    reference.push_levels(1.0, 0.0);
    meter.push_levels(2.0, -1.0);
    EXPECT_EQ(meter._levels, reference._levels);
    EXPECT_EQ(meter._peak_linear, reference._peak_linear);
    EXPECT_EQ(meter._clip_until, reference._clip_until);

    MasterLevelMeter odd;
    odd.set_clock(clock.source());
    odd.push_levels(NaN, -INF);
    EXPECT_EQ(odd._levels, reference._levels);
    EXPECT_EQ(odd._peak_linear, reference._peak_linear);

    MasterLevelMeter mono;
    mono.set_clock(clock.source());
    MasterLevelMeter stereo;
    stereo.set_clock(clock.source());
    mono.push_peak(0.5);
    stereo.push_levels(0.5, 0.5);
    EXPECT_EQ(mono._levels, stereo._levels);
    EXPECT_EQ(mono._peak_linear, stereo._peak_linear);
    EXPECT_EQ(mono._hold_until, stereo._hold_until);
}

TEST_F(MasterLevels, DecayLowersBarsAndReleasesHoldsAfterTheHoldTime) {
    meter.push_levels(1.0, 1.0);
    const double bars[]{96.4, 92.8, 89.2};
    const double linear[]{0.78, 0.6084, 0.474552};
    for (int step = 0; step < 3; ++step) {
        clock.now += 0.12;
        meter.decay();
        EXPECT_NEAR(meter._levels[0], bars[step], 1e-9);
        EXPECT_NEAR(meter._peak_linear[1], linear[step], 1e-9);
        EXPECT_EQ(meter._peak_holds[0], 100.0);
    }
    clock.now = 101.3499;
    meter.decay();
    EXPECT_EQ(meter._peak_holds[0], 100.0);
    clock.now = 101.35;  // the hold ends exactly now
    meter.decay();
    EXPECT_NEAR(meter._peak_holds[0], 97.6, 1e-9);
    for (int step = 0; step < 60; ++step) {
        meter.decay();
        EXPECT_GE(meter._peak_holds[0], meter._levels[0]);
    }
    EXPECT_EQ(meter._levels[0], 0.0);
    EXPECT_EQ(meter._peak_holds[0], 0.0);
}

TEST_F(MasterLevels, AClockThatStandsStillOrJumps) {
    meter.push_levels(1.0, 1.0);
    for (int step = 0; step < 100; ++step) meter.decay();  // no time passes: the hold stays
    EXPECT_EQ(meter._peak_holds[0], 100.0);
    EXPECT_EQ(meter._levels[0], 0.0);

    clock.now += 3600.0;  // a jump ahead ends the hold at once
    meter.decay();
    EXPECT_NEAR(meter._peak_holds[0], 97.6, 1e-9);

    // Set back by an hour, the clock must not hold the mark or light the lamp for an hour.
    meter.push_levels(1.0, 1.0);
    clock.now -= 3600.0;
    meter.decay();
    EXPECT_NEAR(meter._peak_holds[0], 97.6, 1e-9);

    // A clock that reads no number releases everything rather than holding it for good.
    clock.now = NaN;
    meter.push_levels(1.0, 1.0);
    meter.decay();
    EXPECT_NEAR(meter._peak_holds[0], 97.6, 1e-9);
    clock.now = 200.0;
    meter.decay();
    EXPECT_NEAR(meter._peak_holds[0], 95.2, 1e-9);
}

TEST(MasterSegmentColour, RampStops) {
    struct Case {
        double ratio;
        QColor colour;
    };
    const Case cases[]{
        {0.0, QColor(24, 184, 92)},  {0.5, QColor(59, 217, 80)},  {0.65, QColor(70, 227, 77)},
        {0.8, QColor(243, 223, 38)}, {0.85, QColor(249, 185, 38)}, {1.0, QColor(240, 44, 53)},
        {1.5, QColor("#f02c35")},    {-0.5, QColor(24, 184, 92)}, {NaN, QColor(24, 184, 92)},
        {INF, QColor("#f02c35")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MasterLevelMeter::_segment_colour(c.ratio), c.colour) << c.ratio;
    }
}

// ---- Master meter painting -----------------------------------------------------------------

namespace {

struct MasterGeometry {
    explicit MasterGeometry(QSize size)
        : available(size.width() - 92.0),
          segment_width((available - 1.6 * 31) / 32),
          lane_height((size.height() - 10) / 2.0),
          right(size.width() - 1) {}
    double top(int channel) const { return 4.0 + channel * (lane_height + 2.0); }
    QPoint segment_centre(int channel, int index) const {
        return {int(25 + index * (segment_width + 1.6) + segment_width / 2), int(top(channel) + lane_height / 2)};
    }
    QRect lamp(int channel) const { return {int(right - 6.0), int(top(channel) + lane_height / 2 - 2.0), 4, 4}; }
    double available, segment_width, lane_height, right;
};

}  // namespace

TEST(MasterPainting, LitSegmentsFollowTheLevelAtBothSizes) {
    const std::pair<double, int> cases[]{{100.0, 32}, {50.0, 16}, {3.125, 1}, {1.5625, 0},
                                         {4.6875, 2}, {99.0, 32}, {1.0, 0},   {0.0, 0}};
    for (QSize size : {QSize(430, 46), QSize(260, 42)}) {
        const MasterGeometry geometry(size);
        for (const auto& [level, lit] : cases) {
            MasterLevelMeter meter;
            meter._levels = {level, 100.0 - level};
            const QImage image = render_at(meter, size);
            for (int index = 0; index < 32; ++index) {
                const QColor lit_colour = MasterLevelMeter::_segment_colour((index + 1) / 32.0).lighter(112);
                const QColor left = image.pixelColor(geometry.segment_centre(0, index));
                EXPECT_EQ(colour_near(left, lit_colour, 2), index < lit) << level << " segment " << index;
            }
        }
    }
}

TEST(MasterPainting, HoldMarkReadoutsAndClipLamp) {
    SteppedClock clock;
    for (QSize size : {QSize(430, 46), QSize(260, 48)}) {
        const MasterGeometry geometry(size);
        MasterLevelMeter meter;
        meter.set_clock(clock.source());
        clock.now = 100.0;
        meter.push_levels(1.0, 0.01);
        for (int i = 0; i < 28; ++i) meter.decay();  // bars down to 0; holds still up
        ASSERT_EQ(meter._levels[0], 0.0);
        meter._peak_holds = {100.0, 50.0};
        const QImage image = render_at(meter, size);
        for (int channel = 0; channel < 2; ++channel) {
            const int mark_x = int(25 + geometry.available * meter._peak_holds[channel] / 100.0);
            const int mid = int(geometry.top(channel) + geometry.lane_height / 2);
            const QColor mark = image.pixelColor(mark_x, mid);
            EXPECT_TRUE(mark.red() > 150 && mark.green() > 150) << channel << " " << mark.name().toStdString();
            EXPECT_LT(image.pixelColor(mark_x - 8, mid).red(), 120);
        }
        // Only the left lane clipped; its lamp is lit until the clock reaches the end.
        EXPECT_GE(count_pixels(image, geometry.lamp(0), red_lamp), 4);
        EXPECT_EQ(count_pixels(image, geometry.lamp(1), red_lamp), 0);
        clock.now = 101.999;
        EXPECT_GE(count_pixels(render_at(meter, size), geometry.lamp(0), red_lamp), 4);
        clock.now = 102.0;
        EXPECT_EQ(count_pixels(render_at(meter, size), geometry.lamp(0), red_lamp), 0);
        clock.now = 100.0 - 3600.0;  // set back: the lamp must not light for an hour
        EXPECT_EQ(count_pixels(render_at(meter, size), geometry.lamp(0), red_lamp), 0);
    }
}

// The hold mark shows what stroking it shows, wherever it starts within a device pixel: at
// whole and fractional pixel ratios, at even and odd columns, in both lanes.
TEST(MasterPainting, HoldMarksShowTheirStroke) {
    const QSize size(430, 46);
    const MasterGeometry geometry(size);
    const auto rendered = [&](MasterLevelMeter& meter, qreal ratio) {
        meter.resize(size);
        QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(QColor("#0c4b3e"));
        meter.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    for (const qreal ratio : {1.0, 1.5, 2.0}) {
        for (const double hold : {50.0, 50.3, 77.7, 100.0}) {
            MasterLevelMeter marked;
            marked._peak_holds = {hold, 100.0 - hold / 2};
            MasterLevelMeter plain;
            QImage expected = rendered(plain, ratio);
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(QPen(QColor(0xfffff8c9), 1.5));
            for (int channel = 0; channel < 2; ++channel) {
                const int column = int(25 + geometry.available * marked._peak_holds[channel] / 100.0);
                const double top = geometry.top(channel);
                painter.drawLine(column, int(top + 1), column, int(top + geometry.lane_height - 1));
            }
            painter.end();
            EXPECT_EQ(rendered(marked, ratio), expected) << ratio << " " << hold;
        }
    }
}

TEST(MasterPainting, NoMarkAtZeroAndTheSameInBothDirections) {
    MasterLevelMeter meter;
    const QImage silent = render_at(meter, {430, 46});
    // Unlit segments and no mark: nothing bright anywhere in the lanes.
    EXPECT_EQ(count_pixels(silent, QRect(25, 5, 338, 36), [](QColor c) { return c.red() > 150 && c.alpha() > 200; }),
              0);

    meter.push_levels(0.5, 1.0);
    const QImage ltr = render_at(meter, {430, 46});
    ScopedLayoutDirection scope(Qt::RightToLeft);
    MasterLevelMeter mirrored;
    mirrored.push_levels(0.5, 1.0);
    EXPECT_EQ(render_at(mirrored, {430, 46}), ltr);
}

// The read-out's figures are those printf writes with one decimal: across the scale, at the
// halves of a tenth and the values either side of them, at both ends and beyond them.
TEST(MasterPainting, ReadoutFiguresAsPrintfWritesThem) {
    std::vector<double> peaks{0.0, -1.0, NaN, INF, 1e-05, std::nextafter(1e-05, 0.0), 1.0, 2.0, 1e6};
    for (int step = 0; step <= 200000; ++step) peaks.push_back(std::pow(10.0, -5.0 * step / 200000.0));
    for (int half = -1000; half < 0; ++half) {
        const double peak = std::pow(10.0, (half + 0.5) / 200.0);
        peaks.insert(peaks.end(), {peak, std::nextafter(peak, 0.0), std::nextafter(peak, 1.0)});
    }
    int differing = 0;
    for (const double peak : peaks) {
        std::array<char, 12> printed{};
        if (peak >= 1e-05) std::snprintf(printed.data(), printed.size(), "%.1f", 20.0 * std::log10(peak));
        if (MasterLevelMeter::_readout_of(peak) != printed && ++differing <= 5) ADD_FAILURE() << peak << " " << printed.data();
    }
    EXPECT_EQ(differing, 0);
}

// A read-out's glyphs, placed one after the other, show what laying its text out shows: every
// figure the meter prints, the silent lane's (whose characters come from another font) and a
// text of letters, at whole and fractional pixel ratios, at whole and fractional places.
TEST(MasterPainting, ReadoutsShowWhatTheirLaidOutTextShows) {
    QStringList texts{QStringLiteral("\u2212\u221e dB"), QStringLiteral("-0.0 dB"), QStringLiteral("Peak dB")};
    for (int tenths = -1000; tenths <= 0; ++tenths) texts.append(QString::number(tenths / 10.0, 'f', 1) + QStringLiteral(" dB"));
    QFont font(QStringLiteral("Segoe UI"), 6);
    font.setBold(true);
    font.setKerning(false);
    for (const qreal ratio : {1.0, 1.5, 2.0}) {
        for (const QRectF& box : {QRectF(20, 3, 53, 18), QRectF(20.3, 4.5, 53, 18.5)}) {
            int differing = 0;
            for (const QString& text : texts) {
                QImage images[2];
                for (int way = 0; way < 2; ++way) {
                    images[way] = QImage(QSize(80, 26) * ratio, QImage::Format_RGB32);
                    images[way].setDevicePixelRatio(ratio);
                    images[way].fill(QColor("#0c2b23"));
                    QPainter painter(&images[way]);
                    painter.setRenderHint(QPainter::Antialiasing, true);
                    painter.setFont(font);
                    painter.setPen(QColor("#f7e8b7"));
                    if (way == 0) {
                        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, text);
                    } else {
                        draw_readout(painter, box, text);
                    }
                }
                if (images[0] != images[1] && ++differing <= 3) ADD_FAILURE() << ratio << " " << text.toStdString();
            }
            EXPECT_EQ(differing, 0) << ratio;
        }
    }
}

// A read-out follows the painter's font from one read-out to the next, the glyphs placed one
// after the other and the texts laid out alike.
TEST(MasterPainting, ReadoutsFollowThePaintersFont) {
    const auto drawn = [](const QFont& font, const QString& text, bool as_readout) {
        QImage image(QSize(80, 26), QImage::Format_RGB32);
        image.fill(QColor("#0c2b23"));
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(QColor("#f7e8b7"));
        const QRectF box(20, 3, 53, 18);
        if (as_readout) {
            draw_readout(painter, box, text);
        } else {
            painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, text);
        }
        return image;
    };
    for (const int points : {6, 7, 6}) {
        QFont font(QStringLiteral("Segoe UI"), points);
        font.setBold(true);
        font.setKerning(false);
        for (const QString& text : {QStringLiteral("-12.3 dB"), QStringLiteral("\u2212\u221e dB")})
            EXPECT_EQ(drawn(font, text, true), drawn(font, text, false)) << points << " " << text.toStdString();
    }
}

// ---- Stereo needle meter motion ------------------------------------------------------------

TEST(NeedleMotion, SizesAndAResetMeter) {
    StereoNeedleMeter meter;
    EXPECT_EQ(meter.minimumSize(), QSize(298, 70));
    EXPECT_EQ(meter.maximumHeight(), 74);
    EXPECT_EQ(meter.sizeHint(), QSize(350, 72));
    meter.decay();
    EXPECT_EQ(meter._levels, (std::array<double, 2>{0.0, 0.0}));
    EXPECT_EQ(meter._targets, (std::array<double, 2>{0.0, 0.0}));
}

TEST(NeedleMotion, PushJumpsAndOnlyRaises) {
    StereoNeedleMeter meter;
    meter.push_levels(1.0, 0.1);
    EXPECT_EQ(meter._levels[0], 1.0);
    EXPECT_NEAR(meter._targets[1], 0.666667, 1e-6);
    EXPECT_NEAR(meter._levels[1], 0.666667, 1e-6);
    meter.push_levels(0.5, 0.01);
    EXPECT_EQ(meter._levels[0], 1.0);
    EXPECT_NEAR(meter._levels[1], 0.666667, 1e-6);

    const std::pair<double, double> odd[]{{2.0, 1.0}, {-1.0, 0.0}, {0.001, 0.0}, {INF, 1.0}, {-INF, 0.0}, {NaN, 1.0}};
    for (const auto& [given, target] : odd) {
        StereoNeedleMeter fresh;
        fresh.push_levels(given, given);
        EXPECT_EQ(fresh._targets[0], target) << given;
        EXPECT_EQ(fresh._levels[1], target) << given;
    }
}

TEST(NeedleMotion, WorkedFallFromFullScale) {
    StereoNeedleMeter meter;
    meter.push_levels(1.0, 1.0);
    struct Step {
        int call;
        double target, needle;
    };
    const Step steps[]{{1, 0.945, 0.9824}, {2, 0.89, 0.9528}, {9, 0.505, 0.6182}, {10, 0.45, 0.5644},
                       {18, 0.01, 0.1268}, {19, 0.0, 0.0862}, {20, 0.0, 0.0586}, {28, 0.0, 0.0027}};
    int call = 0;
    for (const Step& step : steps) {
        while (call < step.call) {
            meter.decay();
            ++call;
        }
        EXPECT_NEAR(meter._targets[0], step.target, 5e-5) << call;
        EXPECT_NEAR(meter._levels[1], step.needle, 5e-5) << call;
    }
    meter.decay();
    EXPECT_EQ(meter._levels[0], 0.0);  // call 29 snaps to rest
    EXPECT_EQ(meter._levels[1], 0.0);

    StereoNeedleMeter again;
    again.push_levels(1.0, 1.0);
    for (int i = 0; i < 9; ++i) again.decay();
    again.push_levels(0.5, 0.5);
    EXPECT_NEAR(again._targets[0], 0.8997, 5e-5);
    EXPECT_NEAR(again._levels[0], 0.8997, 5e-5);
}

TEST(NeedleMotion, SnapAndChaseSteps) {
    StereoNeedleMeter meter;
    meter._levels = {0.0025, 0.5};
    meter._targets = {0.0, 0.5};
    meter.decay();
    EXPECT_EQ(meter._levels[0], 0.0);
    EXPECT_NEAR(meter._targets[1], 0.445, 1e-12);
    EXPECT_NEAR(meter._levels[1], 0.4824, 1e-12);
}

// ---- Stereo needle meter painting ----------------------------------------------------------

namespace {

bool needle_green(QColor c) { return c.green() > 200 && c.green() > c.red() + 25 && c.green() > c.blue() + 15; }

struct NeedleGeometry {
    explicit NeedleGeometry(QSize size)
        : face_width((size.width() - 2 - 16) / 2.0),
          face_height(size.height() - 12.0),
          up(2 * face_height - 56),
          across(std::max(up, std::min(face_width * 0.54, (face_width / 2 - 4) / 0.87))),
          base_y(6 + 15 + up) {}
    double centre(int channel) const { return 6 + channel * (face_width + 6) + face_width / 2; }
    // The point `inset` pixels inside the dial's arc at `fraction` of the scale.
    QPoint along(int channel, double inset, double fraction) const {
        const double radians = (150.0 - 120.0 * fraction) * std::numbers::pi / 180.0;
        return QPointF(centre(channel) + (across - inset) * std::cos(radians), base_y - (up - inset) * std::sin(radians))
            .toPoint();
    }
    // The point `share` of the way along the needle standing at `fraction`, from its pivot.
    QPoint on_needle(int channel, double share, double fraction) const {
        const QPointF pivot(centre(channel), base_y);
        return (pivot + share * (QPointF(along(channel, 3, fraction)) - pivot)).toPoint();
    }
    QRect lamp(int channel) const {
        return {int(6 + channel * (face_width + 6) + face_width - 34), 9, 28, 10};
    }
    // The legend's words, centred at the foot of a face.
    QRect legend(int channel) const {
        return {int(centre(channel) - face_width / 4), int(6 + face_height - 10), int(face_width / 2), 8};
    }
    double face_width, face_height, up, across, base_y;
};

}  // namespace

TEST(NeedlePainting, NeedleAnglesAndPeakLampsAtBothSizes) {
    const double cases[]{0.0, 0.5, 0.9499, 0.95, 1.0};
    for (QSize size : {QSize(350, 72), QSize(298, 72), QSize(600, 74)}) {
        const NeedleGeometry geometry(size);
        for (double level : cases) {
            StereoNeedleMeter meter;
            meter._levels = {level, 1.0 - level};
            const QImage image = render_at(meter, size);
            for (int channel = 0; channel < 2; ++channel) {
                const double shown = meter._levels[channel];
                // Near the tip.
                EXPECT_TRUE(near_point(image, geometry.on_needle(channel, 0.9, shown), 2, needle_green))
                    << size.width() << " level " << shown;
                EXPECT_FALSE(near_point(image, geometry.on_needle(channel, 0.9, shown - 0.25), 2, needle_green))
                    << size.width() << " level " << shown;
                // The glass reflection lies over the lamp and lightens it a little.
                const int lit = count_pixels(image, geometry.lamp(channel), [](QColor c) {
                    return c.red() > 230 && c.green() < 140 && c.blue() < 150;
                });
                EXPECT_EQ(lit > 20, shown >= 0.95) << size.width() << " level " << shown;
            }
        }
    }
}

// The caption stays clear of the PEAK lamp down to the meter's narrowest size.
TEST(NeedlePainting, CaptionKeepsClearOfThePeakLamp) {
    auto ink = [](QColor c) { return c.red() < 120; };
    for (QSize size : {QSize(298, 72), QSize(350, 72), QSize(600, 74)}) {
        const NeedleGeometry geometry(size);
        StereoNeedleMeter meter;
        const QImage image = render_at(meter, size);
        for (int channel = 0; channel < 2; ++channel) {
            const QRect lamp = geometry.lamp(channel);
            const QRect before_lamp(lamp.left() - 3, 7, 3, 10);
            EXPECT_EQ(count_pixels(image, before_lamp, ink), 0) << size.width() << " channel " << channel;
            const QRect caption(lamp.left() - 90, 7, 85, 10);
            EXPECT_GT(count_pixels(image, caption, ink), 20) << size.width() << " channel " << channel;
        }
    }
}

// The scale is as wide as its face allows, and the needle at rest lies beside the legend at the
// foot of the face, not across it.
TEST(NeedlePainting, ScaleTicksAndTheNeedleAtRest) {
    for (QSize size : {QSize(350, 72), QSize(298, 70), QSize(600, 74)}) {
        const NeedleGeometry geometry(size);
        StereoNeedleMeter meter;
        const QImage image = render_at(meter, size);
        // The 0 dBFS tick is red, the -30 tick dark; between them only the cream face shows.
        const double tick = 4;
        EXPECT_TRUE(near_point(image, geometry.along(0, tick, 1.0), 1, [](QColor c) { return c.red() - c.green() > 80; }))
            << size.width();
        EXPECT_TRUE(near_point(image, geometry.along(0, tick, 0.5), 1, [](QColor c) { return c.red() < 170; }))
            << size.width();
        EXPECT_FALSE(near_point(image, geometry.along(0, tick, 0.54), 1,
                                [](QColor c) { return c.red() < 170 || c.red() - c.green() > 80; }))
            << size.width();
        // The scale from -40 to 0 dBFS spans more than a third of the face.
        EXPECT_GT(geometry.along(0, 0, 1.0).x() - geometry.along(0, 0, 1.0 / 3).x(), geometry.face_width / 3)
            << size.width();
        for (int channel = 0; channel < 2; ++channel) {
            EXPECT_EQ(count_pixels(image, geometry.legend(channel), needle_green), 0) << size.width();
            EXPECT_TRUE(near_point(image, geometry.on_needle(channel, 0.9, 0.0), 2, needle_green)) << size.width();
        }
    }
}

// The panels, faces and scales are pictures of one size: a resized meter must show them drawn
// at its new size, exactly as a meter made at that size does.
TEST(MeterArtwork, ResizingRedrawsIt) {
    auto check = [](auto make, std::initializer_list<QSize> sizes) {
        auto meter = make();
        render_at(*meter, *sizes.begin());
        for (QSize size : sizes) EXPECT_EQ(render_at(*meter, size), render_at(*make(), size)) << size.width();
    };
    check([] {
        auto meter = std::make_unique<StereoNeedleMeter>();
        meter->push_levels(0.5, 1.0);
        return meter;
    }, {QSize(350, 72), QSize(600, 74), QSize(298, 70)});
    check([] {
        auto meter = std::make_unique<MasterLevelMeter>();
        meter->push_levels(0.5, 0.1);
        return meter;
    }, {QSize(430, 46), QSize(700, 48), QSize(260, 42)});
    check([] {
        auto meter = std::make_unique<SpectrumMeter>();
        meter->push_bands({0.2, 0.9});
        return meter;
    }, {QSize(410, 46), QSize(800, 52), QSize(230, 42)});
}

// The pictures kept between paints hold states as well (a PEAK lamp lit or dark, segments lit
// or dark): a meter painted in one state and then moved to another shows exactly what a meter
// painted in that state alone shows, through lamps going on and off and levels up and down.
TEST(MeterArtwork, AMeterPaintedBeforeShowsItsNewState) {
    const std::array<double, 2> needle_states[]{{0.2, 0.4}, {1.0, 0.3}, {0.3, 0.96}, {0.95, 1.0}, {0.0, 0.0}};
    StereoNeedleMeter needles;
    for (const auto& levels : needle_states) {
        needles._levels = levels;
        StereoNeedleMeter fresh;
        fresh._levels = levels;
        EXPECT_EQ(render_at(needles, {350, 72}), render_at(fresh, {350, 72})) << levels[0] << " " << levels[1];
    }
    const std::array<double, 2> master_states[]{{10.0, 55.0}, {100.0, 0.0}, {48.4, 51.6}, {0.0, 100.0}, {1.5, 98.4}};
    MasterLevelMeter master;
    for (const auto& levels : master_states) {
        master._levels = levels;
        MasterLevelMeter fresh;
        fresh._levels = levels;
        for (QSize size : {QSize(430, 46), QSize(263, 42)})
            EXPECT_EQ(render_at(master, size), render_at(fresh, size)) << levels[0] << " " << levels[1] << " at " << size.width();
    }
}

TEST(NeedlePainting, DirectionIndependentAndSafeWhenSqueezed) {
    StereoNeedleMeter meter;
    meter.push_levels(0.3, 0.9);
    const QImage ltr = render_at(meter, {350, 72});
    {
        ScopedLayoutDirection scope(Qt::RightToLeft);
        StereoNeedleMeter mirrored;
        mirrored.push_levels(0.3, 0.9);
        EXPECT_EQ(render_at(mirrored, {350, 72}), ltr);
    }
    // Forced below its minimum the meter keeps its frame and draws no dial through the pivot.
    StereoNeedleMeter squeezed;
    squeezed.setMinimumSize(0, 0);
    const QImage tiny = render_at(squeezed, {12, 10});
    EXPECT_EQ(count_pixels(tiny, tiny.rect(), needle_green), 0);
    EXPECT_TRUE(render_at(squeezed, {1, 1}).size() == QSize(1, 1));
}

// A paint of a few pixels shows there what a paint of the whole meter shows, at whole and
// fractional pixel ratios, on faces whose edges fall on whole pixels and on faces whose do not,
// wherever the rectangle's edges fall across a needle.
TEST(NeedlePainting, APaintOfAFewPixelsShowsWhatTheWholeShows) {
    for (const qreal ratio : {1.0, 1.5, 2.0}) {
        for (const int width : {350, 351}) {
            StereoNeedleMeter meter;
            meter.resize(width, 72);
            meter._levels = {0.62, 0.97};
            // Rendered where the meter shows it: the region's corner lands at the offset given.
            const auto render = [&](const QRect& region) {
                QImage image((QSizeF(meter.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(ratio);
                image.fill(Qt::transparent);
                meter.render(&image, region.topLeft(), region, {});
                return image;
            };
            const QImage whole = render(meter.rect());
            for (int y = 4; y < 70; y += 7) {
                for (int x = 4; x < width; x += 13) {
                    const QRect part(x, y, 10, 8);
                    // The device pixels wholly within the rectangle.
                    const QRect inside(QPoint(int(std::ceil(x * ratio)), int(std::ceil(y * ratio))),
                                       QPoint(int((x + 10) * ratio) - 1, int((y + 8) * ratio) - 1));
                    const QImage piece = render(part);
                    ASSERT_EQ(piece.copy(inside), whole.copy(inside)) << ratio << " " << width << " at " << x << "," << y;
                }
            }
        }
    }
}

// ---- Spectrum meter ------------------------------------------------------------------------

TEST(SpectrumMeterTest, SamplingTheSpectrumOntoTheBands) {
    auto ramp = [](int count) {
        QList<double> values;
        for (int i = 0; i < count; ++i) values.append((i + 1) / 100.0);
        return values;
    };
    struct Case {
        int values;
        std::vector<int> sampled;  // the value index each of the 18 bands takes
    };
    std::vector<int> halves, doubles, twenty, single(18, 0);
    for (int i = 0; i < 18; ++i) {
        halves.push_back(i / 2);
        doubles.push_back(2 * i);
        twenty.push_back(i * 20 / 18);
    }
    for (const Case& c : {Case{9, halves}, Case{36, doubles}, Case{20, twenty}, Case{1, single}}) {
        SpectrumMeter meter;
        meter.push_bands(ramp(c.values));
        ASSERT_EQ(meter._levels.size(), 18u);
        for (int i = 0; i < 18; ++i) EXPECT_DOUBLE_EQ(meter._levels[i], (c.sampled[i] + 1) / 100.0) << c.values;
    }
    EXPECT_EQ(twenty[8], 8);
    EXPECT_EQ(twenty[9], 10);  // values 9 and 19 are skipped
}

TEST(SpectrumMeterTest, PushOnlyRaisesWithinTheLimitsAndDecayFallsEvenly) {
    SpectrumMeter meter(nullptr, 4);
    EXPECT_EQ(meter.minimumSize(), QSize(230, 42));
    EXPECT_EQ(meter.maximumHeight(), 52);
    EXPECT_EQ(meter.sizeHint(), QSize(410, 46));
    meter.push_bands({0.5, 2.0, -1.0, NaN});
    EXPECT_EQ(meter._levels, (std::vector<double>{0.5, 1.0, 0.0, 1.0}));
    meter.push_bands({0.2, -INF, INF, 0.1});
    EXPECT_EQ(meter._levels, (std::vector<double>{0.5, 1.0, 1.0, 1.0}));
    EXPECT_EQ(test_support::paints_during(meter, [&] { meter.push_bands({}); }), 0);
    EXPECT_EQ(meter._levels, (std::vector<double>{0.5, 1.0, 1.0, 1.0}));
    for (int i = 0; i < 15; ++i) meter.decay();
    EXPECT_NEAR(meter._levels[1], 0.025, 1e-9);
    EXPECT_EQ(meter._levels[0], 0.0);
    meter.decay();
    EXPECT_EQ(meter._levels[1], 0.0);
    EXPECT_EQ(test_support::paints_during(meter, [&] { meter.decay(); }), 0);  // resting bands cost nothing

    for (int count : {0, -3}) {
        SpectrumMeter empty(nullptr, count);
        EXPECT_TRUE(empty._levels.empty());
        empty.push_bands({1.0});
        empty.decay();
        const QImage image = render_at(empty, {230, 42});
        EXPECT_EQ(count_pixels(image, image.rect(), [](QColor c) { return c.green() > 150 && c.alpha() > 200; }), 0);
    }
}

TEST(SpectrumMeterTest, BarsHeightsAndColoursAtBothSizesAndDirections) {
    const std::pair<double, const char*> bands[]{{0.0, "#2bc477"}, {0.679, "#2bc477"}, {0.68, "#f0c84b"},
                                                 {0.88, "#ed3f45"}, {1.0, "#ed3f45"},  {0.3, "#2bc477"}};
    for (QSize size : {QSize(410, 46), QSize(230, 52)}) {
        for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            ScopedLayoutDirection scope(direction);
            SpectrumMeter meter(nullptr, 6);
            QList<double> values;
            for (const auto& band : bands) values.append(band.first);
            meter.push_bands(values);
            const QImage image = render_at(meter, size);
            const double outer_width = size.width() - 2.0;
            const double bar_width = (outer_width - 16 - 15) / 6;
            const double usable = size.height() - 12.0;
            const double base = size.height() - 1 - 5.0;
            for (int i = 0; i < 6; ++i) {
                const auto& [value, colour] = bands[i];
                const int x = int(9 + i * (bar_width + 3) + bar_width / 2);
                const double height = std::max(2.0, usable * value);
                EXPECT_EQ(image.pixelColor(x, int(base - height / 2)), QColor(colour)) << i;
                EXPECT_NE(image.pixelColor(x, int(base - height - 2)), QColor(colour)) << i;  // above the bar
            }
        }
    }
}

TEST(SpectrumMeterTest, ManyBandsKeepTheirMinimumWidth) {
    SpectrumMeter meter(nullptr, 100);
    meter.push_bands({1.0});
    const QImage image = render_at(meter, {230, 42});
    // Bars 3 wide at a 6-pixel pitch run past the panel and are cut off at the widget's edge.
    EXPECT_EQ(image.pixelColor(9 + 30 * 6 + 1, 20), QColor("#ed3f45"));
    EXPECT_EQ(image.pixelColor(9 + 30 * 6 + 4, 20).red() < 200, true);
}

// ---- Repainting ------------------------------------------------------------------------------

namespace {

// Decays `meter` `times` times as its 120 ms timer would, and answers the paints it took.
template <typename Meter>
int paints_over_decays(Meter& meter, int times) {
    int paints = 0;
    for (int i = 0; i < times; ++i) paints += test_support::paints_during(meter, [&] { meter.decay(); });
    return paints;
}

}  // namespace

// The decays run for the life of the window: a meter at rest must cost nothing, one that falls
// repaints until it is at rest, and the clip lamp going out is still shown.
TEST(MeterRepaint, AMeterAtRestRepaintsNothingAndAFallingOneUntilItRests) {
    SteppedClock clock;
    MasterLevelMeter master;
    master.set_clock(clock.source());
    StereoNeedleMeter needles;
    SpectrumMeter spectrum(nullptr, 16);
    for (QWidget* widget : std::initializer_list<QWidget*>{&master, &needles, &spectrum}) widget->resize(widget->sizeHint());
    EXPECT_EQ(paints_over_decays(master, 5), 0);
    EXPECT_EQ(paints_over_decays(needles, 5), 0);
    EXPECT_EQ(paints_over_decays(spectrum, 5), 0);
    EXPECT_TRUE(master.at_rest());
    EXPECT_TRUE(needles.at_rest());

    master.push_levels(1.0, 1.0);  // full scale: bars, holds, read-outs and the clip lamps
    needles.push_levels(1.0, 1.0);
    spectrum.push_bands(QList<double>(16, 1.0));
    EXPECT_FALSE(master.at_rest());
    EXPECT_FALSE(needles.at_rest());
    EXPECT_GT(paints_over_decays(needles, 5), 0);
    EXPECT_GT(paints_over_decays(spectrum, 5), 0);
    EXPECT_GT(paints_over_decays(master, 5), 0);
    // Past the hold the bars and marks fall to rest while the clip lamp still burns.
    clock.now += 1.5;
    paints_over_decays(master, 100);
    paints_over_decays(needles, 300);
    paints_over_decays(spectrum, 300);
    EXPECT_EQ(paints_over_decays(master, 5), 0);
    EXPECT_EQ(paints_over_decays(needles, 5), 0);
    EXPECT_EQ(paints_over_decays(spectrum, 5), 0);
    EXPECT_TRUE(needles.at_rest());
    EXPECT_FALSE(master.at_rest()) << "the decays would stop before the clip lamp goes out";
    clock.now += 0.6;
    EXPECT_EQ(paints_over_decays(master, 5), 1) << "the clip lamp going out is not shown";
    EXPECT_TRUE(master.at_rest());
    const QImage rested = render_at(master, master.sizeHint());
    EXPECT_EQ(count_pixels(rested, rested.rect(), red_lamp), 0) << "the clip lamp stays lit";
}

// Levels come in several times per decay while anything plays: the next push repaints what a
// decay changed, and a decay repaints itself only once no level has come since the last one.
TEST(MeterRepaint, WhileLevelsComeInThePushesRepaintForTheDecays) {
    MasterLevelMeter master;
    StereoNeedleMeter needles;
    const auto check = [](auto& meter, const char* name) {
        meter.resize(meter.sizeHint());
        EXPECT_EQ(test_support::paints_during(meter, [&] { meter.push_levels(0.9, 0.8); }), 1) << name;
        EXPECT_EQ(test_support::paints_during(meter, [&] { meter.decay(); }), 0) << name << ": a decay amid levels";
        EXPECT_EQ(test_support::paints_during(meter, [&] { meter.push_levels(0.1, 0.1); }), 1) << name;
        EXPECT_EQ(test_support::paints_during(meter, [&] { meter.decay(); }), 0) << name << ": a decay amid levels";
        EXPECT_EQ(test_support::paints_during(meter, [&] { meter.decay(); }), 1) << name << ": the levels stopped";
        EXPECT_EQ(test_support::paints_during(meter, [&] { meter.decay(); }), 1) << name << ": still falling";
    };
    check(master, "master");
    check(needles, "needles");
}

// The master and needle meters repaint the pixels of the parts that changed alone. Whatever
// the levels do, and when a window exposes a piece of a part that changed, the screen must
// show what painting the whole meter shows (a decay amid levels leaves its change to the next
// push, or to the next decay once they stop).
TEST(MeterRepaint, TheScreenShowsWhatAWholePaintShows) {
    SteppedClock clock;
    // On a card with a drop shadow, as the dashboard holds the master meter.
    const auto check = [](QWidget& meter, const std::vector<std::function<void()>>& steps, const char* name) {
        QWidget window;
        window.setAutoFillBackground(true);
        window.setPalette(QColor("#20343a"));
        QWidget* card = new QWidget(&window);
        card->setGeometry(QRect(QPoint(20, 16), meter.sizeHint() + QSize(14, 10)));
        card->setAutoFillBackground(true);
        card->setPalette(QColor("#0c4b3e"));
        auto* shadow = new SteadyDropShadow(card);
        shadow->setBlurRadius(18);
        shadow->setOffset(0, 4);
        card->setGraphicsEffect(shadow);
        meter.setParent(card);
        meter.setGeometry(QRect(QPoint(7, 5), meter.sizeHint()));
        window.resize(card->geometry().size() + QSize(50, 50));
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        for (std::size_t step = 0; step < steps.size(); ++step) {
            steps[step]();
            // A paint asks for the rest of a part it covered in part once it is over.
            for (int pass = 0; pass < 4; ++pass) QCoreApplication::processEvents();
            const QImage shown = test_support::on_screen(meter);
            meter.repaint();
            const bool same = shown == test_support::on_screen(meter);
            EXPECT_TRUE(same) << name << " after step " << step;
            if (!same) break;
        }
        meter.setParent(nullptr);
    };
    MasterLevelMeter master;
    master.set_clock(clock.source());
    const auto decays = []<typename Meter>(Meter& meter, int times) -> std::function<void()> {
        return [&meter, times] {
            for (int i = 0; i < times; ++i) meter.decay();
        };
    };
    check(master,
          {[&] { master.push_levels(0.9, 0.2); }, [&] { master.push_levels(0.05, 1.0); }, decays(master, 2),
           [&] { master.push_levels(0.3, 0.31); }, decays(master, 3),
           [&] {
               clock.now += 1.5;  // the holds fall; the clip lamp still burns
               master.decay();
           },
           decays(master, 6), [&] {
               // A strip across the left lane: every part of it that changes shows there in part.
               master._levels[0] = 80.0;
               master._peak_linear[0] = 0.4;
               master.update(QRect(0, 10, master.width(), 4));
           },
           [&] {
               clock.now += 1.0;  // the lamp goes out
               master.decay();
           },
           decays(master, 40)},
          "master");
    StereoNeedleMeter needles;
    check(needles,
          {[&] { needles.push_levels(1.0, 0.3); }, decays(needles, 2), [&] { needles.push_levels(0.2, 0.96); },
           decays(needles, 4), [&] {
               needles._levels[0] = 0.5;  // the lamp stays dark
               needles.update(QRect(0, 30, needles.width() / 2, 3));
           },
           decays(needles, 40)},
          "needles");
}

// Figures that show again come from a picture of the pixels they changed the first time: they
// look as they did then, the silent lane's among them, and the meter around them as well. Making
// the pictures leaves nothing in the log.
TEST(MeterRepaint, FiguresShownAgainLookAsTheFirstTime) {
    const test_support::WarningCapture warnings;
    QWidget window;
    window.setAutoFillBackground(true);
    window.setPalette(QColor("#20343a"));
    auto* meter = new MasterLevelMeter(&window);
    meter->setGeometry(QRect(QPoint(10, 10), meter->sizeHint()));
    window.resize(meter->sizeHint() + QSize(20, 20));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return meter->testAttribute(Qt::WA_OpaquePaintEvent); }));
    for (const std::array<double, 2> peaks : {std::array{0.5, 0.02}, std::array{1.0, 0.0}, std::array{0.000011, 0.9999}}) {
        meter->_peak_linear = peaks;
        meter->repaint();
        const QImage first = test_support::on_screen(*meter);
        for (int again = 0; again < 2; ++again) {
            meter->repaint();
            EXPECT_EQ(test_support::on_screen(*meter), first) << peaks[0] << " " << peaks[1] << " " << again;
        }
    }
    EXPECT_EQ(warnings.warnings(), QStringList());
}

// A read-out is drawn with what lies beneath it: after the card beneath changed, a figure shown
// before shows the new card, as it does on a meter that never saw the old one.
TEST(MeterRepaint, AReadoutShowsWhatLiesBeneathItNow) {
    QWidget window;
    window.setAutoFillBackground(true);
    window.setPalette(QColor("#20343a"));
    QWidget* card = new QWidget(&window);
    const QSize size(430, 46);
    card->setGeometry(10, 10, size.width() + 20, 2 * size.height() + 30);
    card->setAutoFillBackground(true);
    card->setPalette(QColor("#0c4b3e"));
    MasterLevelMeter* meters[2]{new MasterLevelMeter(card), new MasterLevelMeter(card)};
    meters[0]->setGeometry(QRect(QPoint(10, 10), size));
    meters[1]->setGeometry(QRect(QPoint(10, 20 + size.height()), size));
    window.resize(card->geometry().size() + QSize(20, 20));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto settled = [&] {
        return QTest::qWaitFor([&] {
            return meters[0]->testAttribute(Qt::WA_OpaquePaintEvent) && meters[1]->testAttribute(Qt::WA_OpaquePaintEvent);
        });
    };
    const auto show_peaks = [](MasterLevelMeter& meter) {
        meter._peak_linear = {0.5, 0.02};
        meter.repaint();
    };
    ASSERT_TRUE(settled());
    // Shown twice, as figures that keep showing are: the second time from a picture of them.
    show_peaks(*meters[0]);
    show_peaks(*meters[0]);
    card->setPalette(QColor("#6b1f52"));
    ASSERT_TRUE(settled());
    for (MasterLevelMeter* meter : meters) show_peaks(*meter);
    EXPECT_EQ(test_support::on_screen(*meters[0]), test_support::on_screen(*meters[1]));
}
