#pragma once

// The studio look's own controls: each paints itself with QPainter alone and keeps the value
// handling of its Qt base, so owners read and set values as on any slider or dial.

#include "raravu_rarive/window/following_glyphs.h"
#include "raravu_rarive/window/opaque_face.h"
#include "raravu_rarive/window/painted_backdrop.h"
#include "raravu_rarive/window/shown_part.h"
#include "raravu_rarive/window/sized_artwork.h"

#include <QDial>
#include <QFont>
#include <QFontMetricsF>
#include <QIcon>
#include <QLabel>
#include <QLine>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QRgb>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QSlider>
#include <QStaticText>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <utility>

namespace raravu_rarive {

// Seconds of a clock that never runs backwards and ignores changes of the wall clock. The
// controls and meters read it for their timed effects (the chip's pulse, peak hold, the clip
// lamp); tests put a clock of their own in its place to step time.
using MonotonicClock = std::function<double()>;

// Dial geometry shared by the knob and the needle meter: the point at `degrees` (counter-
// clockwise from the positive x axis, y growing downward) and `radius` from `centre`.
QPointF dial_point(const QPointF& centre, double radius, double degrees);
// The line between two points with each coordinate truncated toward zero, for strokes that
// sit on whole pixels.
QLine truncated_line(const QPointF& from, const QPointF& to);

// The now-playing strip of a player console: title, progress fill with playhead and a chip
// with the remaining and the total time. A left click or drag asks for a seek.
class ProgressTrackDisplay : public QWidget {
    Q_OBJECT

public:
    explicit ProgressTrackDisplay(bool event_deck = false, QWidget* parent = nullptr);

    // Idle: shows `text` centred instead of title and chip, and clears the progress.
    void set_idle(const QString& text);
    // Shows `title`; the progress stays until the next set_progress.
    void set_track(const QString& title);
    // Negative values count as 0. A held report asks for no repaint until `show_held`: the
    // window holds one while the meters are to repaint within a report, so that the strip's
    // change reaches the screen in their paint pass rather than in one of its own. A repaint of
    // the strip for any other reason shows it all the same.
    void set_progress(qint64 position, qint64 duration, bool held = false);
    // Asks for the repaint of what the reports held since the last one changed.
    void show_held();
    // The clock of the chip's pulse; none restores the steady clock.
    void set_clock(MonotonicClock clock);

    static QString _format_time(qint64 milliseconds);
    // The chip's text colour: pulsing red in the last 30 s, yellow in the last two minutes.
    static QColor _chip_colour(qint64 position, qint64 duration, double seconds);
    void _seek_at(double x);

    bool _event_deck;
    QString _title;
    QString _idle_text;
    qint64 _position = 0;
    qint64 _duration = 0;

signals:
    void seek_requested(int position);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What a paint shows of the position: the fill's width and the line's column in whole device
    // pixels (none without progress), and the chip's seconds and colour.
    struct BarState {
        int fill = -1, line = -1;
        bool operator==(const BarState&) const = default;
    };
    struct ChipState {
        qint64 remaining_s = 0, duration_s = 0;
        QRgb colour = 0;
        double pulse_at = 0.0;  // the clock's reading while the chip pulses
        bool operator==(const ChipState&) const = default;
    };
    void _repaint_progress();
    BarState _bar_state(qreal pixel) const;
    ChipState _chip_state() const;
    QString _chip_of(const ChipState& chip) const;
    struct LaidOutChip;
    LaidOutChip& _laid_out_chip(const ChipState& chip);
    // The chip's text drawn centred upright in `box`.
    void _draw_chip(QPainter& painter, const QRectF& box, LaidOutChip& chip);
    int _chip_width_of(const ChipState& chip);
    QRectF _chip_rect(int text_width) const;
    // Where the screen and the strip differ, in the fill and in the chip; with `painted`, the
    // paint of that region has put the strip on the screen.
    std::array<QRect, 2> _progress_changes(const BarState& bar, const ChipState& chip, const QRegion* painted, qreal pixel);
    // The title or the idle text, and the chip, where they lie in `painted`.
    void _paint_texts(QPainter& painter, const QRectF& inner, const ChipState& chip, const QRegion& painted);

