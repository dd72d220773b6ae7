#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class QPrinter;
class QTextDocument;

namespace raravu_rarive {

// The print texts of one language, in their fixed key order.
using PrintTexts = std::vector<std::pair<QString, QString>>;

// "ar" and "en", in that order; the same 25 keys in each.
extern const std::vector<std::pair<QString, PrintTexts>> PRINT_TEXT;
extern const QStringList GREGORIAN_MONTHS_AR;
extern const QStringList GREGORIAN_MONTHS_EN;

// "ar" for exactly "ar", "en" for every other interface language (even a right-to-left one).
QString print_language(const QString& interface_language);
// The text of `key` in a print language; an empty text for a key the table does not hold.
QString print_text(const QString& language, const QString& key);
const QStringList& gregorian_month_names(const QString& language);

// Everything the printed month shows, as the operator left it in the dialog.
struct PrintedMonth {
    QString language;       // a print language
    QString title;          // trimmed; blank prints the default title
    QString month_caption;  // month combo text, " / ", year
    QString city;           // printed as typed, never trimmed
    QString source;
    QStringList prayer_names;       // one heading per time column
    std::vector<QStringList> rows;  // validated rows: day, two dates, then the times
};

// The printed page as HTML; every inserted text is escaped.
QString printed_month_html(const PrintedMonth& month);
// The HTML escaping of the printed page: & < > " and ' (quotes included).
QString escape_print_html(const QString& text);

// Puts the printed page into `document`. Qt's rich text ignores the page's `table { width:100% }`
// and leaves a word longer than a line unbroken, so the table is stretched across the width
// here and such a word (a long city name) wraps anywhere.
void set_month_page(QTextDocument& document, const PrintedMonth& month);
// Lays a document made by `set_month_page` out on `printer` and prints it on one sheet, filled
// across: a month that would run over the sheet's height is drawn smaller, never onto a second.
void print_month_page(QTextDocument& document, QPrinter& printer);

// A4 landscape, 7 mm margins, high resolution; made afresh for every preview or print.
std::unique_ptr<QPrinter> make_month_printer();
// Draws the month onto `printer` (a preview page, a real printer or a PDF file).
void print_month(const PrintedMonth& month, QPrinter& printer);

}  // namespace raravu_rarive
