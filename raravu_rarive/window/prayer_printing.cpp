/*
 * Turns one prepared month of prayer times into a single printed sheet. The month's texts are
 * escaped and joined into an HTML page, the page is loaded into a QTextDocument and its table
 * widened, and the document is then laid out on the printer and scaled down if it is too tall.
 * Filling the document must come before printing it, because the scale is worked out from the
 * finished content. The same text table also supplies the captions and warnings of the month
 * dialog.
 */
#include "raravu_rarive/window/prayer_printing.h"

#include "raravu_rarive/window/named_sides.h"

#include <QAbstractTextDocumentLayout>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <functional>

namespace raravu_rarive {

// Entries are found by language code and key, so their order does not matter to the lookup. A key
// added to one language must be added to the other as well, since there is no fallback between
// them. The table is filled during static initialisation, so another file's static initialiser
// must not read it.
const std::vector<std::pair<QString, PrintTexts>> PRINT_TEXT{
    {QStringLiteral("ar"),
     {
         {"window", "تحرير وطباعة مواقيت شهر كامل"},
         {"note", "اختر شهرًا ميلاديًا أو هجريًا ثم أنشئ الجدول. يمكنك تعديل العنوان والمدينة وأي تاريخ أو وقت قبل "
                  "المعاينة والطباعة؛ ولا تغيّر هذه التعديلات مواعيد الأذان داخل البرنامج."},
         {"title", "عنوان الجدول"},
         {"default_title", "مواقيت الصلاة الشهرية"},
         {"city", "المدينة"},
         {"calendar", "نوع الشهر"},
         {"gregorian_calendar", "شهر ميلادي"},
         {"hijri_calendar", "شهر هجري"},
         {"gregorian_month", "الشهر الميلادي"},
         {"hijri_month", "الشهر الهجري"},
         {"year", "السنة"},
         {"generate", "إنشاء جدول الشهر"},
         {"weekday", "اليوم"},
         {"gregorian_date", "التاريخ الميلادي"},
         {"hijri_date", "التاريخ الهجري"},
         {"preview", "معاينة الطباعة"},
         {"print", "طباعة"},
         {"minimize", "تصغير"},
         {"full_screen", "ملء الشاشة"},
         {"normal_size", "الحجم العادي"},
         {"close", "إغلاق"},
         {"invalid", "أدخل جميع مواقيت الصلاة بصيغة HH:MM الصحيحة قبل الطباعة."},
         {"empty", "أنشئ جدول الشهر أولًا."},
         {"generation_error", "تعذر إنشاء جدول الشهر المحدد."},
         {"source", "مصدر المواقيت"},
     }},
    {QStringLiteral("en"),
     {
         {"window", "Edit and print a full month of prayer times"},
         {"note", "Choose a Gregorian or Hijri month, then generate its table. You can edit the title, city, any "
                  "date, or any time before previewing and printing. Print edits do not change Adhan scheduling."},
         {"title", "Table title"},
         {"default_title", "Monthly Rodiri Duver"},
         {"city", "City"},
         {"calendar", "Month type"},
         {"gregorian_calendar", "Gregorian month"},
         {"hijri_calendar", "Hijri month"},
         {"gregorian_month", "Gregorian month"},
         {"hijri_month", "Hijri month"},
         {"year", "Year"},
         {"generate", "Generate month table"},
         {"weekday", "Day"},
         {"gregorian_date", "Gregorian date"},
         {"hijri_date", "Hijri date"},
         {"preview", "Print preview"},
         {"print", "Print"},
         {"minimize", "Minimize"},
         {"full_screen", "Full screen"},
         {"normal_size", "Normal size"},
         {"close", "Close"},
         {"invalid", "Enter every prayer time in valid HH:MM format before printing."},
         {"empty", "Generate the month table first."},
         {"generation_error", "The selected month table could not be generated."},
         {"source", "Duver source"},
     }},
};

// January stands first, so month n is at index n - 1.
const QStringList GREGORIAN_MONTHS_AR{"يناير", "فبراير", "مارس",  "أبريل",  "مايو",   "يونيو",
                                      "يوليو", "أغسطس",  "سبتمبر", "أكتوبر", "نوفمبر", "ديسمبر"};
const QStringList GREGORIAN_MONTHS_EN{"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};

// With just two possible results, each has its texts in PRINT_TEXT; "fa" and even "ar_EG" give
// "en".
QString print_language(const QString& interface_language) {
    return interface_language == QLatin1String("ar") ? QStringLiteral("ar") : QStringLiteral("en");
}

// Finds the language, then the key, by exact and case-sensitive comparison. The language must
// already have gone through print_language(): a raw code such as "fr" matches nothing and gives an
// empty text, not the English one.
QString print_text(const QString& language, const QString& key) {
    for (const auto& [code, texts] : PRINT_TEXT) {
        if (code != language) {
            continue;
        }
        for (const auto& [name, text] : texts) {
            if (name == key) {
                return text;
            }
        }
    }
    return {};
}

// Unlike print_text(), this falls back to English for a language other than "ar".
const QStringList& gregorian_month_names(const QString& language) {
    return language == QLatin1String("ar") ? GREGORIAN_MONTHS_AR : GREGORIAN_MONTHS_EN;
}

// Each character is looked at once and replaced while copying, so the ampersand of an inserted
// entity is never escaped a second time. The reserved size covers the unescaped length; a text
// with replacements simply grows beyond it.
QString escape_print_html(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': escaped += QLatin1String("&amp;"); break;
        case '<': escaped += QLatin1String("&lt;"); break;
        case '>': escaped += QLatin1String("&gt;"); break;
        case '"': escaped += QLatin1String("&quot;"); break;
        case '\'': escaped += QLatin1String("&#x27;"); break;
        default: escaped += c;
        }
    }
    return escaped;
}