    MonotonicClock _clock;
    PaintedBackdrop* _backdrop;
    // The pixel ratio as the last paint read it, for the reports until the next paint: reading
    // it asks the window's screen, each of twenty times a second. A new ratio repaints the whole
    // window, and that paint reads it anew.
    qreal _pixel_ratio = 0.0;
    bool _held = false;  // a report came whose repaint waits for `show_held`
    ShownPart<BarState> _bar_shown;
    ShownPart<ChipState> _chip_shown;
    // The chip's texts and the title elided to its room, each laid out once: the chip changes
    // once a second and the title with the track, while the strip repaints several times a
    // second, each time under the title.
    QFont _text_font;  // of the title and the chip, made once: a font made anew is matched anew
    // The chip's glyphs follow each other in most fonts: placed by their advances, its text is
    // laid out only where they do not, or where the painter scales by a fraction.
    FollowingGlyphs _chip_glyphs;
    struct LaidOutChip {
        qint64 remaining_s = -1, duration_s = -1;  // none before the first
        QString shown;
        std::optional<FollowingGlyphs::Line> glyphs;
        QStaticText text;  // laid out when first needed
        double width = 0.0;
    };
    std::array<LaidOutChip, 2> _chips;
    QString _elided_for;
    int _elided_room = -1;
    QStaticText _title_laid_out;
    double _title_reach = 0.0;  // from the title's start to where its glyphs may reach
    // The frame and the playhead, drawn once per size: the fill moves over them.
    SizedArtwork _frame;
    SizedArtwork _playhead;
    OpaqueFace _face;  // the frame over the backdrop
};

// Holds one widget and stands in for it in a layout, with its size hints and policy. The
// layout hears of the widget only when those hints change: a label whose text changes every
// second (a count-down) would otherwise have every layout up to the window worked out again
// each second, as a label's new text invalidates its layout whatever its size.
class SteadySizeBox : public QWidget {
public:
    explicit SteadySizeBox(QWidget* content, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // What the hints of a label of one line of plain text follow from: its line measured once,
    // its font, margins, frame, alignment, minimum size and policy. Qt's label measures the line
    // three times over for its hints, each time its text changes.
    struct LabelHintInputs {
        QSize line;
        QFont font;
        QMargins contents;
        int margin = 0, indent = 0, frame = 0;
        Qt::Alignment alignment;
        QSize minimum;
        QSizePolicy policy;
        bool operator==(const LabelHintInputs&) const = default;
    };
    // With `line`, the label's line as measured before.
    static std::optional<LabelHintInputs> label_hint_inputs(const QWidget* content, std::optional<QSize> line);

    // Tells the layout when the content's hints are no longer those it was last told of.
    void pass_changed_hints();

    QWidget* _content;
    QSize _hint, _minimum;  // the content's hints as last passed on
    std::optional<LabelHintInputs> _inputs;  // what they followed from, for a label of plain text
    QString _measured;  // the text whose line _inputs hold
};

// A label whose text changes every second over a still background (the clock, the count-down):
// it paints what lies beneath it from a picture kept between its paints, so that each new text
// repaints the label alone and not the panels, card and window gradient under it as well.
class SteadyLabel : public QLabel {
    Q_OBJECT

public:
    explicit SteadyLabel(const QString& text = QString(), QWidget* parent = nullptr);
    // Shows `text` as setText does, and repaints only the span of the characters that changed
    // when the new text is one line of figures as wide as the one shown, each figure where it
    // stood: a clock changes a figure or two each second, and the whole label painted and sent
    // to the display each second was most of what showing it cost.
    void show_text(const QString& text);
    // Whether the line of the text shown is known to be that of `text`: the label took it
    // from `text` as figures in place, in the font it has.
    bool keeps_line_of(const QString& text) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Where `shown` and `text` differ on the label, or none when more than that may move.
    std::optional<QRect> _changed_span(const QString& shown, const QString& text);
    // The advance of `text`, a line of figures, in the label's font, as QFontMetricsF measures it.
    qreal _advance_of(QStringView text, const QFontMetricsF& metrics);

    PaintedBackdrop* _backdrop;
    // The last text taken as figures in place: from which text, and in which font.
    struct KeptLine {
        QString from, to;
        QFont font;
    };
    std::optional<KeptLine> _kept_line;
    // The advances of the figures and whether their pairs shape as the sums, in the label's font.
    std::optional<FollowingGlyphs> _figures;
};

// The horizontal volume slider: dark track, green-to-red fill, gold metal handle (red where the
// owner sets the dynamic property "redHandle"). Always minimum at the left.
class StudioVolumeSlider : public QSlider {
    Q_OBJECT

public:
    explicit StudioVolumeSlider(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The console's rotary volume knob: a metal dial over 270 degrees with caption and value.
class RotaryVolumeKnob : public QDial {
    Q_OBJECT

public:
    explicit RotaryVolumeKnob(const QString& caption, QWidget* parent = nullptr);
    QSize sizeHint() const override;

    QString caption;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The mixer's vertical channel fader: rail, seven scale marks and a metal knob with a gold line.
class ConsoleFader : public QSlider {
    Q_OBJECT

public:
    explicit ConsoleFader(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One mixer channel's level, 0 to 100, as 18 segments lit from the bottom. The owner raises
// and lowers it; the meter repaints only when the shown value changes.
class SegmentedChannelMeter : public QWidget {
    Q_OBJECT

public:
    explicit SegmentedChannelMeter(QWidget* parent = nullptr);
    int value() const { return _value; }
    // Truncated toward zero and clamped to 0..100; a value that is not a number counts as 0.
    void setValue(double value);

    int _value = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Keeps the mouse wheel from changing closed combo boxes, spin boxes and sliders under the
// pointer; the nearest enclosing scroll area scrolls vertically instead.
class ComboWheelGuard : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The line drawing of a sidebar page button, drawn afresh at each call; an unknown key gets a
// rounded square.
QIcon navigation_icon(const QString& key);

}  // namespace raravu_rarive
