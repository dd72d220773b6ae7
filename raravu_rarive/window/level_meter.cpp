#include "raravu_rarive/window/level_meter.h"

#include "raravu_rarive/core/text.h"
#include "raravu_rarive/process/watchdog.h"
#include "raravu_rarive/window/following_glyphs.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QRawFont>
#include <QStaticText>

#include <algorithm>
#include <iterator>
#include <numbers>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <utility>

namespace raravu_rarive {

namespace {

QColor hex(const char* name) { return QColor(QLatin1String(name)); }

// The larger of 0 and the smaller of 1 and `value`, compared in this order: a value that is no
// number thus counts as 1, and nothing outside 0..1 is ever stored.
double limit_unit(double value) {
    const double upper = value < 1.0 ? value : 1.0;
    return upper > 0.0 ? upper : 0.0;
}

// A timed state (peak hold, clip lamp) runs while the clock is below its end. An end further
// ahead than the state ever lasts means that the clock was set back: the state is over then,
// rather than held for as long as the clock was moved. The margin absorbs rounding.
bool still_running(double now, double until, double length) {
    return now < until && until - now <= length + 1e-3;
}

QFont meter_font(const char* family, int point_size) {
    QFont font(QLatin1String(family), point_size);
    font.setBold(true);
    return font;
}

// The read-outs' figures stand where their advances put them, with no kerning: see draw_readout.
QFont readout_font() {
    QFont font = meter_font("Segoe UI", 6);
    font.setKerning(false);
    return font;
}

// A readout's text laid out once, for a text whose glyphs cannot simply follow each other; laid
// out again in another font or at another resolution.
void draw_laid_out(QPainter& painter, const QRectF& box, const QString& text) {
    static QHash<QString, QStaticText> laid_out;
    static std::pair<QFont, int> laid_out_in;
    const std::pair<QFont, int> font(painter.font(), painter.device()->logicalDpiY());
    // Only texts with a character the font lacks come here: a handful at most.
    if (laid_out.size() > 64 || font != laid_out_in) {
        laid_out.clear();
        laid_out_in = font;
    }
    auto found = laid_out.find(text);
    if (found == laid_out.end()) {
        found = laid_out.insert(text, QStaticText(text));
        found->setTextFormat(Qt::PlainText);
        found->prepare(QTransform(), painter.font());
    }
    const QSizeF size = found->size();
    painter.drawStaticText(QPointF(box.right() - size.width(), box.top() + (box.height() - size.height()) / 2), *found);
}

// The raw font of the painter's font and the metrics that place a read-out upright, kept for the
// last font and resolution asked for: making either looks up the font's engine at every read-out
// drawn (a painter's font is matched anew). Dropped before the application's fonts go.
struct ReadoutTypeface {
    QFont font;
    int dpi = 0;
    QRawFont raw;
    qreal ascent = 0.0;
    qreal height = 0.0;
};

const ReadoutTypeface& readout_typeface(const QPainter& painter) {
    static ReadoutTypeface* made = nullptr;
    if (!made) {
        made = new ReadoutTypeface;
        qAddPostRoutine([] {
            delete made;
            made = nullptr;
        });
    }
    const int dpi = painter.device()->logicalDpiY();
    if (!made->raw.isValid() || made->dpi != dpi || made->font != painter.font()) {
        made->font = painter.font();
        made->dpi = dpi;
        made->raw = QRawFont::fromFont(made->font);
        const QFontMetricsF metrics(made->font);
        made->ascent = metrics.ascent();
        made->height = metrics.height();
    }
    return *made;
}

}  // namespace

// A new figure shows at nearly every push, and laying its text out shapes it anew each time:
// most of what drawing a read-out cost while the figures were new. The figures, the point and
// the unit have no kerning between them (the meters' font keeps it off), so each glyph follows
// the advance of the one before, where the layout places it too. A text with a character the
// font lacks (the minus and the infinity of a silent lane) is laid out, as is every text at a
// fractional scale.
void draw_readout(QPainter& painter, const QRectF& box, const QString& text) {
    const ReadoutTypeface& typeface = readout_typeface(painter);
    const QRawFont& font = typeface.raw;
    const QList<quint32> glyphs = font.glyphIndexesForString(text);
    if (!paints_whole_pixels(painter) || glyphs.size() != text.size() || glyphs.contains(0))
        return draw_laid_out(painter, box, text);
    QList<QPointF> positions;
    positions.reserve(glyphs.size());
    double x = 0.0;
    for (const QPointF& advance : font.advancesForGlyphIndexes(glyphs)) {
        positions.append(QPointF(x, 0.0));
        x += advance.x();
    }
    QGlyphRun run;
    run.setRawFont(font);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    painter.drawGlyphRun(QPointF(box.right() - x, box.top() + (box.height() - typeface.height) / 2 + typeface.ascent), run);
}

namespace {

// Calls `paint` once for each rectangle of `region` with that rectangle, the painter clipped to
// it. Clipped to a region of several rectangles, every picture and fill is drawn span by span,
// and the painter hands a fill of many spans to threads of its own, waking them at each paint.
// A region of one rectangle is the clip that the paint event set already.
template <typename Paint>
void paint_each_rect(QPainter& painter, const QRegion& region, Paint&& paint) {
    if (region.rectCount() == 1) return paint(region.boundingRect());
    for (const QRect& part : region) {
        painter.save();
        painter.setClipRect(part);
        paint(part);
        painter.restore();
    }
}

// The size-dependent artwork of each meter, below with its meter's painting.
void paint_master_panel(QPainter& painter, const QSize& size, unsigned);
void paint_master_segments(QPainter& painter, const QSize& size, unsigned lit);
void paint_needle_dials(QPainter& painter, const QSize& size, unsigned);
void paint_needle_glass(QPainter& painter, const QSize& size, unsigned lamps_lit);
void paint_spectrum_panel(QPainter& painter, const QSize& size, unsigned);

constexpr double HOLD_SECONDS = 1.35;
constexpr double CLIP_SECONDS = 2.0;
constexpr double CLIP_PEAK = 0.98;

}  // namespace

double peak_to_meter_percent(double peak, double floor_db) {
    if (!(floor_db < 0.0) || !std::isfinite(floor_db)) floor_db = -60.0;
    peak = limit_unit(peak);
    if (peak <= 0.0) return 0.0;
    const double db = std::max(floor_db, 20.0 * std::log10(peak));
    return std::clamp((db - floor_db) / -floor_db * 100.0, 0.0, 100.0);
}

// ---- Master meter: levels ------------------------------------------------------------------

MasterLevelMeter::MasterLevelMeter(QWidget* parent)
    : QWidget(parent),
      _clock(monotonic_seconds),
      _panel(paint_master_panel),
      _segments(paint_master_segments),
      _backdrop(new PaintedBackdrop(this)),
      _readout_font(readout_font()) {
    setMinimumSize(260, 42);
    setMaximumHeight(48);
}

QSize MasterLevelMeter::sizeHint() const { return {430, 46}; }

void MasterLevelMeter::set_clock(MonotonicClock clock) {
    _clock = clock ? std::move(clock) : MonotonicClock(monotonic_seconds);
}

void MasterLevelMeter::push_levels(double left, double right) {
    const double now = _clock();
    const double samples[2]{left, right};
    for (int index = 0; index < 2; ++index) {
        const double peak = limit_unit(samples[index]);
        const double value = peak_to_meter_percent(peak);
        _levels[index] = std::max(_levels[index], value);
        _peak_linear[index] = std::max(_peak_linear[index] * 0.72, peak);
        if (value >= _peak_holds[index]) {
            _peak_holds[index] = value;
            _hold_until[index] = now + HOLD_SECONDS;
        }
        if (peak >= CLIP_PEAK) _clip_until[index] = now + CLIP_SECONDS;
    }
    _pushed_since_decay = true;
    _repaint_changes();
}

void MasterLevelMeter::push_peak(double peak) { push_levels(peak, peak); }

// A decay that changes nothing repaints nothing: the owner's timer may tick once more after
// the meter has come to rest. Nor does one that follows levels pushed since the last decay:
// levels are coming in then, several per decay, and the next push repaints what this decay
// changed with its own, within a fraction of the decay's period. Only when they stop does a
// decay repaint: one paint per level instead of one more per decay.
void MasterLevelMeter::decay() {
    const double now = _clock();
    const auto shown = std::tuple(_levels, _peak_holds, _peak_linear, _clip_lit);
    for (int index = 0; index < 2; ++index) {
        _levels[index] = std::max(0.0, _levels[index] - 3.6);
        _peak_linear[index] *= 0.78;
        // Below this the read-out shows minus infinity already.
        if (_peak_linear[index] < 1e-05) _peak_linear[index] = 0.0;
        if (!still_running(now, _hold_until[index], HOLD_SECONDS)) {
            _peak_holds[index] = std::max(_levels[index], _peak_holds[index] - 2.4);
        }
        _clip_lit[index] = still_running(now, _clip_until[index], CLIP_SECONDS);
    }
    if (std::tuple(_levels, _peak_holds, _peak_linear, _clip_lit) != shown && !_pushed_since_decay) _repaint_changes();
    _pushed_since_decay = false;
}

bool MasterLevelMeter::at_rest() const {
    constexpr std::array<double, 2> NOTHING{};
    return _levels == NOTHING && _peak_holds == NOTHING && _peak_linear == NOTHING && _clip_lit == std::array<bool, 2>{};
}

QColor MasterLevelMeter::_segment_colour(double ratio) {
    struct Stop {
        double at;
        int red, green, blue;
    };
    static constexpr Stop STOPS[]{
        {0.0, 24, 184, 92}, {0.65, 70, 227, 77}, {0.8, 243, 223, 38}, {0.9, 255, 146, 37}, {1.0, 240, 44, 53},
    };
    // Below the ramp (and for no number at all) the ramp's first colour.
    if (!(ratio >= 0.0)) ratio = 0.0;
    for (std::size_t i = 0; i + 1 < std::size(STOPS); ++i) {
        const Stop& first = STOPS[i];
        const Stop& second = STOPS[i + 1];
        if (second.at < ratio) continue;
        const double amount = second.at == first.at ? 0.0 : (ratio - first.at) / (second.at - first.at);
        auto mix = [amount](int from, int to) { return int(round_half_even(from + (to - from) * amount)); };
        return QColor(mix(first.red, second.red), mix(first.green, second.green), mix(first.blue, second.blue));
    }
    return hex("#f02c35");
}

// ---- Master meter: painting ----------------------------------------------------------------

// The meters' texts are fixed English labels and numbers; the painter keeps them left to
// right, so the Arabic interface neither mirrors their alignment nor reorders "-40" as "40-".

namespace {

constexpr int MASTER_SEGMENTS = 32;
constexpr double MASTER_LABEL_WIDTH = 18.0;
constexpr double MASTER_READOUT_WIDTH = 58.0;
constexpr double MASTER_SEGMENT_GAP = 1.6;
constexpr double MASTER_LANE_GAP = 2.0;

// Where the master meter's parts lie at a given size.
struct MasterLayout {
    explicit MasterLayout(const QSize& size)
        : outer(QRectF(QRect(QPoint(0, 0), size)).adjusted(1, 1, -1, -1)),
          left(outer.left() + 6.0 + MASTER_LABEL_WIDTH),
          available(std::max(1.0, outer.width() - MASTER_LABEL_WIDTH - MASTER_READOUT_WIDTH - 14.0)),
          segment_width(std::max(2.0, (available - MASTER_SEGMENT_GAP * (MASTER_SEGMENTS - 1)) / MASTER_SEGMENTS)),
          lane_height(std::max(8.0, (outer.height() - 6.0 - MASTER_LANE_GAP) / 2.0)) {}
    double top(int channel) const { return outer.top() + 3.0 + channel * (lane_height + MASTER_LANE_GAP); }
    QRectF lane(int channel) const { return {left, top(channel), available, lane_height}; }

