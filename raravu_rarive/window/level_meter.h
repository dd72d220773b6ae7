#pragma once

// The painted level meters. They are passive: the owner pushes linear peaks (sample magnitudes
// as a fraction of full scale, 1.0 = 0 dBFS), which raise the display at once, and calls
// `decay` on its own meter timer to let it fall, until the meter is at rest; every push and
// every decay that changes what shows ends in one repaint request, which Qt merges with any
// still pending, except that while levels come in the pushes repaint for the decays. The master
// and needle meters ask for the pixels of the parts that changed alone.

#include "raravu_rarive/window/opaque_face.h"
#include "raravu_rarive/window/painted_backdrop.h"
#include "raravu_rarive/window/shown_part.h"
#include "raravu_rarive/window/sized_artwork.h"
#include "raravu_rarive/window/studio_widgets.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLine>
#include <QList>
#include <QPainter>
#include <QPoint>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <array>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

class QPainter;

namespace raravu_rarive {

// Pictures of a needle and its glow, one per step from the pivot to the tip in whole pixels,
// which is how the needles are drawn: a needle then costs one picture at each paint, where its
// three soft strokes would be rasterised again in many spans, which the painter hands out to
// other threads. Drawn over a dial, a picture shows what drawing its strokes there does.
class NeedleSprites {
public:
    // The needle from `pivot` to `tip` where it crosses `face`, within `clip`, to which the painter
    // is clipped.
    void draw(QPainter& painter, QPoint pivot, QPoint tip, const QRectF& face, const QRect& clip);

private:
    qreal ratio_ = 0.0;  // the pixel ratio of every picture kept
    std::map<std::pair<int, int>, QPixmap> pixmaps_;
};

// A linear peak as a position from 0 to 100 on a scale linear in decibels from `floor_db`
// to 0 dBFS. The peak is limited to 0..1 first (a peak that is no number counts as full
// scale, as the limits give it); a floor that is not a finite negative number counts as -60.
double peak_to_meter_percent(double peak, double floor_db = -60.0);

// Draws a read-out's `text` in the painter's font, right-aligned and centred upright in `box`,
// as QPainter::drawText places it.
void draw_readout(QPainter& painter, const QRectF& box, const QString& text);

// The dashboard's two-lane master meter: 32 segments per channel, a peak-hold mark, the
// decibel read-out of the recent peak and a clip lamp.
class MasterLevelMeter : public QWidget {
    Q_OBJECT

public:
    explicit MasterLevelMeter(QWidget* parent = nullptr);
    QSize sizeHint() const override;

    void push_levels(double left, double right);
    void push_peak(double peak);
    void decay();
    // Nothing shows, so a decay would change nothing until the next push.
    bool at_rest() const;
    // The clock of the hold and clip-lamp times; none restores the steady clock.
    void set_clock(MonotonicClock clock);

    // The colour of the segment at `ratio` of the lane (0..1) along the green-yellow-red ramp.
    static QColor _segment_colour(double ratio);
    // A read-out's figures for a linear peak of 0..1 as printf writes its decibels with one
    // decimal, none for minus infinity (a peak below -100 dBFS): compared at every push, they are
    // made into text only where a paint draws them.
    using Readout = std::array<char, 12>;
    static Readout _readout_of(double peak);

    std::array<double, 2> _levels{};       // meter percent shown by the bars
    std::array<double, 2> _peak_holds{};   // meter percent of the hold marks
    std::array<double, 2> _peak_linear{};  // recent linear peak of the read-out
    std::array<double, 2> _hold_until{};   // monotonic seconds
    std::array<double, 2> _clip_until{};   // monotonic seconds
    std::array<bool, 2> _clip_lit{};       // the clip lamps as the last decay left them

protected:
    void paintEvent(QPaintEvent* event) override;
    // Gives a painter of the meter nothing of the widget's palette or font.
    void initPainter(QPainter* painter) const override;

private:
    // What one lane shows, part by part.
    struct LaneState {
        int lit = 0;           // segments
        int hold_column = -1;  // of the hold mark; none below 0
        Readout readout{};
        bool lamp = false;
    };
    struct LaneParts {
        ShownPart<int> segments;
        ShownPart<int> hold;
        ShownPart<Readout> readout;
        ShownPart<bool> lamp;
    };
    LaneState _lane_state(int channel, double now) const;
    // Where the screen and the lane's state differ, part by part (an empty rectangle where a part
    // shows its state); with `painted`, the paint of that region that showed `state` has put it on
    // the screen. `ratio`: the device pixels to a point; `face`: the one the meter paints, if any.
    using LaneChanges = std::array<QRect, 4>;
    LaneChanges _lane_changes(int channel, const LaneState& state, const QRegion* painted, qreal ratio, const QPixmap* face);
    void _repaint_changes();
    // What a paint copies its parts from, looked up once for all the rectangles it paints.
    struct Pictures {
        const QPixmap& panel;
        const QPixmap& dark;
        const QPixmap& lit;
        const QPixmap* dark_face;  // none while the backdrop has no opaque picture
        const QPixmap* lit_face;
    };
    Pictures _pictures(qreal ratio);
    // The whole meter showing `states`, within `clip`, to which the painter is clipped.
    void _paint(QPainter& painter, const LaneState (&states)[2], const Pictures& pictures, qreal ratio, const QRect& clip);
    // The pixels of `face` where a lane's read-out with `readout` drawn over them changes them, as
    // a paint of the meter draws it there (none where no pixel changes). Around them the face
    // shows as it is: a picture of the read-out's whole place, kept for every figure, would take
    // several times the memory.
    struct ReadoutPicture {
        QImage picture;
        QPoint at;  // the picture's place in the meter's device pixels
        QRect ink;  // the meter's pixels where the figures show, beside the face's own
    };
    const ReadoutPicture& _readout_picture(const QPixmap& face, int channel, const Readout& readout);
    // The hold mark's `line`, as stroking it with the painter draws it; `panel`: the panel's
    // picture at the size and pixel ratio painted.
    void _draw_hold(QPainter& painter, const QLine& line, const QPixmap& panel);

