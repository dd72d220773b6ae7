#include "raravu_rarive/window/following_glyphs.h"

#include <QPainter>
#include <QPointF>
#include <QTextLayout>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace raravu_rarive {

namespace {

// The glyph runs of `text` laid out on one line, one run for each font.
QList<QGlyphRun> shaped_runs(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    return layout.glyphRuns();
}

quint32 pair_key(QChar before, QChar after) { return quint32(before.unicode()) << 16 | after.unicode(); }

}  // namespace

FollowingGlyphs::FollowingGlyphs(const QFont& font, const QString& alphabet)
    : _font(font), _alphabet(alphabet), _metrics(font) {}

// A laid-out line's box holds the ascent and descent of its font and of each font it falls back
// to, and the largest of their leadings; its height is rounded up to a whole pixel.
std::optional<FollowingGlyphs::Line> FollowingGlyphs::line_of(const QString& text) {
    if (!_alphabet.isEmpty()) measure_alphabet_pairs();
    Line line;
    line.ascent = _metrics.ascent();
    qreal descent = _metrics.descent(), leading = _metrics.leading();
    QList<quint32> indexes;
    QList<QPointF> positions;
    const auto end_run = [&](const QRawFont& font) {
        QGlyphRun run;
        run.setRawFont(font);
        run.setGlyphIndexes(std::exchange(indexes, {}));
        run.setPositions(std::exchange(positions, {}));
        line.runs.append(run);
        line.ascent = std::max(line.ascent, font.ascent());
        descent = std::max(descent, font.descent());
        leading = std::max(leading, font.leading());
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const Glyph& glyph = glyph_of(text[i]);
        if (!glyph.font.isValid() || (i > 0 && !additive(text[i - 1], text[i]))) return std::nullopt;
        if (i > 0 && !(glyph.font == glyph_of(text[i - 1]).font)) end_run(glyph_of(text[i - 1]).font);
        indexes.append(glyph.index);
        positions.append(QPointF(line.width, 0.0));
        line.width += glyph.advance;
    }
    if (!indexes.isEmpty()) end_run(glyph_of(text.back()).font);
    line.height = std::ceil(line.ascent + descent + std::max<qreal>(0.0, leading));
    return line;
}

std::optional<qreal> FollowingGlyphs::width_of(QStringView text) {
    if (!_alphabet.isEmpty()) measure_alphabet_pairs();
    qreal width = 0.0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i > 0 && !additive(text[i - 1], text[i])) return std::nullopt;
        width += glyph_of(text[i]).advance;
    }
    return width;
}

// The glyph that a line of the character alone shapes, in the font that line takes it from. A
// character that a layout would reorder, join or place over another, or half of a pair outside
// the basic plane, is left to the layout.
const FollowingGlyphs::Glyph& FollowingGlyphs::glyph_of(QChar character) {
    auto kept = _glyphs.constFind(character.unicode());
    if (kept != _glyphs.cend()) return *kept;
    Glyph glyph;
    glyph.advance = _metrics.horizontalAdvance(QString(character));
    const QChar::Direction direction = character.direction();
    if (character.isPrint() && !character.isMark() && !character.isSurrogate() && direction != QChar::DirR &&
        direction != QChar::DirAL) {
        const QList<QGlyphRun> runs = shaped_runs(QString(character), _font);
        if (runs.size() == 1 && runs[0].glyphIndexes().size() == 1) {
            glyph.font = runs[0].rawFont();
            glyph.index = runs[0].glyphIndexes()[0];
        }
    }
    return *_glyphs.insert(character.unicode(), glyph);
}

bool FollowingGlyphs::additive(QChar before, QChar after) {
    const quint32 pair = pair_key(before, after);
    auto kept = _additive_pairs.constFind(pair);
    if (kept == _additive_pairs.cend()) {
        const qreal whole = _metrics.horizontalAdvance(QString(before) + after);
        kept = _additive_pairs.insert(pair, whole == glyph_of(before).advance + glyph_of(after).advance);
    }
    return *kept;
}

// Every ordered pair of the alphabet side by side in one line, shaped once: a pair shaped on
// its own when first met costs a line's shaping, and a count-down meets a new pair nearly every
// second of its first minutes. A pair is additive where each of its places in the line puts the
// second glyph at the advance of the first. A line whose glyphs cannot be told apart leaves the
// pairs to be measured one at a time.
void FollowingGlyphs::measure_alphabet_pairs() {
    const QString alphabet = std::exchange(_alphabet, {});
    QString probe;
    for (QChar before : alphabet) {
        for (QChar after : alphabet) {
            if (glyph_of(before).font.isValid() && glyph_of(after).font.isValid()) probe.append(before).append(after);
        }
    }
    // The glyphs of each font come in a run of their own: in the line's order they stand from
    // left to right.
    struct Placed {
        qreal x;
        quint32 index;
        QRawFont font;
    };
    std::vector<Placed> placed;
    for (const QGlyphRun& run : shaped_runs(probe, _font)) {
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < indexes.size(); ++i) placed.push_back({positions[i].x(), indexes[i], run.rawFont()});
    }
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.x < b.x; });
    if (qsizetype(placed.size()) != probe.size()) return;
    for (qsizetype i = 0; i < probe.size(); ++i) {
        const Glyph& glyph = glyph_of(probe[i]);
        if (placed[i].index != glyph.index || !(placed[i].font == glyph.font)) return;
    }
    for (qsizetype i = 0; i + 1 < probe.size(); ++i) {
        const bool follows = placed[i + 1].x - placed[i].x == glyph_of(probe[i]).advance;
        auto kept = _additive_pairs.find(pair_key(probe[i], probe[i + 1]));
        if (kept == _additive_pairs.end()) {
            _additive_pairs.insert(pair_key(probe[i], probe[i + 1]), follows);
        } else {
            *kept = *kept && follows;
        }
    }
}

void draw_following(QPainter& painter, const QPointF& top_left, const FollowingGlyphs::Line& line) {
    for (const QGlyphRun& run : line.runs) painter.drawGlyphRun(top_left + QPointF(0.0, line.ascent), run);
}

bool paints_whole_pixels(const QPainter& painter) {
    const QTransform transform = painter.deviceTransform();
    return transform.type() <= QTransform::TxScale && transform.m11() == transform.m22() &&
           transform.m11() == std::floor(transform.m11());
}

}  // namespace raravu_rarive