    QRectF outer;
    double left, available, segment_width, lane_height;
};

void paint_master_panel(QPainter& painter, const QSize& size, unsigned) {
    const MasterLayout layout(size);
    painter.setPen(QPen(QColor(232, 201, 119, 205), 1.2));
    painter.setBrush(QColor(9, 26, 23, 165));
    painter.drawRoundedRect(layout.outer, 9, 9);
    painter.setFont(meter_font("Segoe UI", 6));
    for (int channel = 0; channel < 2; ++channel) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(2, 13, 11, 210));
        painter.drawRoundedRect(layout.lane(channel), 3.0, 3.0);
        painter.setPen(hex("#dfffe7"));
        painter.drawText(QRectF(layout.outer.left() + 4.0, layout.top(channel), MASTER_LABEL_WIDTH, layout.lane_height),
                         Qt::AlignCenter, channel == 0 ? QStringLiteral("L") : QStringLiteral("R"));
    }
}

// Every segment of both lanes, all lit (`lit` 1) or all dark (0).
void paint_master_segments(QPainter& painter, const QSize& size, unsigned lit) {
    const MasterLayout layout(size);
    painter.setPen(Qt::NoPen);
    for (int channel = 0; channel < 2; ++channel) {
        const double top = layout.top(channel);
        for (int index = 0; index < MASTER_SEGMENTS; ++index) {
            QColor colour = MasterLevelMeter::_segment_colour((index + 1) / double(MASTER_SEGMENTS));
            if (lit) {
                colour = colour.lighter(112);
            } else {
                colour.setAlpha(38);
            }
            painter.setBrush(colour);
            painter.drawRoundedRect(QRectF(layout.left + index * (layout.segment_width + MASTER_SEGMENT_GAP), top + 1.5,
                                           layout.segment_width, layout.lane_height - 3.0),
                                    1.4, 1.4);
        }
    }
}

}  // namespace

