#include "raravu_rarive/window/studio_widgets.h"

#include "raravu_rarive/core/text.h"
#include "raravu_rarive/process/watchdog.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAbstractItemView>
#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
#include <QTextOption>
#include <QtMath>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <utility>

namespace raravu_rarive {

namespace {

QColor colour_of(const char* name) { return QColor(QLatin1String(name)); }

// Where the value of a slider or dial stands in its range, 0..1; an empty range counts as one
// step wide. Widened first: a range over the whole int would overflow.
double range_ratio(const QAbstractSlider& slider) {
    const qint64 span = std::max<qint64>(1, qint64(slider.maximum()) - slider.minimum());
    return double(qint64(slider.value()) - slider.minimum()) / double(span);
}

// The chip pulses red in a track's last 30 s.
bool chip_pulses(qint64 position, qint64 duration) { return duration > 0 && std::max<qint64>(0, duration - position) <= 30000; }

QFont studio_font(int point_size) {
    QFont font(QStringLiteral("Segoe UI"), point_size);
    font.setBold(true);
    return font;
}

}  // namespace

QPointF dial_point(const QPointF& centre, double radius, double degrees) {
    const double radians = degrees * std::numbers::pi / 180.0;
    return {centre.x() + radius * std::cos(radians), centre.y() - radius * std::sin(radians)};
}

QLine truncated_line(const QPointF& from, const QPointF& to) {
    return {int(from.x()), int(from.y()), int(to.x()), int(to.y())};
}

// ---- Progress track display ----------------------------------------------------------------

namespace {

// The strip's rounded frame over its dark face, with a gold rim on the event deck (variant 1).
void paint_strip_frame(QPainter& painter, const QSize& size, unsigned event_deck) {
    const QRectF outer = QRectF(QPointF(), size).adjusted(1, 1, -1, -1);
    QLinearGradient frame(outer.topLeft(), outer.bottomLeft());
    frame.setStops({{0.0, "#17221e"}, {0.5, "#050a08"}, {1.0, "#111916"}});
    painter.setPen(QPen(event_deck ? colour_of("#d8b856") : colour_of("#a9bcb3"), 1.5));
    painter.setBrush(frame);
    painter.drawRoundedRect(outer, 6, 6);
}

// Room beside the playhead's column for half its glow and the glow's soft edge.
constexpr int PLAYHEAD_MARGIN = 5;

// The playhead's glow and line on the middle column of a picture as high as the strip.
void paint_playhead(QPainter& painter, const QSize& size, unsigned) {
    const QRectF inner = QRectF(QPointF(), size).adjusted(4, 4, -4, -4);
    const double x = PLAYHEAD_MARGIN;
    painter.setPen(QPen(QColor(255, 255, 255, 80), 7.0));
    painter.drawLine(truncated_line({x, inner.top() + 1}, {x, inner.bottom() - 1}));
    painter.setPen(QPen(colour_of("#f7ffff"), 1.6));
    painter.drawLine(truncated_line({x, inner.top()}, {x, inner.bottom()}));
}

}  // namespace

ProgressTrackDisplay::ProgressTrackDisplay(bool event_deck, QWidget* parent)
    : QWidget(parent),
      _event_deck(event_deck),
      _clock(monotonic_seconds),
      _backdrop(new PaintedBackdrop(this)),
      _text_font(studio_font(10)),
      _chip_glyphs(_text_font, QChar(0x2212) + QStringLiteral("0123456789:| ")),
      _frame(paint_strip_frame),
      _playhead(paint_playhead) {
    setMinimumHeight(34);
    setCursor(Qt::PointingHandCursor);
    // Playback runs left to right in every language: the fill, the chip and the seek mapping
    // stay put in the right-to-left interface.
    setLayoutDirection(Qt::LeftToRight);
}

void ProgressTrackDisplay::set_idle(const QString& text) {
    _idle_text = text;
    _title.clear();
    _position = 0;
    _duration = 0;
    update();
}

void ProgressTrackDisplay::set_track(const QString& title) {
    _title = title;
    _idle_text.clear();
    update();
}

// A new position repaints where it shows otherwise: the fill or the line on another whole
// device pixel, or another text or colour in the chip. The players report their positions many
// times a second, and a long track moves its fill by a pixel in seconds. In the last 30 s the
// chip pulses with the clock, and each report shows it anew. Hidden (in the tray) the strip
// paints nothing, and shown again it is painted whole. The fill and the chip are asked for
// apart: a report that moves both, once in a few seconds, would otherwise repaint and send the
// whole strip between them, title and all.
void ProgressTrackDisplay::set_progress(qint64 position, qint64 duration, bool held) {
    _position = std::max<qint64>(0, position);
    _duration = std::max<qint64>(0, duration);
    // What changed is worked out when the repaint is asked for, from what the screen shows then.
    // A pulsing chip follows every report.
    _held = held && !chip_pulses(_position, _duration);
    if (!_held) _repaint_progress();
}

void ProgressTrackDisplay::show_held() {
    if (!_held) return;
    _held = false;
    _repaint_progress();
}

void ProgressTrackDisplay::_repaint_progress() {
    if (!isVisible()) return;
    const qreal pixel = _pixel_ratio > 0 ? _pixel_ratio : devicePixelRatioF();
    for (const QRect& changed : _progress_changes(_bar_state(pixel), _chip_state(), nullptr, pixel)) {
        if (!changed.isEmpty()) update(changed);
    }
}

ProgressTrackDisplay::BarState ProgressTrackDisplay::_bar_state(qreal pixel) const {
    const QRectF inner = QRectF(rect()).adjusted(4, 4, -4, -4);
    const double ratio = _duration == 0 ? 0.0 : std::min(1.0, double(_position) / double(_duration));
    BarState bar;
    if (ratio > 0) {
        bar.fill = int(std::floor(std::max(3.0, inner.width() * ratio) * pixel));
        bar.line = int(std::floor((inner.left() + inner.width() * ratio) * pixel));
    }
    return bar;
}

// The clock is read only while the chip pulses: before that its colour does not follow it.
ProgressTrackDisplay::ChipState ProgressTrackDisplay::_chip_state() const {
    const qint64 remaining = std::max<qint64>(0, _duration - _position);
    // While it pulses, every reading of the clock is another state.
    const double now = chip_pulses(_position, _duration) ? _clock() : 0.0;
    return {remaining / 1000, _duration / 1000, _chip_colour(_position, _duration, now).rgba(), now};
}

QString ProgressTrackDisplay::_chip_of(const ChipState& chip) const {
    return QChar(0x2212) + _format_time(chip.remaining_s * 1000) + QStringLiteral("  |  ") + _format_time(chip.duration_s * 1000);
}

QRectF ProgressTrackDisplay::_chip_rect(int text_width) const {
    const QRectF inner = QRectF(rect()).adjusted(4, 4, -4, -4);
    const double chip_width = text_width + 20;
    return {inner.right() - chip_width, inner.top() + 2, chip_width, std::max(20.0, inner.height() - 4)};
}

std::array<QRect, 2> ProgressTrackDisplay::_progress_changes(const BarState& bar, const ChipState& chip,
                                                             const QRegion* painted, qreal pixel) {
    const double inner_left = 4.0;
    // From the line's column to the fill's end, with the line's glow of 7 pixels.
    const auto bar_area = [&](const BarState& shown, const BarState& now) {
        const auto line = [&](const BarState& state) { return state.line < 0 ? inner_left : state.line / pixel; };
        const auto end = [&](const BarState& state) { return std::max(line(state), inner_left + std::max(0, state.fill) / pixel); };
        const double from = std::min(line(shown), line(now));
        const double to = std::max(end(shown), end(now));
        return QRect(int(std::floor(from)) - 6, 0, int(std::ceil(to) - std::floor(from)) + 12, height());
    };
    // A chip of another width moves the title's room as well. Measured only when the chip
    // changed, once a second: most reports change nothing.
    const auto chip_area = [&](const ChipState& shown, const ChipState& now) {
        const int shown_width = _chip_width_of(shown);
        const int width = _chip_width_of(now);
        if (shown_width != width) return rect();
        return _chip_rect(width).toAlignedRect().adjusted(-1, -1, 1, 1);
    };
    const std::array<QRect, 2> changed{_bar_shown.changed(bar, rect(), bar_area), _chip_shown.changed(chip, rect(), chip_area)};
    if (painted) {
        _bar_shown.painted(*this, *painted, bar, changed[0]);
        _chip_shown.painted(*this, *painted, chip, changed[1]);
    }
    return changed;
}

void ProgressTrackDisplay::set_clock(MonotonicClock clock) {
    _clock = clock ? std::move(clock) : MonotonicClock(monotonic_seconds);
}

QString ProgressTrackDisplay::_format_time(qint64 milliseconds) {
    const qint64 seconds = std::max<qint64>(0, milliseconds) / 1000;
    const qint64 hours = seconds / 3600;
    auto two = [](qint64 value) { return QString::number(value).rightJustified(2, QLatin1Char('0')); };
    const QString minutes_seconds = two(seconds % 3600 / 60) + QLatin1Char(':') + two(seconds % 60);
    return hours ? two(hours) + QLatin1Char(':') + minutes_seconds : minutes_seconds;
}

QColor ProgressTrackDisplay::_chip_colour(qint64 position, qint64 duration, double seconds) {
    if (chip_pulses(position, duration)) {
        // A clock reading that is no number must not turn into an undefined alpha.
        const double t = std::isfinite(seconds) ? seconds : 0.0;
        const int pulse = 150 + int(90.0 * (0.5 + 0.5 * std::sin(8.0 * t)));
        return QColor(255, 65, 65, std::clamp(pulse, 150, 240));
    }
    // As numbers: every position report asks for the colour, and a name is parsed each time.
    if (duration > 0 && std::max<qint64>(0, duration - position) <= 120000) return QColor(QRgb(0xffd84f));
    return QColor(QRgb(0xf4fbf8));
}

void ProgressTrackDisplay::_seek_at(double x) {
    if (_duration <= 0 || !std::isfinite(x)) return;
    const double ratio = std::clamp((x - 4.0) / std::max(1.0, width() - 8.0), 0.0, 1.0);
    const double target = round_half_even(double(_duration) * ratio);
    emit seek_requested(int(std::min<double>(target, INT_MAX)));
}

void ProgressTrackDisplay::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    _seek_at(event->position().x());
    event->accept();
}

