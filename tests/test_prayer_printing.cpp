/*
 * Checks the month sheet at three depths: the fixed text tables, the HTML built from a hand-made
 * month, and PDF files read back for page count, text and word positions. The PDF tests get their
 * data from month_of, which calculates a real month for one fixed place, and send it through
 * print_month, most of them by way of print_month_to_pdf. Each test writes into its own temporary
 * folder, so no output outlives it.
 */
#include "raravu_rarive/time/monthly_schedule.h"
#include "raravu_rarive/window/prayer_printing.h"
#include "support/printed_pdf.h"

#include <gtest/gtest.h>

#include <QPrinter>
#include <QTemporaryDir>

using namespace raravu_rarive;

namespace {

// Order matters: a row holds three date cells and then six times in this order, so Fajr is cell 3
// and Isha is cell 8.
const QStringList PRAYERS{"Fajr", "Sunrise", "Dhuhr", "Asr", "Maghrib", "Isha"};

// `month` runs from 1 to 12, since it indexes the name list as month - 1. The title stays unset,
// so these sheets carry the default one. Only the caption and the `language` field follow the
// language; prayer and weekday names stay English even for "ar".
PrintedMonth month_of(int year, int month, const QString& language) {
    Location makkah;
    makkah.latitude = 21.4225;
    makkah.longitude = 39.8262;
    makkah.timezone = QStringLiteral("Asia/Riyadh");
    const CalculationConfig config;
    PrayerCalculator calculator(makkah, config);
    PrintedMonth printed;
    printed.language = language;
    // The month number is padded to two digits: 3 and 2024 in English give "03 — March / 2024".
    printed.month_caption = QStringLiteral("%1 — %2 / %3")
                                .arg(month, 2, 10, QLatin1Char('0'))
                                .arg(gregorian_month_names(language)[month - 1])
                                .arg(year);
    printed.city = QStringLiteral("Makkah");
    printed.source = QStringLiteral("Calculated");
    printed.prayer_names = PRAYERS;
    printed.rows = month_table_rows(calculator, gregorian_month_dates(year, month), gregorian_to_hijri,
                                    {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"});
    return printed;
}

// Prints `printed` on the month's printer into the PDF file at `path`.
void print_month_to_pdf(const PrintedMonth& printed, const QString& path) {
    const auto printer = make_month_printer();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    print_month(printed, *printer);
}

}  // namespace

using test_support::pdf_page_count;
using test_support::pdf_text;

TEST(PrayerPrinting, LanguageAndTexts) {
    // Fatal checks on the sizes come first because the lines after them index into the tables.
    ASSERT_EQ(PRINT_TEXT.size(), 2u);
    EXPECT_EQ(PRINT_TEXT[0].first, "ar");
    EXPECT_EQ(PRINT_TEXT[1].first, "en");
    ASSERT_EQ(PRINT_TEXT[0].second.size(), 25u);
    // Both languages must list the same keys in the same positions, so a new text goes into both
    // tables at the same place, and the 25 here and above changes with it.
    for (std::size_t i = 0; i < 25; ++i) {
        EXPECT_EQ(PRINT_TEXT[0].second[i].first, PRINT_TEXT[1].second[i].first);
    }
    // Only the exact, lower-case "ar" selects Arabic. Everything else falls back to English,
    // including "AR", the empty string and other right-to-left languages such as "fa" and "ur".
    for (const char* other : {"en", "fr", "fa", "ur", "AR", ""}) {
        EXPECT_EQ(print_language(other), "en") << other;
    }
    EXPECT_EQ(print_language("ar"), "ar");
    EXPECT_EQ(print_text("en", "default_title"), "Monthly Rodiri Duver");
    EXPECT_EQ(print_text("ar", "close"), "إغلاق");
    EXPECT_EQ(gregorian_month_names("en").front(), "January");
    EXPECT_EQ(gregorian_month_names("ar").back(), "ديسمبر");
    EXPECT_EQ(gregorian_month_names("en").size(), 12);
}

TEST(PrayerPrinting, PageText) {
    PrintedMonth printed;
    printed.language = "en";
    // A title of nothing but blanks counts as missing, so the default title is expected in the
    // heading.
    printed.title = "   ";
    printed.city = "  ";
    printed.month_caption = "08 — Sha'ban / 1445";
    printed.source = "A & B";
    printed.prayer_names = PRAYERS;
    // Cells are printed as given apart from escaping: the empty weekday still gets its cell, "7:5"
    // is not padded to "07:05", and "<x>" must come out as text rather than as a tag.
    printed.rows = {{"", "2024-03-01", "<x>", "7:5", "05:30", "12:00", "15:20", "18:40", "20:00"}};
    const QString html = printed_month_html(printed);
    EXPECT_TRUE(html.startsWith("\n            <html dir=\"ltr\"><head><style>\n"));
    EXPECT_TRUE(html.endsWith("</body></html>\n            "));
    EXPECT_EQ(html.count('\n'), 23);
    EXPECT_TRUE(html.contains("text-align:left; margin:4px"));
    EXPECT_TRUE(html.contains("<h1>Monthly Rodiri Duver</h1>"));
    EXPECT_TRUE(html.contains("<div class=\"month\">08 — Sha&#x27;ban / 1445</div>"));
    // The three spaces are one separator from the markup plus the two that make up the city.
    EXPECT_TRUE(html.contains("<b>City:</b>   \n"));  // the city is never trimmed
    EXPECT_TRUE(html.contains("<b>Duver source:</b> A &amp; B</div>"));
    // Nine headings are three date columns plus six prayers; the single row splits the same way
    // into 3 date cells and 6 time cells.
    EXPECT_EQ(html.count("<th>"), 9);
    EXPECT_EQ(html.count("<td class='date'>"), 3);
    EXPECT_EQ(html.count("<td class='time'>"), 6);
    EXPECT_TRUE(html.contains("<td class='date'></td><td class='date'>2024-03-01</td><td class='date'>&lt;x&gt;</td>"
                              "<td class='time'>7:5</td>"));
    EXPECT_EQ(html.count("DAZARO"), 1);

    printed.language = "ar";
    // The outer blanks go, the inner one stays, and the angle brackets are escaped.
    printed.title = "  My <table>  ";
    const QString arabic = printed_month_html(printed);
    EXPECT_TRUE(arabic.contains("<html dir=\"rtl\">"));
    EXPECT_TRUE(arabic.contains("text-align:right; margin:4px"));
    EXPECT_TRUE(arabic.contains("<h1>My &lt;table&gt;</h1>"));
    EXPECT_TRUE(arabic.contains("<th>اليوم</th>"));
    // The ampersand must not be escaped after the others, or "&lt;" would turn into "&amp;lt;".
    EXPECT_EQ(escape_print_html("&<>\"'"), "&amp;&lt;&gt;&quot;&#x27;");
}

TEST(PrayerPrinting, MonthWrittenToPdf) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Year, month and expected number of days, covering a 31-day and a 30-day month.
    const std::vector<std::tuple<int, int, int>> cases{{2024, 3, 31}, {2024, 4, 30}};
    for (const auto& [year, month, days] : cases) {
        const PrintedMonth printed = month_of(year, month, "en");
        const QString path = folder.filePath(QStringLiteral("month-%1.pdf").arg(month));
        const auto printer = make_month_printer();
        EXPECT_EQ(printer->pageLayout().orientation(), QPageLayout::Landscape);
        EXPECT_EQ(printer->pageLayout().pageSize().id(), QPageSize::A4);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(path);
        print_month(printed, *printer);

        // The printer object still exists here, so print_month itself has to finish the document
        // before it returns.
        EXPECT_GE(pdf_page_count(path), 1);
        const QString text = pdf_text(path);
        EXPECT_TRUE(text.contains("Makkah"));
        EXPECT_TRUE(text.contains("Monthly Rodiri Duver"));
        for (int day = 1; day <= days; ++day) {
            const QString date = QDate(year, month, day).toString(Qt::ISODate);
            // Exactly one hit per day catches both a dropped row and a repeated one.
            EXPECT_EQ(text.count(date), 1) << qPrintable(date);
        }
        // For March 2024 this looks for 2024-04-01, which would mean the table ran on into the
        // next month.
        EXPECT_FALSE(text.contains(QDate(year, month, 1).addMonths(1).toString(Qt::ISODate)));
    }
}

TEST(PrayerPrinting, LongCityNamePrints) {
    PrintedMonth printed = month_of(2025, 2, "ar");
    printed.city = QString(300, QLatin1Char('x'));
    QTemporaryDir folder;
    const QString path = folder.filePath("long.pdf");
    print_month_to_pdf(printed, path);
    EXPECT_GE(pdf_page_count(path), 1);
    // The last day of February 2025 shows that the long name did not cut off the table's end.
    EXPECT_TRUE(pdf_text(path).contains("2025-02-28"));
}

// A notice-board timetable is one landscape sheet whose table runs from margin to margin, in
// either direction, also when the city name is far too long for one line (even one without a
// single space in it) and when it would push the month past the sheet's foot.
TEST(PrayerPrinting, ThirtyOneDaysFillOneSheetAcross) {
    // The phrase has 34 characters, so nine copies make 306, cut to 300; the last case below
    // repeats that twelve times for 3600.
    const QString long_words = QStringLiteral("Madinat al-Munawwarah wa Dawahiha ").repeated(9).left(300);
    const std::vector<std::pair<QString, QString>> cases{{"en", "Makkah"},
                                                         {"ar", QStringLiteral("مكة المكرمة")},
                                                         {"ar", QString(300, QLatin1Char('x'))},
                                                         {"en", long_words},
                                                         {"ar", long_words.repeated(12)}};
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const auto& [language, city] : cases) {
        SCOPED_TRACE(qPrintable(language + QLatin1Char(' ') + city.left(20)));
        PrintedMonth printed = month_of(2024, 3, language);
        printed.city = city;
        // Every case reuses this file name, so each sheet must be read before the next one is
        // printed.
        const QString path = folder.filePath(QStringLiteral("sheet.pdf"));
        print_month_to_pdf(printed, path);

        EXPECT_EQ(pdf_page_count(path), 1);
        const QString text = pdf_text(path);
        EXPECT_TRUE(text.contains("2024-03-01"));
        // First and last day together on a single page mean the month was not cut short to fit.
        EXPECT_TRUE(text.contains("2024-03-31"));
        EXPECT_TRUE(text.contains("DAZARO"));
        // The heading row's green band.
        EXPECT_TRUE(test_support::fills_a4_landscape_across(path, QColor(0x14, 0x6b, 0x4a)));
    }
}