namespace {

// Where the lit segments of a lane end, in whole device pixels: left of it the lane shows the
// lit picture, from it on the dark one. The gap between two segments is wider than the pixel
// their soft edges share at most, so no pixel holds parts of both.
double lit_split(const MasterLayout& layout, int active, int width, qreal ratio) {
    const double first_dark = active >= MASTER_SEGMENTS ? width
                              : active <= 0          ? 0.0
                                                     : layout.left + active * (layout.segment_width + MASTER_SEGMENT_GAP);
    return std::floor(first_dark * ratio) / ratio;
}

// The hold mark's line at `column`, from one pixel below the lane's top to one above its foot.
QLine hold_line(const MasterLayout& layout, int channel, int column) {
    const double top = layout.top(channel);
    return {column, int(top + 1), column, int(top + layout.lane_height - 1)};
}

// As numbers: a name is parsed at each paint.
constexpr QRgb READOUT_COLOUR = 0xfff7e8b7;
constexpr QRgb HOLD_COLOUR = 0xfffff8c9;
constexpr QRgb LAMP_COLOUR = 0xffff2438;
// Pictures of read-outs kept at most: every figure of both lanes, the tenths from -100.0 to 0.0 dB
// and minus infinity, some thousand each. Over hours of programme a lane shows nearly all of
// them, its fades going down through the quiet ones: fewer would drop them all again and again.
constexpr std::size_t MOST_READOUT_PICTURES = 2048;

// Where a lane's read-out stands: right-aligned in a box beside the lane.
QRectF readout_box(const MasterLayout& layout, int channel) {
    return {layout.lane(channel).right() + 4.0, layout.top(channel), 53.0, layout.lane_height};
}

// The device pixels about a lane's read-out: from two pixels beyond the lane, which neither a
// segment's soft edge nor the hold mark's reaches, to the meter's right edge, the clip lamp's
// place among them.
QRect readout_pixels(const MasterLayout& layout, int channel, int width, qreal ratio) {
    const double left = std::floor(layout.lane(channel).right()) + 2.0;
    const QRectF area(left, layout.top(channel), width - left, layout.lane_height);
    return QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect();
}

// Where a lane's clip lamp stands, at the meter's right edge.
QRectF lamp_box(const MasterLayout& layout, int channel) {
    return {layout.outer.right() - 6.0, layout.top(channel) + layout.lane_height / 2 - 2.0, 4.0, 4.0};
}

// The pixels that a lane's clip lamp covers, with one to spare about its soft edge.
QRect lamp_area(const MasterLayout& layout, int channel) {
    return lamp_box(layout, channel).toAlignedRect().adjusted(-1, -1, 1, 1);
}

// The bounding rectangle of the pixels that differ between two pictures of one size. Rows alike
// are passed over whole: most rows of a read-out's picture hold no part of its figures.
QRect differing(const QImage& first, const QImage& second) {
    const QImage one = first.convertToFormat(QImage::Format_RGB32);
    const QImage other = second.convertToFormat(QImage::Format_RGB32);
    const int width = one.width();
    const std::size_t row_bytes = std::size_t(width) * sizeof(QRgb);
    int left = width, right = -1, top = -1, bottom = -1;
    for (int y = 0; y < one.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(one.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(other.constScanLine(y));
        if (std::memcmp(a, b, row_bytes) == 0) continue;
        if (top < 0) top = y;
        bottom = y;
        int from = 0;
        while (a[from] == b[from]) ++from;
        int to = width - 1;
        while (a[to] == b[to]) --to;
        left = std::min(left, from);
        right = std::max(right, to);
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// A read-out's figures as the meter prints them.
QString readout_text(const char* figures) {
    return (figures[0] ? QString::fromLatin1(figures) : QStringLiteral("\u2212\u221e")) + QStringLiteral(" dB");
}

}  // namespace

// Printing the figures cost a good share of a push, made at each push for both lanes: the tenths
// are rounded here as printf rounds them, to the nearest, and written out. Tenths within a hair
// of a half, where the product's own rounding may decide the side, and values far beyond the
// scale are left to printf.
MasterLevelMeter::Readout MasterLevelMeter::_readout_of(double peak) {
    Readout figures{};
    if (!(peak >= 1e-05)) return figures;
    const double value = 20.0 * std::log10(peak);
    const double tenths = std::abs(value * 10.0);
    if (!(tenths < 1e7) || std::abs(tenths - std::floor(tenths) - 0.5) < 1e-6) {
        std::snprintf(figures.data(), figures.size(), "%.1f", value);
        return figures;
    }
    long rest = std::lround(tenths);
    std::array<char, 12> reversed{};
    std::size_t count = 0;
    reversed[count++] = char('0' + rest % 10);
    reversed[count++] = '.';
    do {
        rest /= 10;
        reversed[count++] = char('0' + rest % 10);
    } while (rest >= 10);
    // A value below zero that rounds to nought keeps its sign, as printf writes it: "-0.0".
    if (std::signbit(value)) reversed[count++] = '-';
    std::reverse_copy(reversed.begin(), reversed.begin() + count, figures.begin());
    return figures;
}

MasterLevelMeter::LaneState MasterLevelMeter::_lane_state(int channel, double now) const {
    const MasterLayout layout(size());
    LaneState state;
    state.lit = int(round_half_even(_levels[channel] / 100.0 * MASTER_SEGMENTS));
    if (_peak_holds[channel] > 0.0) state.hold_column = int(layout.left + layout.available * _peak_holds[channel] / 100.0);
    state.readout = _readout_of(_peak_linear[channel]);
    state.lamp = still_running(now, _clip_until[channel], CLIP_SECONDS);
    return state;
}

MasterLevelMeter::LaneChanges MasterLevelMeter::_lane_changes(int channel, const LaneState& state, const QRegion* painted,
                                                              qreal ratio, const QPixmap* face) {
    const MasterLayout layout(size());
    const QRect row = QRectF(0, layout.top(channel), width(), layout.lane_height).toAlignedRect();
    const auto segments = [&](int shown, int now) {
        const double from = lit_split(layout, std::min(shown, now), width(), ratio);
        const double to = lit_split(layout, std::max(shown, now), width(), ratio);
        return QRect(int(std::floor(from)) - 1, row.top(), int(std::ceil(to) - std::floor(from)) + 2, row.height());
    };
    // The mark's stroke of 1.5 pixels and its soft edges.
    const auto mark = [&](int column) {
        return column < 0 ? QRect() : QRect(hold_line(layout, channel, column).p1(), hold_line(layout, channel, column).p2()).adjusted(-2, -2, 2, 2);
    };
    const auto hold = [&](int shown, int now) { return mark(shown) | mark(now); };
    // Another figure changes the pixels where either figure shows, and no others: the read-out
    // shows new figures at nearly every push, and its whole end of the lane is several times
    // as many pixels to paint and to send to the display. Without a face, that whole end.
    const int end_left = int(layout.lane(channel).right());
    const QRect end(end_left, row.top(), width() - end_left, row.height());
    const auto ink = [&](const Readout& readout) { return face ? _readout_picture(*face, channel, readout).ink : end; };
    const auto figures = [&](const Readout& shown, const Readout& now) { return ink(shown) | ink(now); };
    const auto lamp = [&](bool, bool) { return lamp_area(layout, channel); };

    LaneParts& parts = _shown[std::size_t(channel)];
    const LaneChanges changed{parts.segments.changed(state.lit, row, segments), parts.hold.changed(state.hold_column, row, hold),
                              parts.readout.changed(state.readout, row, figures), parts.lamp.changed(state.lamp, row, lamp)};
    if (painted) {
        parts.segments.painted(*this, *painted, state.lit, changed[0]);
        parts.hold.painted(*this, *painted, state.hold_column, changed[1]);
        parts.readout.painted(*this, *painted, state.readout, changed[2]);
        parts.lamp.painted(*this, *painted, state.lamp, changed[3]);
    }
    return changed;
}

// Hidden (in the tray) the meter paints nothing, and shown again it is painted whole. The
// changes are asked for as one rectangle: the window system is handed each rectangle of a
// region on its own, and a handful of them a paint cost more than the few pixels between them.
void MasterLevelMeter::_repaint_changes() {
    if (!isVisible()) return;
    const double now = _clock();
    const qreal ratio = _pixel_ratio > 0 ? _pixel_ratio : devicePixelRatioF();
    const QPixmap* face = _pictures(ratio).dark_face;
    QRegion region;
    for (int channel = 0; channel < 2; ++channel)
        for (const QRect& area : _lane_changes(channel, _lane_state(channel, now), nullptr, ratio, face)) region += area;
    // Each part's own rectangle, not one around them all: a level's segments and the read-out
    // at the lane's far end lie apart, and every pixel painted is sent to the display as well.
    if (!region.isEmpty()) update(region);
}

// A painter of a widget starts with the pen and brush of its palette, whose colours depend on
// whether the window is active: for a window that is not, as a station's usually is not, the
// answer takes a good share of the painter's setting up at every paint. The meters set all they
// draw with.
void MasterLevelMeter::initPainter(QPainter*) const {}

// The painter is set up once for all the rectangles painted, antialiased from the start: turning
// that on later replays every clip that the painter holds. The font as a painter of the meter
// resolves it, its painter given none of the widget's.
void MasterLevelMeter::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setLayoutDirection(Qt::LeftToRight);
    painter.setFont(QFont(_readout_font.resolve(font()), this));
    const double now = _clock();
    const LaneState states[2]{_lane_state(0, now), _lane_state(1, now)};
    const qreal ratio = devicePixelRatioF();
    _pixel_ratio = ratio;
    const Pictures pictures = _pictures(ratio);
    paint_each_rect(painter, event->region(), [&](const QRect& part) { _paint(painter, states, pictures, ratio, part); });
    if (!paints_to_screen(*this, painter)) return;
    for (int channel = 0; channel < 2; ++channel) _lane_changes(channel, states[channel], &event->region(), ratio, pictures.dark_face);
}

MasterLevelMeter::Pictures MasterLevelMeter::_pictures(qreal ratio) {
    const QPixmap& panel = _panel.of(size(), ratio);
    const QPixmap& dark = _segments.of(size(), ratio, 0);
    const QPixmap& lit = _segments.of(size(), ratio, 1);
    // The panel and every segment, dark or lit, over the backdrop, once the backdrop has a picture.
    return {panel, dark, lit, _dark_face.of(*_backdrop, {&panel, &dark}), _lit_face.of(*_backdrop, {&panel, &lit})};
}

void MasterLevelMeter::_paint(QPainter& painter, const LaneState (&states)[2], const Pictures& pictures, qreal ratio,
                              const QRect& clip) {
    const QPixmap* dark_face = pictures.dark_face;
    const QPixmap* lit_face = pictures.lit_face;
    if (dark_face) {
        painter.drawPixmap(0, 0, *dark_face);
    } else {
        _backdrop->paint(painter);
        painter.drawPixmap(0, 0, pictures.panel);
    }
    const MasterLayout layout(size());
    // Whether what lies within `area` (and the soft edges about it) is painted at all.
    const auto within_clip = [&clip](const QRectF& area) { return clip.intersects(area.adjusted(-2, -2, 2, 2).toAlignedRect()); };

    for (int channel = 0; channel < 2; ++channel) {
        const LaneState& state = states[channel];
        const double top = layout.top(channel);
        // Everything of a lane lies within its row: a rectangle beside the row leaves it out.
        const QRect lane = QRectF(0, top, width(), layout.lane_height).toAlignedRect();
        if (!within_clip(lane)) continue;
        // The lane's segments come from the two pictures, split where the first dark one begins.
        const double split = lit_split(layout, state.lit, width(), ratio);
        const QRectF lit_part(0, lane.top(), split, lane.height());
        const QRectF dark_part(split, lane.top(), width() - split, lane.height());
        const auto source = [ratio](const QRectF& part) {
            return QRectF(part.topLeft() * ratio, part.size() * ratio);
        };
        painter.drawPixmap(lit_part, lit_face ? *lit_face : pictures.lit, source(lit_part));
        if (!dark_face) painter.drawPixmap(dark_part, pictures.dark, source(dark_part));

        const QLine hold = hold_line(layout, channel, state.hold_column);
        if (state.hold_column >= 0 && within_clip(QRectF(hold.p1(), hold.p2()))) _draw_hold(painter, hold, pictures.panel);

        const QRectF readout = readout_box(layout, channel);
        if (within_clip(readout)) {
            if (dark_face) {
                const ReadoutPicture& made = _readout_picture(*dark_face, channel, state.readout);
                if (!made.picture.isNull()) painter.drawImage(QPointF(made.at) / ratio, made.picture);
            } else {
                painter.setPen(QColor(READOUT_COLOUR));
                draw_readout(painter, readout, readout_text(state.readout.data()));
            }
        }

        // Drawn only where the clip reaches its own pixels: the read-out's changed pixels end
        // near it, and an ellipse clipped away costs its rasterising all the same.
        if (state.lamp && clip.intersects(lamp_area(layout, channel))) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(LAMP_COLOUR));
            painter.drawEllipse(lamp_box(layout, channel));
        }
    }
}