void ProgressTrackDisplay::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    _seek_at(event->position().x());
    event->accept();
}

namespace {

// `laid_out` showing `text`, laid out anew only when the text changed: QPainter::drawText
// shapes its text at every call. Its lines run left to right as the strip's do, whatever the
// text's script: an Arabic title keeps its mark at the left.
const QStaticText& laid_out_as(QStaticText& laid_out, const QString& text, const QFont& font) {
    if (laid_out.text() != text) {
        laid_out = QStaticText(text);
        laid_out.setTextFormat(Qt::PlainText);
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        laid_out.setTextOption(option);
        laid_out.prepare(QTransform(), font);
    }
    return laid_out;
}

// One line of laid-out text centred upright in `box`, and across it with `centred`, where
// QPainter::drawText places it.
void draw_laid_out(QPainter& painter, const QRectF& box, const QStaticText& text, bool centred) {
    const QSizeF size = text.size();
    const double x = centred ? box.left() + (box.width() - size.width()) / 2 : box.left();
    painter.drawStaticText(QPointF(x, box.top() + (box.height() - size.height()) / 2), text);
}

}  // namespace

// The last two texts are kept with their seconds: the chip that shows and the one that is to
// show are asked for at every report and paint in between. Its width is that of its laid-out
// line, the sum of the advances QFontMetrics would shape the text anew for.
ProgressTrackDisplay::LaidOutChip& ProgressTrackDisplay::_laid_out_chip(const ChipState& chip) {
    for (LaidOutChip& kept : _chips) {
        if (kept.remaining_s == chip.remaining_s && kept.duration_s == chip.duration_s) return kept;
    }
    std::swap(_chips[0], _chips[1]);
    LaidOutChip& made = _chips[0];
    made.remaining_s = chip.remaining_s;
    made.duration_s = chip.duration_s;
    made.shown = _chip_of(chip);
    made.glyphs = _chip_glyphs.line_of(made.shown);
    made.width = made.glyphs ? made.glyphs->width : laid_out_as(made.text, made.shown, _text_font).size().width();
    return made;
}

