/*
 * Reads a PDF back through the poppler command-line programs and turns their output into a page
 * count, text, word boxes and the width a colour covers. run_tool hands back a program's standard
 * output, while the colour check loads the PNG that pdftoppm leaves in a temporary folder. A
 * failing program marks the running test as failed but does not stop it, so callers go on with
 * whatever output there is.
 */
#include "support/printed_pdf.h"

#include "support/widget_images.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>

namespace raravu_rarive::test_support {

namespace {

// A pixel is 0.254 mm wide at this resolution, which bounds how finely a span can be measured.
constexpr int SHEET_DPI = 100;
constexpr double MM_PER_INCH = 25.4;
constexpr double A4_LANDSCAPE_WIDTH_MM = 297.0;
constexpr double SIDE_MARGIN_MM = 7.0;

QString run_tool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // Allows 60 s. A program that cannot start also fails here, and its output is then empty.
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Where a colour is painted across a sheet, in millimetres from its left edge.
struct InkSpan {
    double left_mm = 0.0;
    double right_mm = 0.0;
};

// Nothing when the first sheet holds no pixel of that colour.
std::optional<InkSpan> colour_span_mm(const QString& path, QColor colour) {
    QTemporaryDir folder;
    const QString prefix = folder.filePath(QStringLiteral("sheet"));
    // With -singlefile the image is named after the prefix alone, without a page number, which is
    // the name opened below.
    run_tool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(SHEET_DPI), QStringLiteral("-f"),
                                          QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                          QStringLiteral("-singlefile"), QStringLiteral("-png"), path, prefix});
    const QImage sheet(prefix + QStringLiteral(".png"));
    EXPECT_FALSE(sheet.isNull());
    // An empty range to begin with: `right` stays -1 if no pixel matches, also for an image that
    // did not load, whose width and height are 0.
    int left = sheet.width();
    int right = -1;
    for (int y = 0; y < sheet.height(); ++y) {
        for (int x = 0; x < sheet.width(); ++x) {
            if (!colour_near(sheet.pixelColor(x, y), colour, 6)) continue;
            left = std::min(left, x);
            // One past the pixel, to take in its right edge: a single column at x = 100 spans 25.4
            // to 25.654 mm.
            right = std::max(right, x + 1);
        }
    }
    if (right < 0) return std::nullopt;
    return InkSpan{left * MM_PER_INCH / SHEET_DPI, right * MM_PER_INCH / SHEET_DPI};
}

}  // namespace

int pdf_page_count(const QString& path) {
    for (const QString& line : run_tool(QStringLiteral("pdfinfo"), {path}).split(QLatin1Char('\n'))) {
        // The label is six characters long, hence mid(6); the padding after it is trimmed. Output
        // without such a line counts as 0 pages.
        if (line.startsWith(QLatin1String("Pages:"))) return line.mid(6).trimmed().toInt();
    }
    return 0;
}

QString pdf_text(const QString& path) {
    return run_tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
}

std::vector<PdfWord> pdf_words(const QString& path) {
    // Captures 1 to 4 are the box corners and 5 is the text. The number pattern takes no minus
    // sign, so a word whose box begins left of or above the sheet is not listed.
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    const QString boxes = run_tool(QStringLiteral("pdftotext"),
                                   {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                    QStringLiteral("-l"), QStringLiteral("1"), path, QStringLiteral("-")});
    std::vector<PdfWord> words;
    for (auto match = word.globalMatch(boxes); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        const QPointF top_left(found.captured(1).toDouble(), found.captured(2).toDouble());
        const QPointF bottom_right(found.captured(3).toDouble(), found.captured(4).toDouble());
        words.push_back({found.captured(5), QRectF(top_left, bottom_right)});
    }
    return words;
}

::testing::AssertionResult fills_a4_landscape_across(const QString& path, QColor colour) {
    const std::optional<InkSpan> span = colour_span_mm(path, colour);
    if (!span) return ::testing::AssertionFailure() << "no " << colour.name().toStdString() << " on the sheet";
    // 297 - 14 = 283 mm, so the slack is 14.15 mm: the colour must begin at 21.15 mm or before and
    // end at 275.85 mm or after.
    const double printable = A4_LANDSCAPE_WIDTH_MM - 2 * SIDE_MARGIN_MM;
    const double slack = 0.05 * printable;
    if (span->left_mm <= SIDE_MARGIN_MM + slack && span->right_mm >= A4_LANDSCAPE_WIDTH_MM - SIDE_MARGIN_MM - slack) {
        return ::testing::AssertionSuccess();
    }
    // The percentage is of the 283 mm, not of the sheet: a span from 7 to 148.5 mm reads as 50 %.
    return ::testing::AssertionFailure() << "spans " << span->left_mm << " to " << span->right_mm << " mm of "
                                         << A4_LANDSCAPE_WIDTH_MM << " mm (" << 100 * (span->right_mm - span->left_mm) / printable
                                         << " % of the printable width)";
}

}  // namespace raravu_rarive::test_support