// Stroking the mark at each paint cost as much as copying the rest of its lane. Its pixels depend
// on where it starts within a device pixel and on its length alone, so a picture of it stroked
// at that place, kept for each, is drawn over the pixels the stroke covers. Dropped with the
// panel, whose picture changes with the meter's size and pixel ratio.
void MasterLevelMeter::_draw_hold(QPainter& painter, const QLine& line, const QPixmap& panel) {
    if (_hold_marks_panel != panel.cacheKey()) {
        _hold_marks.clear();
        _hold_marks_panel = panel.cacheKey();
    }
    const QTransform device = painter.deviceTransform();
    const QPointF start = device.map(QPointF(line.p1()));
    // The stroke's half width and square cap, and a pixel of soft edge beyond them.
    const int margin = int(std::ceil(0.75 * std::max(device.m11(), device.m22()))) + 1;
    const QPoint corner(int(std::floor(start.x())) - margin, int(std::floor(start.y())) - margin);
    QPixmap& mark = _hold_marks[{start.x() - corner.x(), start.y() - corner.y(), line.dy()}];
    if (mark.isNull()) {
        const QPointF end = device.map(QPointF(line.p2()));
        mark = QPixmap(int(std::ceil(end.x())) - corner.x() + margin + 1, int(std::ceil(end.y())) - corner.y() + margin + 1);
        mark.fill(Qt::transparent);
        QPainter stroke(&mark);
        stroke.setRenderHint(QPainter::Antialiasing, true);
        stroke.setTransform(device * QTransform::fromTranslate(-corner.x(), -corner.y()));
        stroke.setPen(QPen(QColor(HOLD_COLOUR), 1.5));
        stroke.drawLine(line);
        stroke.end();
        // The painter's own scale: rendered into a picture, the meter's ratio may not be the picture's.
        mark.setDevicePixelRatio(device.m11());
    }
    painter.drawPixmap(device.inverted().map(QPointF(corner)), mark);
}