int ProgressTrackDisplay::_chip_width_of(const ChipState& chip) { return qRound(_laid_out_chip(chip).width); }

// The glyphs stand where the laid-out line would place them, its box centred in `box`.
void ProgressTrackDisplay::_draw_chip(QPainter& painter, const QRectF& box, LaidOutChip& chip) {
    if (!chip.glyphs || !paints_whole_pixels(painter))
        return draw_laid_out(painter, box, laid_out_as(chip.text, chip.shown, _text_font), true);
    const FollowingGlyphs::Line& line = *chip.glyphs;
    draw_following(painter, QPointF(box.left() + (box.width() - line.width) / 2, box.top() + (box.height() - line.height) / 2), line);
}

void ProgressTrackDisplay::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRectF outer = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QRectF inner = outer.adjusted(3, 3, -3, -3);
    const double ratio = _duration == 0 ? 0.0 : std::min(1.0, double(_position) / double(_duration));
    const qreal pixel = devicePixelRatioF();
    _pixel_ratio = pixel;

    // The frame and the playhead look the same wherever the fill ends: drawn once per size, and
    // at each paint only where it repaints; the frame over the backdrop once it has a picture.
    const QPixmap& frame = _frame.of(size(), pixel, _event_deck ? 1 : 0);
    if (const QPixmap* face = _face.of(*_backdrop, {&frame})) {
        painter.drawPixmap(0, 0, *face);
    } else {
        _backdrop->paint(painter);
        painter.drawPixmap(0, 0, frame);
    }
    painter.setRenderHint(QPainter::Antialiasing, true);

    const BarState bar = _bar_state(pixel);
    if (ratio > 0) {
        // The fill ends on the whole device pixel that its state names: a report within that
        // pixel repaints nothing, and its soft edge would otherwise show the position before.
        QRectF filled = inner;
        filled.setWidth(bar.fill / pixel);
        QLinearGradient fill(inner.left(), 0, inner.right(), 0);
        if (_event_deck) {
            fill.setStops({{0.0, "#f6d94a"}, {0.52, "#f28b24"}, {1.0, "#cf2439"}});
        } else {
            fill.setStops({{0.0, "#28d77d"}, {0.34, "#27d9c3"}, {0.68, "#218bd8"}, {1.0, "#092849"}});
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(filled, 4, 4);
        // Its strokes stand on a whole column, so one picture of them serves every column.
        painter.drawPixmap(int(inner.left() + inner.width() * ratio) - PLAYHEAD_MARGIN, 0,
                           _playhead.of(QSize(2 * PLAYHEAD_MARGIN + 1, height()), pixel));
    }

    const ChipState chip_state = _chip_state();
    _paint_texts(painter, inner, chip_state, event->region());
    if (paints_to_screen(*this, painter)) _progress_changes(bar, chip_state, &event->region(), pixel);
}