    MonotonicClock _clock;
    bool _pushed_since_decay = false;  // levels have come in since the last decay
    // The pixel ratio as the last paint read it, for the pushes until the next paint: reading it
    // asks the window's screen at each push. A new ratio repaints the whole window, and that
    // paint reads it anew.
    qreal _pixel_ratio = 0.0;
    std::array<LaneParts, 2> _shown;
    SizedArtwork _panel;     // the panel, the lanes and their labels
    SizedArtwork _segments;  // every segment, dark (variant 0) and lit (1)
    OpaqueFace _dark_face, _lit_face;
    PaintedBackdrop* _backdrop;
    QFont _readout_font;  // made once: a font made at each paint is matched anew
    // The read-outs drawn over the face, one picture per lane and text: a read-out shows another
    // text at nearly every push, and its glyphs, blended anew each time, cost most of a paint,
    // where copying the picture of the same pixels costs a small share of that. Dropped with the
    // face they were drawn over.
    std::map<std::pair<int, Readout>, ReadoutPicture> _readout_pictures;
    qint64 _readouts_face = 0;  // the cache key of that face
    // Where a lane's new read-outs are drawn: the face's pixels about the read-out, a picture of
    // their size and a painter kept on it with the read-out's font. Copying the pixels from the
    // face and setting up a painter and its font for each new figure cost more than drawing it.
    struct ReadoutCanvas {
        QImage ground;
        QImage drawn;
        QPainter painter;  // on `drawn`, and ended before it goes
        QFont font;        // the read-out's font as the painter was given it, and its resolution
        int dpi = 0;
    };
    std::array<ReadoutCanvas, 2> _readout_canvases;
    // A lane's canvas, `drawn` showing the face's `pixels` as they are.
    ReadoutCanvas& _readout_canvas(const QPixmap& face, int channel, const QRect& pixels);
    // The hold marks' pictures by where the mark starts within a device pixel (across, down) and
    // its length; the cache key of the panel they go with.
    std::map<std::tuple<double, double, int>, QPixmap> _hold_marks;
    qint64 _hold_marks_panel = 0;
};

// The clock panel's pair of needle dials. The needles jump up to a new peak and fall back
// smoothly: each channel's target falls at a constant rate per decay step and the needle
// closes a fixed share of its distance to it. Motion is counted in calls, not time.
class StereoNeedleMeter : public QWidget {
    Q_OBJECT

public:
    explicit StereoNeedleMeter(QWidget* parent = nullptr);
    QSize sizeHint() const override;

    void push_levels(double left, double right);
    void decay();
    // Both needles rest at the start of the scale.
    bool at_rest() const;

    std::array<double, 2> _levels{};   // needle position, fraction of the scale
    std::array<double, 2> _targets{};  // where the needle is heading

protected:
    void paintEvent(QPaintEvent* event) override;
    // Gives a painter of the meter nothing of the widget's palette or font.
    void initPainter(QPainter* painter) const override;

private:
    struct NeedleParts {
        ShownPart<QPoint> needle;  // its tip
        ShownPart<bool> lamp;
    };
    // Where the screen and the needles differ, part by part as the master meter's lanes; with
    // `painted`, the paint of that region has put the needles on the screen.
    using NeedleChanges = std::array<QRect, 4>;  // each face's needle and lamp
    NeedleChanges _needle_changes(const QRegion* painted);
    void _repaint_changes();
    // What a paint draws, worked out once for all the rectangles it paints.
    struct Scene {
        const QPixmap* under;  // the dials over the backdrop; none while it has no opaque picture
        const QPixmap& dials;
        const QPixmap& glass;
        std::vector<QRectF> faces;
        std::array<QLine, 2> needles;  // from the pivot to the tip, in whole pixels
    };
    Scene _scene();
    // The whole meter within `clip`, to which the painter is clipped.
    void _paint(QPainter& painter, const Scene& scene, const QRect& clip);

    bool _pushed_since_decay = false;  // levels have come in since the last decay
    std::array<NeedleParts, 2> _shown;
    SizedArtwork _dials;  // under the needles: frame, faces, scales
    OpaqueFace _dial_face;
    SizedArtwork _glass;  // over the needles: captions, PEAK lamps, legends and reflections
    NeedleSprites _needles;
    PaintedBackdrop* _backdrop;
};

// A row of bars, one per band of a spectrum of linear band levels (0..1).
class SpectrumMeter : public QWidget {
    Q_OBJECT

public:
    // A count below one makes a meter without bands.
    explicit SpectrumMeter(QWidget* parent = nullptr, int band_count = 18);
    QSize sizeHint() const override;

    // Samples `bands` onto the meter's bands; any length, an empty list changes nothing.
    void push_bands(const QList<double>& bands);
    void decay();

    std::vector<double> _levels;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SizedArtwork _panel;
    PaintedBackdrop* _backdrop;
};

}  // namespace raravu_rarive