// A picture is made when its figures first show, as the push that shows them asks where they
// change the meter: their first paint then repaints their pixels alone, as every later one does.
const MasterLevelMeter::ReadoutPicture& MasterLevelMeter::_readout_picture(const QPixmap& face, int channel,
                                                                          const Readout& readout) {
    if (_readouts_face != face.cacheKey() || _readout_pictures.size() >= MOST_READOUT_PICTURES) {
        _readout_pictures.clear();
        for (ReadoutCanvas& canvas : _readout_canvases) canvas.ground = QImage();
        _readouts_face = face.cacheKey();
    }
    const auto [found, first] = _readout_pictures.try_emplace({channel, readout});
    ReadoutPicture& made = found->second;
    if (!first) return made;
    const qreal ratio = face.devicePixelRatio();
    const MasterLayout layout(size());
    const QRect pixels = readout_pixels(layout, channel, width(), ratio);
    ReadoutCanvas& canvas = _readout_canvas(face, channel, pixels);
    draw_readout(canvas.painter, readout_box(layout, channel), readout_text(readout.data()));
    const QRect changed = differing(canvas.ground, canvas.drawn);
    // The copy keeps the canvas's pixel ratio.
    if (!changed.isEmpty()) made.picture = canvas.drawn.copy(changed);
    const QRect ink = changed.translated(pixels.topLeft());
    made.at = ink.topLeft();
    made.ink = QRectF(QPointF(ink.topLeft()) / ratio, QSizeF(ink.size()) / ratio).toAlignedRect();
    return made;
}

MasterLevelMeter::ReadoutCanvas& MasterLevelMeter::_readout_canvas(const QPixmap& face, int channel, const QRect& pixels) {
    ReadoutCanvas& canvas = _readout_canvases[std::size_t(channel)];
    if (canvas.ground.isNull()) {
        if (canvas.painter.isActive()) canvas.painter.end();
        canvas.ground = face.copy(pixels).toImage();
        canvas.drawn = QImage(canvas.ground.size(), canvas.ground.format());
        canvas.drawn.setDevicePixelRatio(face.devicePixelRatio());
        canvas.painter.begin(&canvas.drawn);
        canvas.painter.translate(-QPointF(pixels.topLeft()) / face.devicePixelRatio());
        canvas.painter.setRenderHint(QPainter::Antialiasing, true);
        canvas.painter.setPen(QColor(READOUT_COLOUR));
        canvas.dpi = 0;
    }
    // The font as a painter of the meter resolves it.
    const QFont font = _readout_font.resolve(this->font());
    if (font != canvas.font || logicalDpiY() != canvas.dpi) {
        canvas.font = font;
        canvas.dpi = logicalDpiY();
        canvas.painter.setFont(QFont(font, this));
    }
    for (int y = 0; y < canvas.ground.height(); ++y)
        std::memcpy(canvas.drawn.scanLine(y), canvas.ground.constScanLine(y), std::size_t(canvas.ground.bytesPerLine()));
    return canvas;
}

// ---- Stereo needle meter: motion -----------------------------------------------------------

StereoNeedleMeter::StereoNeedleMeter(QWidget* parent)
    : QWidget(parent), _dials(paint_needle_dials), _glass(paint_needle_glass), _backdrop(new PaintedBackdrop(this)) {
    setMinimumSize(298, 70);
    setMaximumHeight(74);
}

QSize StereoNeedleMeter::sizeHint() const { return {350, 72}; }

void StereoNeedleMeter::push_levels(double left, double right) {
    const double values[2]{left, right};
    for (int index = 0; index < 2; ++index) {
        const double target = peak_to_meter_percent(values[index]) / 100.0;
        _targets[index] = std::max(_targets[index], target);
        _levels[index] = std::max(_levels[index], target);
    }
    _pushed_since_decay = true;
    _repaint_changes();
}

// Repaints as the master meter's decay does: not while levels come in.
void StereoNeedleMeter::decay() {
    const std::array<double, 2> shown = _levels;
    for (int index = 0; index < 2; ++index) {
        _targets[index] = std::max(0.0, _targets[index] - 0.055);
        _levels[index] += (_targets[index] - _levels[index]) * 0.32;
        if (_levels[index] < 0.002) _levels[index] = 0.0;
    }
    if (_levels != shown && !_pushed_since_decay) _repaint_changes();
    _pushed_since_decay = false;
}

bool StereoNeedleMeter::at_rest() const {
    constexpr std::array<double, 2> NOTHING{};
    return _levels == NOTHING && _targets == NOTHING;
}

// ---- Stereo needle meter: painting ---------------------------------------------------------