// Each text is drawn where it lies in the painted area: one whose box lies outside it (the
// fill's end moving, several times a second) is left out. The title's box ends where its text
// does, with room for a glyph's overhang: a short title leaves most of its room empty, and the
// fill's end moving there draws no text.
void ProgressTrackDisplay::_paint_texts(QPainter& painter, const QRectF& inner, const ChipState& chip_state,
                                        const QRegion& painted) {
    const QRectF outer = inner.adjusted(-3, -3, 3, 3);
    const QFont& font = _text_font;
    painter.setFont(font);
    const auto within = [&painted](const QRectF& box) { return painted.intersects(box.toAlignedRect()); };
    if (_title.isEmpty()) {
        painter.setPen(colour_of("#91a49b"));
        // The strip stays left to right in every language, and so did its lines: an Arabic one
        // ("التالي: ", a file name and its time) reads from the right, its colon after the word.
        QTextOption option(Qt::AlignCenter);
        option.setTextDirection(_idle_text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        if (within(outer)) painter.drawText(outer, _idle_text, option);
        return;
    }

    const QRectF time_rect = _chip_rect(_chip_width_of(chip_state));
    if (within(time_rect)) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 145));
        painter.drawRoundedRect(time_rect, 5, 5);
        painter.setPen(QColor::fromRgba(chip_state.colour));
        _draw_chip(painter, time_rect, _laid_out_chip(chip_state));
    }

    const QRectF name_rect(inner.left() + 10, inner.top(), std::max(20.0, time_rect.left() - inner.left() - 18),
                           inner.height());
    if (_elided_for != _title || _elided_room != int(name_rect.width())) {
        const QFontMetrics metrics(font);
        _elided_for = _title;
        _elided_room = int(name_rect.width());
        laid_out_as(_title_laid_out, metrics.elidedText(QStringLiteral("▶  ") + _title, Qt::ElideMiddle, _elided_room), font);
        _title_reach = _title_laid_out.size().width() + metrics.height();
    }
    // With its shadow one pixel down and to the right.
    QRectF title_box = name_rect.adjusted(0, 0, 1, 1);
    title_box.setWidth(std::min(title_box.width(), _title_reach));
    if (!within(title_box)) return;
    painter.setPen(QColor(0, 0, 0, 210));
    draw_laid_out(painter, name_rect.translated(1, 1), _title_laid_out, false);
    painter.setPen(colour_of("#ffffff"));
    draw_laid_out(painter, name_rect, _title_laid_out, false);
}

// ---- Steady size box -----------------------------------------------------------------------

SteadySizeBox::SteadySizeBox(QWidget* content, QWidget* parent)
    : QWidget(parent), _content(content), _hint(content->sizeHint()), _minimum(content->minimumSizeHint()) {
    content->setParent(this);
    setSizePolicy(content->sizePolicy());
}

QSize SteadySizeBox::sizeHint() const { return _content->sizeHint(); }

QSize SteadySizeBox::minimumSizeHint() const { return _content->minimumSizeHint(); }

// The content, without a layout above it, asks its holder to lay out whenever its text or
// style changes; while the holder is hidden it does not, so showing it checks as well.
bool SteadySizeBox::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) pass_changed_hints();
    return QWidget::event(event);
}

void SteadySizeBox::resizeEvent(QResizeEvent* event) {
    _content->setGeometry(rect());
    QWidget::resizeEvent(event);
}