// An Arabic reader starts a row at its right edge: the day stands there and the last prayer at
// the left, and the information line keeps to the right; an English sheet runs the other way.
TEST(PrayerPrinting, EachLanguageReadsItsRowsFromItsOwnSide) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* language : {"ar", "en"}) {
        SCOPED_TRACE(language);
        const bool arabic = QString::fromLatin1(language) == "ar";
        const PrintedMonth printed = month_of(2024, 3, language);
        const QString path = folder.filePath(QStringLiteral("%1.pdf").arg(language));
        print_month_to_pdf(printed, path);
        // Positions can only be compared within one page, so a second page ends the test here.
        ASSERT_EQ(pdf_page_count(path), 1);

        const std::vector<test_support::PdfWord> words = test_support::pdf_words(path);
        // Finds the first word that equals `text` exactly. A non-negative `row_top` limits the
        // search to words whose top lies within 2 points of it, which keeps an equal time in
        // another row from matching. A miss records a failure and returns an empty rectangle, so
        // the test carries on.
        auto box = [&](const QString& text, qreal row_top = -1) {
            for (const test_support::PdfWord& word : words) {
                if (word.text == text && (row_top < 0 || qAbs(word.box.top() - row_top) < 2)) return word.box;
            }
            ADD_FAILURE() << "no " << text.toStdString() << " on the sheet";
            return QRectF();
        };
        const QStringList& first_row = printed.rows.front();
        // The ISO date occurs once on the sheet, so it is found without a row and its top then
        // anchors the other cells.
        const QRectF gregorian = box(first_row[1]);
        const QRectF hijri = box(first_row[2], gregorian.top());
        const QRectF fajr = box(first_row[3], gregorian.top());
        const QRectF isha = box(first_row[8], gregorian.top());
        const QRectF city = box(QStringLiteral("Makkah"));
        const qreal middle = 842.0 / 2;  // A4 landscape, in points
        if (arabic) {
            EXPECT_GT(gregorian.left(), hijri.right());
            EXPECT_GT(fajr.left(), isha.right());
            // The outer 15 % of the width is about 126 points: Isha must begin left of 126 here,
            // and end right of about 716 on the English sheet.
            EXPECT_LT(isha.left(), 0.15 * 842);
            EXPECT_GT(city.left(), middle);
        } else {
            EXPECT_LT(gregorian.right(), hijri.left());
            EXPECT_LT(fajr.right(), isha.left());
            EXPECT_GT(isha.right(), 0.85 * 842);
            EXPECT_LT(city.right(), middle);
        }
    }
}