namespace {

// The dial scale from -40 to 0 dBFS; -3 and 0 are printed red.
constexpr struct {
    int db;
    bool major;
} NEEDLE_SCALE[]{{-40, true}, {-30, false}, {-20, true}, {-12, false}, {-6, true}, {-3, false}, {0, true}};

// A fraction of the meter scale as the needle's angle: -60 dBFS at 150 degrees, 0 dBFS at 30.
double needle_angle(double fraction) { return 150.0 - 120.0 * fraction; }

// The two faces of a meter of `size`, left then right; none when there is no room for them.
std::vector<QRectF> needle_faces(const QSize& size) {
    const QRectF outer = QRectF(QRect(QPoint(0, 0), size)).adjusted(1, 1, -1, -1);
    const double gap = 6.0;
    const double face_width = (outer.width() - gap - 10) / 2;
    const double face_height = outer.height() - 10;
    // A meter squeezed below its minimum keeps its frame only: a dial without room would draw
    // its scale mirrored through the pivot.
    if (face_width <= 0 || face_height <= 0) return {};
    return {QRectF(outer.left() + 5, outer.top() + 5, face_width, face_height),
            QRectF(outer.left() + 5 + face_width + gap, outer.top() + 5, face_width, face_height)};
}

// The dial: an arc about a pivot below the face, flattened into as wide an ellipse as the face
// allows. Its top clears the caption row, and its needle at rest, low at the left, stays in view
// beside the legend at the foot of the face rather than across it.
struct NeedleDial {
    QPointF pivot;
    double across;
    double up;
};

NeedleDial needle_dial(const QRectF& face) {
    const double up = std::max(0.0, 2 * face.height() - 56);
    // As wide as keeps the 0 dBFS end four pixels inside the face, where it lies 30 degrees up.
    const double across = std::min(face.width() * 0.54, (face.width() / 2 - 4) / 0.87);
    return {{face.left() + face.width() / 2, face.top() + 15 + up}, std::max(up, across), up};
}

// The point `inset` pixels inside the dial's arc at `fraction` of the scale.
QPointF on_dial(const NeedleDial& dial, double inset, double fraction) {
    const double radians = needle_angle(fraction) * std::numbers::pi / 180.0;
    return {dial.pivot.x() + (dial.across - inset) * std::cos(radians),
            dial.pivot.y() - (dial.up - inset) * std::sin(radians)};
}

const QString NEEDLE_LEGEND = QStringLiteral("0 dBFS = DIGITAL CLIP");

// The legend's words, centred at the foot of a face, in the legend's font.
QRectF legend_box(const QRectF& face) {
    const double width = std::min(face.width() - 8, QFontMetricsF(meter_font("Segoe UI", 5)).horizontalAdvance(NEEDLE_LEGEND) + 4);
    return {face.center().x() - width / 2, face.bottom() - 10, width, 8};
}

// The scale's numbers inside its marks, 0 first, then the major marks and then the others from
// the top of the scale down; a number that would touch one already printed, or the legend, is
// left out, so a small dial shows fewer numbers rather than numbers run together.
void paint_scale_numbers(QPainter& painter, const QRectF& face) {
    const NeedleDial dial = needle_dial(face);
    const QFontMetricsF metrics(painter.font());
    std::vector<QRectF> taken{legend_box(face)};
    for (const bool major : {true, false}) {
        for (auto mark = std::rbegin(NEEDLE_SCALE); mark != std::rend(NEEDLE_SCALE); ++mark) {
            if (mark->major != major) continue;
            const QString number = QString::number(mark->db);
            const QPointF at = on_dial(dial, 15.0, (mark->db + 60.0) / 60.0);
            const double width = metrics.horizontalAdvance(number) + 2;
            const QRectF box(at.x() - width / 2, at.y() - 4.5, width, 9);
            const bool crowded = std::any_of(taken.cbegin(), taken.cend(),
                                             [&](const QRectF& other) { return other.intersects(box); });
            if (crowded || !face.contains(box)) continue;
            taken.push_back(box);
            painter.setPen(hex(mark->db >= -3 ? "#bd2028" : "#34372c"));
            painter.drawText(box, Qt::AlignCenter, number);
        }
    }
}

// What lies under the needles: the frame, the cream faces and their printed scales.
void paint_needle_dials(QPainter& painter, const QSize& size, unsigned) {
    painter.setPen(QPen(hex("#8b8068"), 1.4));
    painter.setBrush(hex("#111814"));
    painter.drawRoundedRect(QRectF(QRect(QPoint(0, 0), size)).adjusted(1, 1, -1, -1), 8, 8);
    painter.setFont(meter_font("Arial Narrow", 5));
    for (const QRectF& face : needle_faces(size)) {
        QLinearGradient cream(face.topLeft(), face.bottomLeft());
        cream.setStops({{0.0, "#fff4c2"}, {0.48, "#e8c77c"}, {1.0, "#8e6728"}});
        painter.setPen(QPen(hex("#b29351"), 1.0));
        painter.setBrush(cream);
        painter.drawRoundedRect(face, 5, 5);

        const NeedleDial dial = needle_dial(face);
        for (const auto& mark : NEEDLE_SCALE) {
            const double fraction = (mark.db + 60.0) / 60.0;
            painter.setPen(QPen(hex(mark.db >= -3 ? "#bd2028" : "#34372c"), 1.25));
            painter.drawLine(truncated_line(on_dial(dial, mark.major ? 9.0 : 6.0, fraction), on_dial(dial, 0.0, fraction)));
        }
        paint_scale_numbers(painter, face);
    }
}

// The needle and its glow along `needle`.
void paint_needle_strokes(QPainter& painter, const QLine& needle) {
    painter.setPen(QPen(QColor(53, 255, 119, 50), 7.0));
    painter.drawLine(needle);
    painter.setPen(QPen(QColor(90, 255, 142, 130), 4.0));
    painter.drawLine(needle);
    painter.setPen(QPen(hex("#b5ffbf"), 1.7));
    painter.drawLine(needle);
}

// Room around a needle's picture for half the widest stroke and its soft edge.
constexpr int NEEDLE_MARGIN = 5;
// The needles of two faces at a few sizes take a few hundred steps; more come only from many
// sizes, whose pictures are then dropped.
constexpr std::size_t MOST_NEEDLE_SPRITES = 512;

QRectF peak_lamp(const QRectF& face) { return {face.right() - 34, face.top() + 3, 28, 10}; }

// The caption and the PEAK lamp, lit when the needle stands at or above -3 dBFS.
void paint_caption_and_lamp(QPainter& painter, const QRectF& face, const QString& name, bool peak_on) {
    const QRectF lamp = peak_lamp(face);

    painter.setFont(meter_font("Segoe UI", 6));
    painter.setPen(hex("#3b3020"));
    // Centred on the face while that keeps it clear of the PEAK lamp; on a narrow face it is
    // centred in the room before the lamp instead, and elided if even that is too short.
    QRectF caption(face.left() + 4, face.top() + 2, face.width() - 8, 11);
    const QString text = name + QStringLiteral("  \u2022  PROGRAM dBFS");
    const QFontMetricsF metrics(painter.font());
    if (caption.center().x() + metrics.horizontalAdvance(text) / 2 > lamp.left() - 2) {
        caption.setRight(lamp.left() - 2);
    }
    painter.drawText(caption, Qt::AlignCenter, metrics.elidedText(text, Qt::ElideRight, caption.width()));
    painter.setPen(QPen(hex("#78191c"), 0.8));
    painter.setBrush(hex(peak_on ? "#ff3340" : "#6b2728"));
    painter.drawRoundedRect(lamp, 3, 3);
    painter.setPen(hex(peak_on ? "#fff3dd" : "#d8a5a1"));
    painter.drawText(lamp, Qt::AlignCenter, QStringLiteral("PEAK"));
}

constexpr double PEAK_LAMP_LEVEL = 0.95;

// What lies over the needles: the captions and PEAK lamps (bit 0 of `lamps_lit` the left one,
// bit 1 the right one), then the legends and the glass reflections. The needles never reach the
// captions and lamps at the top of the faces, so drawing those over both needles shows what
// drawing each over its own needle does.
void paint_needle_glass(QPainter& painter, const QSize& size, unsigned lamps_lit) {
    const std::vector<QRectF> faces = needle_faces(size);
    const QString names[2]{QStringLiteral("LEFT"), QStringLiteral("RIGHT")};
    for (std::size_t index = 0; index < faces.size(); ++index)
        paint_caption_and_lamp(painter, faces[index], names[index], (lamps_lit >> index) & 1U);
    painter.setFont(meter_font("Segoe UI", 5));
    for (const QRectF& face : faces) {
        painter.setPen(hex("#5c311e"));
        painter.drawText(legend_box(face), Qt::AlignCenter, NEEDLE_LEGEND);
        QLinearGradient glass(face.topLeft(), face.bottomLeft());
        glass.setStops({{0.0, QColor(255, 255, 255, 75)},
                       {0.38, QColor(255, 255, 255, 10)},
                       {1.0, QColor(255, 255, 255, 0)}});
        painter.setPen(Qt::NoPen);
        painter.setBrush(glass);
        painter.drawRoundedRect(face.adjusted(2, 2, -2, -face.height() * 0.47), 4, 4);
    }
}

// Whether the edges of `area` fall on whole device pixels. A picture placed on them, and its part
// within such edges, are copied pixel for pixel: the part shows what the whole picture clipped to
// those edges shows.
bool on_device_pixels(const QPainter& painter, const QRectF& area) {
    const QTransform transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxScale) return false;
    const QRectF device = transform.mapRect(area);
    const auto whole = [](qreal value) { return value == std::floor(value); };
    return whole(device.left()) && whole(device.top()) && whole(device.right()) && whole(device.bottom());
}

}  // namespace

