#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QString>
#include <QStringView>

#include <optional>

class QPainter;
class QPointF;

namespace raravu_rarive {

// A line of text in one font as glyphs that simply follow each other, each at the advance of the
// one before: where a laid-out line places them when no neighbouring pair kerns or joins. Laying
// a short text out shapes it anew each time it changes (a count-down, once a second); this looks
// each character and each pair of neighbours up once. A character the font lacks comes from the
// font that a layout falls back to for it, as the layout's does.
class FollowingGlyphs {
public:
    // `alphabet`: the characters its texts are made of, each pair of which is measured at the
    // first line; a pair of others is measured when first met.
    FollowingGlyphs(const QFont& font, const QString& alphabet);

    struct Line {
        QList<QGlyphRun> runs;  // one for each stretch of glyphs of one font
        qreal width = 0.0;      // the sum of the advances, the laid-out line's width
        qreal ascent = 0.0;     // the laid-out line's, from the top of its box to its baseline
        qreal height = 0.0;     // of the laid-out line's box, rounded up to a whole pixel
    };
    // None when a character of `text` shapes as no glyph of its own, or a pair of its neighbours
    // as other than the sum of the two: such a text is to be laid out.
    std::optional<Line> line_of(const QString& text);
    // The width of a line of `text` as QFontMetricsF measures it, when each pair of its
    // neighbours shapes as the sum of the two; none otherwise, where it is to be measured whole.
    std::optional<qreal> width_of(QStringView text);
    const QFont& font() const { return _font; }

private:
    struct Glyph {
        QRawFont font;  // not valid: the character is to be laid out
        quint32 index = 0;
        qreal advance = 0.0;  // of the character alone, as QFontMetricsF measures it
    };
    const Glyph& glyph_of(QChar character);
    bool additive(QChar before, QChar after);
    void measure_alphabet_pairs();

    QFont _font;
    QString _alphabet;  // until its pairs are measured
    QFontMetricsF _metrics;
    QHash<char16_t, Glyph> _glyphs;
    QHash<quint32, bool> _additive_pairs;
};

// Draws `line` with the top left of its box at `top_left`.
void draw_following(QPainter& painter, const QPointF& top_left, const FollowingGlyphs::Line& line);

// Whether the painter scales by a whole number (or not at all). At a fractional scale a laid-out
// line places its glyphs otherwise than by the sum of their advances.
bool paints_whole_pixels(const QPainter& painter);

}  // namespace raravu_rarive
