#include "raravu_rarive/window/following_glyphs.h"

#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QStaticText>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>

using namespace raravu_rarive;

namespace {

QFont bold_font(const char* family) {
    QFont font(QLatin1String(family), 10);
    font.setBold(true);
    return font;
}

QImage painted_at(qreal ratio, const QFont& font, const std::function<void(QPainter&)>& paint) {
    QImage image(QSize(150, 30) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor("#101814"));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setFont(font);
    painter.setPen(QColor(255, 65, 65, 200));
    paint(painter);
    return image;
}

}  // namespace

// Placed by their advances, the glyphs of a line draw as its laid-out text draws at whole-pixel
// ratios, in a font that lacks the minus (its glyph comes from the font the layout falls back
// to) as in one that has it, and the line's box is the laid-out one. A text with a pair that
// kerns, or with a character that joins or marks another, is left to the layout.
TEST(FollowingGlyphs, DrawAsTheLaidOutLineOrLeaveItToTheLayout) {
    const QString minus(QChar(0x2212));
    struct Case {
        const char* family;
        QString text;
        bool follows;
    };
    const Case cases[]{{"Noto Sans", minus + "03:25  |  04:10", true},
                       {"DejaVu Sans", minus + "59:08  |  01:00:00", true},
                       {"Liberation Sans", minus + "03:25  |  04:10", true},
                       {"Liberation Sans", minus + "03:11  |  04:10", false},  // "11" kerns
                       {"DejaVu Sans", QString::fromUtf8("05:1\u0301"), false},
                       {"Noto Sans", QString::fromUtf8("\u0627\u0644"), false}};
    for (const Case& c : cases) {
        const QFont font = bold_font(c.family);
        ASSERT_EQ(QFontInfo(font).family(), QLatin1String(c.family));
        FollowingGlyphs glyphs(font, c.text);
        const std::optional<FollowingGlyphs::Line> line = glyphs.line_of(c.text);
        ASSERT_EQ(line.has_value(), c.follows) << c.family << " " << c.text.toStdString();
        if (!line) continue;
        QStaticText laid_out(c.text);
        laid_out.setTextFormat(Qt::PlainText);
        laid_out.prepare(QTransform(), font);
        EXPECT_EQ(QSizeF(line->width, line->height), laid_out.size()) << c.family;
        for (qreal ratio : {1.0, 2.0}) {
            for (QPointF at : {QPointF(3, 4), QPointF(3.5, 4.25), QPointF(2.3, 5.5)}) {
                const QImage placed = painted_at(ratio, font, [&](QPainter& p) { draw_following(p, at, *line); });
                const QImage drawn = painted_at(ratio, font, [&](QPainter& p) { p.drawStaticText(at, laid_out); });
                EXPECT_EQ(placed, drawn) << c.family << " at " << at.x() << "," << at.y() << " x" << ratio;
            }
        }
    }
}

TEST(FollowingGlyphs, OnlyAPainterScalingByAWholeNumberPaintsWholePixels) {
    for (const auto& [ratio, whole] : {std::pair{1.0, true}, {1.25, false}, {1.5, false}, {2.0, true}, {3.0, true}}) {
        QImage image(QSize(8, 8) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        QPainter painter(&image);
        painter.translate(2.5, 1.0);
        EXPECT_EQ(paints_whole_pixels(painter), whole) << ratio;
        painter.rotate(90);
        EXPECT_FALSE(paints_whole_pixels(painter)) << ratio;
    }
}