void NeedleSprites::draw(QPainter& painter, QPoint pivot, QPoint tip, const QRectF& face, const QRect& clip) {
    const qreal ratio = painter.device()->devicePixelRatioF();
    if (ratio_ != ratio || pixmaps_.size() >= MOST_NEEDLE_SPRITES) {
        pixmaps_.clear();
        ratio_ = ratio;
    }
    const QPoint step = tip - pivot;
    const QPoint origin(NEEDLE_MARGIN + std::max(0, -step.x()), NEEDLE_MARGIN + std::max(0, -step.y()));
    const QSize size(std::abs(step.x()) + 2 * NEEDLE_MARGIN, std::abs(step.y()) + 2 * NEEDLE_MARGIN);
    QPixmap& pixmap = pixmaps_[{step.x(), step.y()}];
    if (pixmap.isNull()) {
        pixmap = QPixmap(size * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter sprite(&pixmap);
        sprite.setRenderHint(QPainter::Antialiasing, true);
        paint_needle_strokes(sprite, QLine(origin, origin + step));
    }
    const QRectF placed(pivot - origin, QSizeF(size));
    const QRectF shown = placed & face & QRectF(clip);
    if (shown.isEmpty()) return;
    // A clip set and dropped for each needle and rectangle costs more than copying the picture.
    if (on_device_pixels(painter, placed) && on_device_pixels(painter, shown)) {
        painter.drawPixmap(shown, pixmap, QRectF((shown.topLeft() - placed.topLeft()) * ratio, shown.size() * ratio));
        return;
    }
    painter.save();
    painter.setClipRect(face, Qt::IntersectClip);
    painter.drawPixmap(placed.topLeft(), pixmap);
    painter.restore();
}

namespace {

// The needle of `dial` at `level`, from its pivot to its tip in whole pixels.
QLine needle_line(const NeedleDial& dial, double level) { return truncated_line(dial.pivot, on_dial(dial, 3.0, level)); }

// The pixels of `face` that the picture of a needle from `pivot` to `tip` covers. The pivot lies
// below the face: of a needle that leans, the part below the face's foot would widen the area by
// up to a third, and every pixel of it is painted and sent to the display at each move.
QRect needle_area(QPoint pivot, QPoint tip, const QRect& face) {
    // Beyond this row no pixel of the needle's picture reaches into the face.
    const int foot = face.bottom() + NEEDLE_MARGIN + 1;
    int from_x = pivot.x();
    int from_y = pivot.y();
    if (pivot.y() > foot && tip.y() < foot) {
        from_x = int(std::floor(pivot.x() + double(pivot.y() - foot) / (pivot.y() - tip.y()) * (tip.x() - pivot.x())));
        from_y = foot;
    }
    // A pixel more across: the needle crosses the row between two columns.
    const QRect span(QPoint(std::min(from_x, tip.x()), std::min(from_y, tip.y())),
                     QPoint(std::max(from_x + 1, tip.x()), std::max(from_y, tip.y())));
    return span.adjusted(-NEEDLE_MARGIN, -NEEDLE_MARGIN, NEEDLE_MARGIN, NEEDLE_MARGIN) & face;
}

}  // namespace

StereoNeedleMeter::NeedleChanges StereoNeedleMeter::_needle_changes(const QRegion* painted) {
    const std::vector<QRectF> faces = needle_faces(size());
    NeedleChanges changes;
    for (std::size_t index = 0; index < faces.size(); ++index) {
        const QRect face = faces[index].toAlignedRect().adjusted(-1, -1, 1, 1);
        const QLine now = needle_line(needle_dial(faces[index]), _levels[index]);
        const auto needle = [&](QPoint shown, QPoint tip) {
            return needle_area(now.p1(), shown, face) | needle_area(now.p1(), tip, face);
        };
        const bool lit = _levels[index] >= PEAK_LAMP_LEVEL;
        const QRect lamp_area = peak_lamp(faces[index]).toAlignedRect().adjusted(-1, -1, 1, 1);
        const auto lamp = [&](bool, bool) { return lamp_area; };
        NeedleParts& parts = _shown[index];
        const QRect changed[2]{parts.needle.changed(now.p2(), face, needle), parts.lamp.changed(lit, face, lamp)};
        if (painted) {
            parts.needle.painted(*this, *painted, now.p2(), changed[0]);
            parts.lamp.painted(*this, *painted, lit, changed[1]);
        }
        changes[2 * index] = changed[0];
        changes[2 * index + 1] = changed[1];
    }
    return changes;
}

namespace {

// Both needles' rectangles over the rows of either, where they share some: a region holds
// rectangles side by side over the same rows as one band, and each band more of a rectangle that
// reaches further is one rectangle more to clip, blend and send to the display, which costs as
// much as painting about a thousand pixels more. Beyond that many each keeps its own rows.
constexpr int MOST_ROWS_SHARED = 1000;

void share_rows(QRect& left, QRect& right) {
    if (left.isEmpty() || right.isEmpty() || left.top() > right.bottom() || right.top() > left.bottom()) return;
    const int top = std::min(left.top(), right.top());
    const int bottom = std::max(left.bottom(), right.bottom());
    const int rows = bottom - top + 1;
    if ((rows - left.height()) * left.width() + (rows - right.height()) * right.width() > MOST_ROWS_SHARED) return;
    for (QRect* area : {&left, &right}) {
        area->setTop(top);
        area->setBottom(bottom);
    }
}

}  // namespace

// As the master meter asks for its changes.
void StereoNeedleMeter::_repaint_changes() {
    if (!isVisible()) return;
    NeedleChanges changes = _needle_changes(nullptr);
    share_rows(changes[0], changes[2]);
    QRegion region;
    for (const QRect& area : changes) region += area;
    if (!region.isEmpty()) update(region);
}

// As the master meter's: the needle meter draws pictures alone.
void StereoNeedleMeter::initPainter(QPainter*) const {}

// Set up as the master meter's painter.
void StereoNeedleMeter::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setLayoutDirection(Qt::LeftToRight);
    const Scene scene = _scene();
    paint_each_rect(painter, event->region(), [&](const QRect& part) { _paint(painter, scene, part); });
    if (paints_to_screen(*this, painter)) _needle_changes(&event->region());
}