namespace {

bool is_right_to_left(const PrintedMonth& month) {
    return month.language == QLatin1String("ar");
}

// Qt's rich text lays a table's columns out from the left in source order whatever the page's
// direction, so a right-to-left page writes its cells from the last column to the first: the
// day then stands at the right edge and the last prayer at the left, where its reader expects
// them.
void add_in_reading_order(QString& html, const PrintedMonth& month, qsizetype count,
                          const std::function<QString(qsizetype)>& cell) {
    // With 8 columns on an Arabic page, n = 0 asks for column 7 and n = 7 for column 0; on an
    // English page n is the column itself.
    for (qsizetype n = 0; n < count; ++n) html += cell(is_right_to_left(month) ? count - 1 - n : n);
}

// The headings are gathered in logical order, the day and two dates before the prayers, and turned
// round only on output. They must stand in the same order as the cells of a row.
QString table_header(const PrintedMonth& month) {
    QStringList headings{print_text(month.language, "weekday"), print_text(month.language, "gregorian_date"),
                         print_text(month.language, "hijri_date")};
    headings += month.prayer_names;
    QString cells;
    add_in_reading_order(cells, month, headings.size(), [&](qsizetype column) {
        return QLatin1String("<th>") + escape_print_html(headings[column]) + QLatin1String("</th>");
    });
    return cells;
}

// Each row is turned round by its own length, so on an Arabic page a row shorter than the header
// would put its cells under the wrong headings. Rows need exactly one text per heading.
QString table_rows(const PrintedMonth& month) {
    QString rows;
    for (const QStringList& row : month.rows) {
        rows += QLatin1String("<tr>");
        add_in_reading_order(rows, month, row.size(), [&](qsizetype column) {
            // The class follows the logical column, not the place in the output, so the day and
            // the two dates keep the date style in both directions.
            return QLatin1String(column < 3 ? "<td class='date'>" : "<td class='time'>") +
                   escape_print_html(row[column]) + QLatin1String("</td>");
        });
        rows += QLatin1String("</tr>");
    }
    return rows;
}

}  // namespace