// A label qualifies when Qt lays its text out as one plain line of text: not empty (a picture
// or a cleared label has none), not wrapped, without a mnemonic, not rich and not selectable.
std::optional<SteadySizeBox::LabelHintInputs> SteadySizeBox::label_hint_inputs(const QWidget* content,
                                                                               std::optional<QSize> line) {
    const auto* label = qobject_cast<const QLabel*>(content);
    if (!label || label->text().isEmpty() || label->wordWrap() || label->buddy() || label->focusPolicy() != Qt::NoFocus ||
        (label->textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)))
        return std::nullopt;
    const Qt::TextFormat format = label->textFormat();
    if (format != Qt::PlainText && (format != Qt::AutoText || Qt::mightBeRichText(label->text()))) return std::nullopt;
    // Without wrapping, neither the width offered nor the horizontal alignment changes the
    // size of the line.
    if (!line) line = label->fontMetrics().boundingRect(QRect(0, 0, 2000, 2000), 0, label->text()).size();
    return LabelHintInputs{*line,
                           label->font(),
                           label->contentsMargins(),
                           label->margin(),
                           label->indent(),
                           label->frameWidth(),
                           label->alignment(),
                           label->minimumSize(),
                           label->sizePolicy()};
}

void SteadySizeBox::pass_changed_hints() {
    // Hints that follow from the same inputs are the same: the line is measured once rather
    // than three times.
    _content->ensurePolished();
    // A clock's label that took its new second as figures in place, in the font its line was
    // measured in, is not measured anew.
    const auto* steady = qobject_cast<const SteadyLabel*>(_content);
    const bool kept = _inputs && steady && _inputs->font == steady->font() && steady->keeps_line_of(_measured);
    std::optional<LabelHintInputs> inputs = label_hint_inputs(_content, kept ? std::optional(_inputs->line) : std::nullopt);
    if (const auto* label = qobject_cast<const QLabel*>(_content)) _measured = label->text();
    if (inputs && _inputs == inputs) return;
    _inputs = std::move(inputs);
    const QSize hint = _content->sizeHint();
    const QSize minimum = _content->minimumSizeHint();
    if (hint == _hint && minimum == _minimum && sizePolicy() == _content->sizePolicy()) return;
    _hint = hint;
    _minimum = minimum;
    setSizePolicy(_content->sizePolicy());
    updateGeometry();
}

// ---- Steady label --------------------------------------------------------------------------

SteadyLabel::SteadyLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent), _backdrop(new PaintedBackdrop(this)) {}

void SteadyLabel::show_text(const QString& text) {
    if (text == this->text()) return;
    const std::optional<QRect> span = updatesEnabled() ? _changed_span(this->text(), text) : std::nullopt;
    if (!span) return setText(text);
    _kept_line = KeptLine{this->text(), text, font()};
    // QLabel repaints itself whole for any new text; it is kept from asking while it takes it.
    setAttribute(Qt::WA_UpdatesDisabled, true);
    setText(text);
    setAttribute(Qt::WA_UpdatesDisabled, false);
    update(*span);
}

bool SteadyLabel::keeps_line_of(const QString& text) const {
    return _kept_line && _kept_line->from == text && _kept_line->to == this->text() && _kept_line->font == font();
}

namespace {

// One line of figures and separators, each in the script of the character it takes the place
// of. Such characters keep to the order they are written in, whatever the direction around them,
// so that a character's place follows from those before it; and a glyph of a script that another
// font draws could move the line's baseline.
bool figures_in_place(const QString& shown, const QString& text) {
    if (shown.size() != text.size()) return false;
    const auto figure = [](QChar c) { return c.isDigit() || c.isPunct(); };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!figure(shown[i]) || !figure(text[i]) || shown[i].script() != text[i].script()) return false;
    }
    return true;
}

}  // namespace

std::optional<QRect> SteadyLabel::_changed_span(const QString& shown, const QString& text) {
    if (textFormat() == Qt::RichText || wordWrap() || !figures_in_place(shown, text)) return std::nullopt;
    // Exactly as wide: a centred text a fraction of a pixel narrower stands a fraction further
    // in, and every glyph of it is drawn otherwise.
    const QFontMetricsF metrics(font());
    const qreal width = _advance_of(text, metrics);
    if (_advance_of(shown, metrics) != width) return std::nullopt;
    qsizetype first = 0;
    while (shown[first] == text[first]) ++first;
    qsizetype end = text.size();
    while (shown[end - 1] == text[end - 1]) --end;
    // The text's box as the label aligns it, in the direction of its text as a label of plain
    // text does, and the changed characters' part of it, wider by what a glyph may reach beyond
    // its advance and by the rounding of the box's place.
    const QRect contents = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const Qt::LayoutDirection direction = text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    const QRect box = QStyle::alignedRect(direction, QStyle::visualAlignment(direction, alignment()),
                                          QSize(qCeil(width), qCeil(metrics.height())), contents);
    const qreal reach = metrics.height() / 4 + 2;
    const int from = qFloor(box.left() + _advance_of(QStringView(text).left(first), metrics) - reach);
    const int to = qCeil(box.left() + _advance_of(QStringView(text).left(end), metrics) + reach);
    return QRect(from, 0, to - from, height()) & rect();
}