// Frame, faces, scales, captions, lamps, legends and glass change with the level only as far as
// a lamp goes on or off: they are drawn once per size and lamp state, and only the needles and
// their caps are drawn at each paint, between them in the stacking order of a full paint. What
// lies under the needles is one picture with the backdrop, once the backdrop has one.
StereoNeedleMeter::Scene StereoNeedleMeter::_scene() {
    const QPixmap& dials = _dials.of(*this);
    std::vector<QRectF> faces = needle_faces(size());
    std::array<QLine, 2> needles{};
    unsigned lamps_lit = 0;
    for (std::size_t index = 0; index < faces.size(); ++index) {
        needles[index] = needle_line(needle_dial(faces[index]), _levels[index]);
        if (_levels[index] >= PEAK_LAMP_LEVEL) lamps_lit |= 1U << index;
    }
    return {_dial_face.of(*_backdrop, {&dials}), dials, _glass.of(*this, lamps_lit), std::move(faces), needles};
}

void StereoNeedleMeter::_paint(QPainter& painter, const Scene& scene, const QRect& clip) {
    if (scene.under) {
        painter.drawPixmap(0, 0, *scene.under);
    } else {
        _backdrop->paint(painter);
        painter.drawPixmap(0, 0, scene.dials);
    }
    for (std::size_t index = 0; index < scene.faces.size(); ++index) {
        const QLine& needle = scene.needles[index];
        const QRect face = scene.faces[index].toAlignedRect();
        // A needle that the rectangle being painted does not reach is left out.
        if (!needle_area(needle.p1(), needle.p2(), face).intersects(clip)) continue;
        // The pivot lies below the face: the needle shows where it crosses the face, within the
        // rectangle being painted.
        _needles.draw(painter, needle.p1(), needle.p2(), scene.faces[index], clip);
    }
    painter.drawPixmap(0, 0, scene.glass);
}

// ---- Spectrum meter ------------------------------------------------------------------------

SpectrumMeter::SpectrumMeter(QWidget* parent, int band_count)
    : QWidget(parent),
      _levels(std::size_t(std::max(0, band_count)), 0.0),
      _panel(paint_spectrum_panel),
      _backdrop(new PaintedBackdrop(this)) {
    setMinimumSize(230, 42);
    setMaximumHeight(52);
}

QSize SpectrumMeter::sizeHint() const { return {410, 46}; }

void SpectrumMeter::push_bands(const QList<double>& bands) {
    if (bands.isEmpty()) return;
    const qint64 n = qint64(_levels.size());
    const qint64 m = bands.size();
    for (qint64 i = 0; i < n; ++i) {
        const double source = bands[std::min(m - 1, i * m / n)];
        _levels[std::size_t(i)] = std::max(_levels[std::size_t(i)], limit_unit(source));
    }
    update();
}

void SpectrumMeter::decay() {
    const std::vector<double> shown = _levels;
    for (double& level : _levels) level = std::max(0.0, level - 0.065);
    if (_levels != shown) update();
}

namespace {

void paint_spectrum_panel(QPainter& painter, const QSize& size, unsigned) {
    painter.setBrush(QColor(4, 32, 28, 125));
    painter.setPen(QPen(QColor(235, 203, 119, 155), 1.0));
    painter.drawRoundedRect(QRectF(QRect(QPoint(0, 0), size)).adjusted(1, 1, -1, -1), 8, 8);
}

}  // namespace

void SpectrumMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    _backdrop->paint(painter);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.drawPixmap(0, 0, _panel.of(*this));
    const QRectF outer = QRectF(rect()).adjusted(1, 1, -1, -1);

    // A meter without bands shows its panel alone.
    if (_levels.empty()) return;
    const double n = double(_levels.size());
    const double gap = 3.0;
    const double margin = 8.0;
    const double available = outer.width() - 2 * margin;
    const double bar_width = std::max(3.0, (available - gap * (n - 1)) / n);
    const double usable_height = std::max(8.0, outer.height() - 10.0);
    painter.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < _levels.size(); ++i) {
        const double value = _levels[i];
        const double height = std::max(2.0, usable_height * value);
        painter.setBrush(hex(value < 0.68 ? "#2bc477" : value < 0.88 ? "#f0c84b" : "#ed3f45"));
        painter.drawRoundedRect(QRectF(outer.left() + margin + double(i) * (bar_width + gap),
                                       outer.bottom() - 5.0 - height, bar_width, height),
                                2.0, 2.0);
    }
}

}  // namespace raravu_rarive