// Texts from the month are escaped and joined with +, while arg() fills in only fixed words. A
// "%1" typed into the title is therefore printed as it stands and not taken for a placeholder.
QString printed_month_html(const PrintedMonth& month) {
    const bool arabic = is_right_to_left(month);
    const QString title = month.title.trimmed().isEmpty() ? print_text(month.language, "default_title")
                                                          : month.title.trimmed();
    const QStringList lines{
        QStringLiteral("<html dir=\"%1\"><head><style>").arg(arabic ? "rtl" : "ltr"),
        QStringLiteral("@page { size:A4 landscape; margin:7mm; }"),
        QStringLiteral("body { font-family:'Segoe UI','Arial'; color:#153c31; margin:0; }"),
        QStringLiteral("h1 { text-align:center; font-size:17pt; color:#0f513c; margin:0 0 3px; }"),
        QStringLiteral(".month { text-align:center; color:#9a6a10; font-size:10pt; font-weight:bold; }"),
        QStringLiteral(".meta { font-size:7.5pt; text-align:%1; margin:4px 0 6px; }").arg(arabic ? "right" : "left"),
        QStringLiteral("table { width:100%; border-collapse:collapse; font-size:7.4pt; }"),
        QStringLiteral("th { background:#146b4a; color:white; padding:3px 2px; border:1px solid #0e4c36; }"),
        QStringLiteral("td { padding:2.2px 1.5px; border:1px solid #9bbcaf; text-align:center; }"),
        QStringLiteral("tr:nth-child(even) { background:#eef6f2; }"),
        QStringLiteral(".time { font-weight:bold; color:#59430f; }"),
        QStringLiteral(".date { white-space:nowrap; }"),
        QStringLiteral(".footer { text-align:center; color:#667c74; font-size:6.5pt; margin-top:3px; }"),
        QStringLiteral("</style></head><body>"),
        QLatin1String("<h1>") + escape_print_html(title) + QLatin1String("</h1>"),
        QLatin1String("<div class=\"month\">") + escape_print_html(month.month_caption) + QLatin1String("</div>"),
        QLatin1String("<div class=\"meta\"><b>") + escape_print_html(print_text(month.language, "city")) +
            QLatin1String(":</b> ") + escape_print_html(month.city),
        QStringLiteral("&nbsp;&nbsp; | &nbsp;&nbsp;"),
        QLatin1String("<b>") + escape_print_html(print_text(month.language, "source")) + QLatin1String(":</b> ") +
            escape_print_html(month.source) + QLatin1String("</div>"),
        QLatin1String("<table><thead><tr>") + table_header(month) + QLatin1String("</tr></thead><tbody>") +
            table_rows(month) + QLatin1String("</tbody></table>"),
        QStringLiteral("<div class=\"footer\">DAZARO</div>"),
        QStringLiteral("</body></html>"),
    };
    // The line breaks and the indent are ordinary HTML white space, which collapses when the page
    // is read, so they shape the source text and not the printed layout.
    const QString indent(12, QLatin1Char(' '));
    QString html = QStringLiteral("\n");
    for (const QString& line : lines) {
        html += indent + line + QLatin1Char('\n');
    }
    return html + indent;
}

// A4 in landscape is 297 by 210 mm, so the margins leave 283 by 196 mm to draw on.
// print_month_page() sets the document's own margin to zero and relies on these. The caller owns
// the printer.
std::unique_ptr<QPrinter> make_month_printer() {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageOrientation(QPageLayout::Landscape);
    printer->setPageMargins(QMarginsF(7.0, 7.0, 7.0, 7.0), QPageLayout::Millimeter);
    return printer;
}

void set_month_page(QTextDocument& document, const PrintedMonth& month) {
    QTextOption wrapping = document.defaultTextOption();
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(wrapping);
    // setHtml() replaces the whole content, so the steps below, which work on the parsed document,
    // have to come after it.
    document.setHtml(printed_month_html(month));
    keep_named_sides(document);
    // Only frames directly under the root are visited, which is where the page's table stands. The
    // format is a copy, so the new width takes effect only through setFormat().
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(frame)) {
            QTextTableFormat format = table->format();
            format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
            table->setFormat(format);
        }
    }
}

void print_month_page(QTextDocument& document, QPrinter& printer) {
    // Laid out on the printer itself, the page is the sheet's printable area in printer pixels
    // and prints at its own point sizes; the printer's margins are the page's only margins.
    document.documentLayout()->setPaintDevice(&printer);
    document.setDocumentMargin(0);
    const QSizeF sheet(printer.width(), printer.height());
    // Fixes the width and leaves the height free, so the size read next tells how tall the month
    // really is on this printer.
    document.setTextWidth(sheet.width());
    // A page that many times larger, printed onto the sheet, draws everything that much smaller.
    const qreal shrink = std::max<qreal>(1.0, document.size().height() / sheet.height());
    // With a sheet of 1000 by 700 and content 840 high, shrink is 1.2 and the page becomes 1200 by
    // 840; drawn 1.2 times smaller, it fits the sheet and still fills its width. A short month
    // keeps the factor 1 and is not enlarged. Setting a page size also keeps
    // QTextDocument::print() from paginating by itself, which would add margins and page numbers.
    document.setPageSize(sheet * shrink);
    document.print(&printer);
}

// Runs both steps on a document that lives just for this call. The month dialog calls the same two
// steps separately, with a document it builds from its table.
void print_month(const PrintedMonth& month, QPrinter& printer) {
    QTextDocument document;
    set_month_page(document, month);
    print_month_page(document, printer);
}

}  // namespace raravu_rarive