// Each figure is measured once per font, and each two neighbouring figures once, to learn whether
// the pair shapes as the sum of the two (no kerning or substitution between them): a line of
// such pairs is as wide as its figures' sum, and a clock's second shapes nothing. A line with
// another pair is measured whole.
qreal SteadyLabel::_advance_of(QStringView text, const QFontMetricsF& metrics) {
    if (!_figures || _figures->font() != font()) _figures.emplace(font(), QString());
    if (const std::optional<qreal> width = _figures->width_of(text)) return *width;
    return metrics.horizontalAdvance(text.toString());
}

void SteadyLabel::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        _backdrop->paint(painter);
    }
    QLabel::paintEvent(event);
}

// ---- Studio volume slider ------------------------------------------------------------------

StudioVolumeSlider::StudioVolumeSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    // Volume grows to the right in every language.
    setLayoutDirection(Qt::LeftToRight);
    setInvertedAppearance(false);
    setMinimumHeight(30);
}

QSize StudioVolumeSlider::sizeHint() const { return {180, 30}; }

void StudioVolumeSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double w = width();
    const double h = height();

    const QRectF track(10, h / 2 - 4.5, std::max(1.0, w - 20), 9);
    painter.setPen(QPen(colour_of("#07110e"), 1.2));
    painter.setBrush(colour_of("#1b2924"));
    painter.drawRoundedRect(track, 4.5, 4.5);

    const double ratio = std::clamp(range_ratio(*this), 0.0, 1.0);
    if (ratio != 0.0) {
        QRectF filled = track;
        filled.setWidth(std::max(2.0, track.width() * ratio));
        QLinearGradient gradient(track.left(), 0, track.right(), 0);
        gradient.setStops({{0.0, "#18a968"}, {0.62, "#55cf68"}, {0.79, "#f0c84b"}, {1.0, "#ed3f45"}});
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawRoundedRect(filled, 4.5, 4.5);
    }

    const double knob_x = track.left() + track.width() * ratio;
    const QRectF knob(knob_x - 9, h / 2 - 11, 18, 20);
    const bool red = property("redHandle").toBool();
    QLinearGradient metal(knob.topLeft(), knob.bottomLeft());
    metal.setStops({{0.0, red ? colour_of("#ffb0a5") : colour_of("#fff3c2")},
                   {0.5, red ? colour_of("#ed313f") : colour_of("#d6b253")},
                   {1.0, red ? colour_of("#85101d") : colour_of("#8c6722")}});
    painter.setPen(QPen(colour_of("#4e3a16"), 1.1));
    painter.setBrush(metal);
    painter.drawRoundedRect(knob, 5, 5);
}

// ---- Rotary volume knob --------------------------------------------------------------------

RotaryVolumeKnob::RotaryVolumeKnob(const QString& caption_text, QWidget* parent)
    : QDial(parent), caption(caption_text) {
    setRange(0, 100);
    setNotchesVisible(false);
    setWrapping(false);
    setFixedSize(82, 78);
    setCursor(Qt::PointingHandCursor);
}

QSize RotaryVolumeKnob::sizeHint() const { return {82, 78}; }

void RotaryVolumeKnob::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPointF centre(width() / 2.0, 32.0);
    const double radius = 25.0;

    painter.setPen(QPen(colour_of("#1d211f"), 1.0));
    for (int step = 0; step <= 10; ++step) {
        const double angle = 225.0 - step * 27.0;
        const double outer = step % 5 == 0 ? radius + 10 : radius + 7;
        painter.drawLine(truncated_line(dial_point(centre, radius + 4, angle), dial_point(centre, outer, angle)));
    }

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(20, 22, 21, 105));
    painter.drawEllipse(QRectF(centre.x() - radius + 2, centre.y() - radius + 4, 2 * radius, 2 * radius));

    const QRectF knob(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QLinearGradient metal(knob.topLeft(), knob.bottomRight());
    metal.setStops({{0.0, "#fafbf8"}, {0.24, "#c9ccc8"}, {0.55, "#686d69"}, {0.78, "#e5e7e3"}, {1.0, "#4b504d"}});
    painter.setPen(QPen(colour_of("#252a27"), 2.0));
    painter.setBrush(metal);
    painter.drawEllipse(knob);

    painter.setPen(QPen(QColor(255, 255, 255, 115), 1.0));
    painter.setBrush(Qt::NoBrush);
    for (int ring = 0; ring < 3; ++ring) {
        const double inset = 5 + 4 * ring;
        painter.drawArc(knob.adjusted(inset, inset, -inset, -inset), 560, 2320);
    }

    const double angle = 225.0 - range_ratio(*this) * 270.0;
    painter.setPen(QPen(colour_of("#f5c84e"), 3.0));
    painter.drawLine(truncated_line(dial_point(centre, 8, angle), dial_point(centre, 21, angle)));

    painter.setFont(studio_font(7));
    painter.setPen(colour_of("#171b19"));
    const QString text = caption + QStringLiteral("  ") + QString::number(value()).rightJustified(2, QLatin1Char('0'));
    painter.drawText(QRectF(0, 59, width(), 14), Qt::AlignCenter, text);
}

