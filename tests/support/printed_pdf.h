#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QRectF>
#include <QString>

#include <vector>

namespace raravu_rarive::test_support {

// A printed PDF read back the way a reader of the file sees it (the poppler tools).
int pdf_page_count(const QString& path);
QString pdf_text(const QString& path);

// A word of the first sheet and where it is drawn, in points from the sheet's top left corner.
struct PdfWord {
    QString text;
    QRectF box;
};
std::vector<PdfWord> pdf_words(const QString& path);

// Success when `colour` on the first sheet reaches both 7 mm side margins of an A4 landscape
// sheet, falling short of each by at most 5 % of the 283 mm between them.
::testing::AssertionResult fills_a4_landscape_across(const QString& path, QColor colour);

}  // namespace raravu_rarive::test_support