// ---- Console fader -------------------------------------------------------------------------

ConsoleFader::ConsoleFader(QWidget* parent) : QSlider(Qt::Vertical, parent) {
    setLayoutDirection(Qt::LeftToRight);
    setInvertedAppearance(false);
    setMinimumSize(82, 220);
}

void ConsoleFader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double top = 18.0;
    const double bottom = height() - 18.0;
    const double centre = width() / 2.0;

    painter.setPen(QPen(colour_of("#060a09"), 1.1));
    painter.setBrush(colour_of("#111816"));
    painter.drawRoundedRect(QRectF(centre - 3.5, top, 7, std::max(1.0, bottom - top)), 3.5, 3.5);

    painter.setPen(QPen(colour_of("#aeb9b3"), 1.0));
    for (int mark = 0; mark <= 6; ++mark) {
        const double y = top + mark / 6.0 * (bottom - top);
        painter.drawLine(truncated_line({centre - 8, y}, {centre - 21, y}));
        painter.drawLine(truncated_line({centre + 8, y}, {centre + 21, y}));
    }

    const double y = bottom - std::clamp(range_ratio(*this), 0.0, 1.0) * (bottom - top);
    const QRectF knob(centre - 24, y - 12, 48, 21);
    QLinearGradient metal(knob.topLeft(), knob.bottomLeft());
    metal.setStops({{0.0, "#e9ecea"}, {0.5, "#3a433f"}, {1.0, "#a8b0ac"}});
    painter.setPen(QPen(colour_of("#111715"), 1.2));
    painter.setBrush(metal);
    painter.drawRoundedRect(knob, 5, 5);

    painter.setPen(QPen(colour_of("#f5cf55"), 2));
    painter.drawLine(truncated_line({knob.left() + 5, y}, {knob.left() + 48 - 5, y}));
}

// ---- Segmented channel meter ---------------------------------------------------------------

namespace {

constexpr int CHANNEL_SEGMENTS = 18;
constexpr double CHANNEL_SEGMENT_GAP = 3.0;

}  // namespace

SegmentedChannelMeter::SegmentedChannelMeter(QWidget* parent) : QWidget(parent) {
    setMinimumSize(32, 220);
}

void SegmentedChannelMeter::setValue(double value) {
    const int clamped = std::isnan(value) ? 0 : int(std::clamp(value, 0.0, 100.0));
    if (clamped == _value) return;
    _value = clamped;
    update();
}

void SegmentedChannelMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double w = width();
    const double h = height();
    // Below the room for its gaps a meter draws no segments rather than inverted ones.
    const double segment = std::max(0.0, (h - (CHANNEL_SEGMENTS - 1) * CHANNEL_SEGMENT_GAP) / CHANNEL_SEGMENTS);
    const double lit = round_half_even(_value / 100.0 * CHANNEL_SEGMENTS);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < CHANNEL_SEGMENTS; ++i) {
        const char* colour = i >= lit ? "#1b2b25" : i >= 15 ? "#ed4549" : i >= 11 ? "#ebc746" : "#24b86f";
        painter.setBrush(colour_of(colour));
        const double y = h - (i + 1) * segment - i * CHANNEL_SEGMENT_GAP;
        painter.drawRoundedRect(QRectF(2, y, w - 4, segment), 2, 2);
    }
}

// ---- Wheel guard ---------------------------------------------------------------------------

namespace {

QAbstractScrollArea* enclosing_scroll_area(QObject* watched) {
    auto* widget = qobject_cast<QWidget*>(watched);
    for (QWidget* parent = widget ? widget->parentWidget() : nullptr; parent; parent = parent->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(parent)) return area;
    }
    return nullptr;
}

void scroll_by_wheel(QScrollBar* bar, const QWheelEvent& wheel) {
    const int pixels = wheel.pixelDelta().y();
    const int angle = wheel.angleDelta().y();
    qint64 change = 0;
    if (pixels != 0) {
        change = pixels;
    } else if (angle != 0) {
        const qint64 notches = qint64(round_half_even(angle / 120.0));
        change = notches * std::max<qint64>(30, 3 * qint64(bar->singleStep()));
    }
    if (change == 0) return;
    // The bar's own range bounds the result; it is applied in wide arithmetic first so a huge
    // delta cannot wrap around.
    bar->setValue(int(std::clamp<qint64>(bar->value() - change, bar->minimum(), bar->maximum())));
}

}  // namespace

bool ComboWheelGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel) return QObject::eventFilter(watched, event);
    const bool guarded = qobject_cast<QComboBox*>(watched) || qobject_cast<QAbstractSpinBox*>(watched) ||
                         qobject_cast<QAbstractSlider*>(watched);
    if (!guarded) return QObject::eventFilter(watched, event);
    if (auto* combo = qobject_cast<QComboBox*>(watched); combo && combo->view() && combo->view()->isVisible()) {
        return QObject::eventFilter(watched, event);
    }
    if (QAbstractScrollArea* area = enclosing_scroll_area(watched)) {
        scroll_by_wheel(area->verticalScrollBar(), *static_cast<QWheelEvent*>(event));
    }
    event->accept();
    return true;
}

// ---- Navigation icons ----------------------------------------------------------------------

namespace {

using Glyph = void (*)(QPainter&);

void dashboard_glyph(QPainter& p) {
    p.drawRect(6, 7, 16, 14);
    p.drawLine(6, 12, 22, 12);
}
void chevron_glyph(QPainter& p) {
    p.drawEllipse(5, 5, 18, 18);
    p.drawLine(12, 10, 18, 14);
    p.drawLine(18, 14, 12, 18);
}
void rules_glyph(QPainter& p) {
    for (int y : {8, 14, 20}) p.drawLine(7, y, 21, y);
}
void ring_glyph(QPainter& p) {
    p.drawEllipse(7, 7, 14, 14);
    p.drawLine(14, 3, 14, 7);
    p.drawLine(14, 21, 14, 25);
}
void clock_glyph(QPainter& p) {
    p.drawEllipse(5, 5, 18, 18);
    p.drawLine(14, 14, 14, 8);
    p.drawLine(14, 14, 19, 17);
}
void open_ring_glyph(QPainter& p) { p.drawArc(6, 6, 16, 16, 320, 5120); }
void pin_glyph(QPainter& p) {
    p.drawEllipse(6, 4, 16, 20);
    p.drawEllipse(10, 8, 8, 8);
}
void circles_glyph(QPainter& p) {
    p.drawEllipse(7, 7, 14, 14);
    p.drawEllipse(11, 11, 6, 6);
}
// Drawn like the others rather than set in type: text here would load a font of its own before
// the window's first paint, one that nothing else on the first screen uses.
void question_glyph(QPainter& p) {
    p.drawArc(QRectF(9, 5, 10, 10), 180 * 16, -240 * 16);
    p.drawLine(QPointF(16.5, 14.3), QPointF(14, 16.8));
    p.drawLine(QPointF(14, 16.8), QPointF(14, 18.5));
    p.drawPoint(QPointF(14, 22));
}
void envelope_glyph(QPainter& p) {
    p.drawRect(5, 8, 18, 13);
    p.drawLine(5, 8, 14, 15);
    p.drawLine(23, 8, 14, 15);
}
void printer_glyph(QPainter& p) {
    p.drawRect(7, 4, 14, 8);
    p.drawRect(5, 10, 18, 10);
    p.drawRect(8, 17, 12, 7);
}
void fallback_glyph(QPainter& p) { p.drawRoundedRect(QRectF(6, 6, 16, 16), 3, 3); }

const std::pair<QLatin1String, Glyph> GLYPHS[]{
    {QLatin1String("dashboard"), dashboard_glyph},
    {QLatin1String("mixer_page"), chevron_glyph},
    {QLatin1String("playing_now_page"), chevron_glyph},
    {QLatin1String("playlist_builder_page"), rules_glyph},
    {QLatin1String("remembrances_page"), ring_glyph},
    {QLatin1String("calculator"), clock_glyph},
    {QLatin1String("programs_page"), clock_glyph},
    {QLatin1String("adhan"), open_ring_glyph},
    {QLatin1String("cities"), pin_glyph},
    {QLatin1String("settings"), circles_glyph},
    {QLatin1String("commands"), circles_glyph},
    {QLatin1String("guide"), question_glyph},
    {QLatin1String("contact"), envelope_glyph},
    {QLatin1String("print"), printer_glyph},
};

}  // namespace

QIcon navigation_icon(const QString& key) {
    QPixmap pixmap(28, 28);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(colour_of("#dce9e4"), 2));
    painter.setBrush(Qt::NoBrush);
    const auto row = std::find_if(std::begin(GLYPHS), std::end(GLYPHS), [&](const auto& entry) { return key == entry.first; });
    (row == std::end(GLYPHS) ? fallback_glyph : row->second)(painter);
    painter.end();
    return QIcon(pixmap);
}

}  // namespace raravu_rarive
