/*
 * Drives the month print dialog from its construction to the finished PDF and checks its texts,
 * limits, warnings and page layout. A shared fixture hands each dialog callbacks that record
 * warnings, previews and printer choices, so a click does not block on a modal window and its
 * effect can be read from lists, counters or a PDF in a temporary folder. Rows flow from the month
 * builder into the table, through a test's edits, and on into the document that preview and print
 * both draw. The last test opens the real Qt boxes instead and closes them by timer.
 */
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/time/hijri.h"
#include "raravu_rarive/time/monthly_schedule.h"
#include "raravu_rarive/window/prayer_printing.h"
#include "raravu_rarive/window/print_dialog.h"
#include "support/printed_pdf.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include <stdexcept>

using namespace raravu_rarive;

namespace {

// Six names, because plain_month appends six time cells to three text cells; the table must then
// show 3 + 6 = 9 columns, with Fajr heading column 3.
const QStringList DIALOG_PRAYERS{"Fajr", "Sunrise", "Dhuhr", "Asr", "Maghrib", "Isha"};

// One request to the month builder, kept so a test can check how often the table was generated and
// for which calendar, year and month.
struct BuilderCall {
    QString mode;
    int year;
    int month;
};

// A month of plain rows: each day at 05:0d, so edits stand out from what was generated.
std::vector<QStringList> plain_month(const QString& mode, int year, int month) {
    // The row count depends on the calendar: Gregorian 2024/3 gives 31 rows and Hijri 1446/9 gives
    // 30, which lets a test tell from the table alone which month filled it. A mode other than
    // "hijri" is treated as Gregorian.
    const int days = mode == QLatin1String("hijri") ? islamic_month_length(year, month)
                                                    : QDate(year, month, 1).daysInMonth();
    std::vector<QStringList> rows;
    for (int day = 1; day <= days; ++day) {
        // The date is left unpadded, so the third of February 2025 reads 2025-2-3; the
        // regeneration test compares that text literally.
        QStringList row{QStringLiteral("Day%1").arg(day), QStringLiteral("%1-%2-%3").arg(year).arg(month).arg(day),
                        QStringLiteral("h%1").arg(day)};
        // The hour digit is the prayer's index and the minutes are the day, so the last prayer on
        // day 7 reads 05:07. These are all valid clock times, which means a refused month in the
        // validation tests comes from the test's own edit.
        for (int p = 0; p < 6; ++p) row.append(QStringLiteral("0%1:%2").arg(p).arg(day % 60, 2, 10, QLatin1Char('0')));
        rows.push_back(row);
    }
    return rows;
}

// A dialog whose boxes only record: warnings, previews and printer choices never open.
class PrintDialogTest : public ::testing::Test {
protected:
    // Builds a dialog on March 2024 and Hijri 1446/9, with plain_month unless a builder is given.
    // The callbacks capture this, so the dialog has to be destroyed before the fixture, as happens
    // when it is a local of the test body.
    std::unique_ptr<ZizareVurudPrintDialog> open(const QString& language = QStringLiteral("en"),
                                                 PrintMonthBuilder builder = {}) {
        PrintDialogInputs inputs;
        inputs.language = language;
        inputs.prayer_names = DIALOG_PRAYERS;
        inputs.city = QStringLiteral("Makkah");
        inputs.source = QStringLiteral("Calculated");
        inputs.gregorian_year = 2024;
        inputs.gregorian_month = 3;
        inputs.hijri_year = 1446;
        inputs.hijri_month = 9;
        inputs.hijri_month_names = language == QLatin1String("ar") ? MONTHS_AR : MONTHS_EN;
        inputs.month_builder = [this, builder](const QString& mode, int year, int month) {
            // Recorded before the builder runs, so a builder that throws still leaves its request
            // in the list.
            calls.push_back({mode, year, month});
            return builder ? builder(mode, year, month) : plain_month(mode, year, month);
        };
        // Runs after the defaults are filled in, so a test can override one of them, the builder
        // included, before the dialog sees it.
        adjust(inputs);
        PrintDialogBoxes boxes;
        // Title and text are joined as "title | text", so one list comparison checks wording,
        // number and order of the warnings together.
        boxes.warning = [this](QWidget*, const QString& title, const QString& text) {
            warnings.append(title + QStringLiteral(" | ") + text);
        };
        boxes.preview = [this](QPrinter& printer, QWidget*, const std::function<void(QPrinter*)>& paint) {
            ++previews;
            // With no path the preview is counted but not painted. Otherwise the printer is turned
            // into a PDF writer first, because format and file name must be set before painting
            // starts.
            if (pdf_path.isEmpty()) return;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf_path);
            paint(&printer);
        };
        boxes.choose_printer = [this](QPrinter& printer, QWidget*) {
            ++printer_choices;
            // A refusal returns before the printer gets an output file, so a PDF that is still
            // absent afterwards shows that nothing was painted.
            if (!accept_printer) return int(QDialog::Rejected);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf_path);
            return int(QDialog::Accepted);
        };
        return std::make_unique<ZizareVurudPrintDialog>(inputs, nullptr, std::move(boxes));
    }

    QString pdf_text() const { return test_support::pdf_text(pdf_path); }

    // Changes a cell's text as an operator's edit would. The item must exist, since the pointer is
    // used directly; a cell whose item was taken out with takeItem cannot be set this way.
    static void set_cell(ZizareVurudPrintDialog& dialog, int row, int column, const QString& text) {
        dialog.table->item(row, column)->setText(text);
    }

    std::function<void(PrintDialogInputs&)> adjust = [](PrintDialogInputs&) {};
    std::vector<BuilderCall> calls;
    QStringList warnings;
    int previews = 0;
    int printer_choices = 0;
    bool accept_printer = true;
    // Must stay above pdf_path, whose initializer calls folder.filePath: members are initialized
    // in the order they are declared. GoogleTest builds a new fixture for each test, so a test
    // starts with an empty folder.
    QTemporaryDir folder;
    QString pdf_path = folder.filePath(QStringLiteral("month.pdf"));
};

QString month_item(const QComboBox* combo, int index) {
    return combo->itemText(index);
}

}  // namespace

// Only the exact code "ar" gives Arabic texts and a right-to-left layout; "fr", "fa" and the
// upper-case "AR" all end in English, left to right.
TEST_F(PrintDialogTest, ConstructionFollowsTheLanguageAndOpensOnTheGregorianMonth) {
    struct Case {
        QString language;
        QString window_title;
        QString first_month;
        Qt::LayoutDirection direction;
    };
    for (const Case& c : {Case{"ar", "تحرير وطباعة مواقيت شهر كامل", "01 — يناير", Qt::RightToLeft},
                          Case{"en", "Edit and print a full month of prayer times", "01 — January", Qt::LeftToRight},
                          Case{"fr", "Edit and print a full month of prayer times", "01 — January", Qt::LeftToRight},
                          Case{"fa", "Edit and print a full month of prayer times", "01 — January", Qt::LeftToRight},
                          Case{"AR", "Edit and print a full month of prayer times", "01 — January", Qt::LeftToRight}}) {
        SCOPED_TRACE(c.language.toStdString());
        // The list belongs to the fixture and would grow with each language, so it is emptied to
        // let the size check below count this dialog's single generation.
        calls.clear();
        auto dialog = open(c.language);
        // The expected texts are looked up under the code the dialog is to store, which is "en"
        // for an input such as "fr".
        const QString lang = c.language == QLatin1String("ar") ? QStringLiteral("ar") : QStringLiteral("en");
        EXPECT_EQ(dialog->language, lang);
        EXPECT_EQ(dialog->windowTitle(), c.window_title);
        EXPECT_EQ(dialog->layoutDirection(), c.direction);
        EXPECT_EQ(month_item(dialog->gregorian_month_combo, 0), c.first_month);
        EXPECT_EQ(dialog->gregorian_month_combo->count(), 12);
        EXPECT_EQ(dialog->preview_button->text(), QStringLiteral("◉  ") + print_text(lang, "preview"));
        EXPECT_EQ(dialog->print_button->text(), QStringLiteral("🖨  ") + print_text(lang, "print"));
        EXPECT_EQ(dialog->minimize_button->text(), QStringLiteral("—  ") + print_text(lang, "minimize"));
        EXPECT_EQ(dialog->full_screen_button->text(), QStringLiteral("⛶  ") + print_text(lang, "full_screen"));
        EXPECT_EQ(dialog->preview_button->objectName(), QStringLiteral("PrimaryButton"));
        EXPECT_EQ(dialog->minimize_button->objectName(), QStringLiteral("Secondary"));
        EXPECT_EQ(dialog->generate_button->text(), print_text(lang, "generate"));
        EXPECT_EQ(dialog->title_input->text(), print_text(lang, "default_title"));
        EXPECT_EQ(dialog->city_input->text(), QStringLiteral("Makkah"));
        EXPECT_EQ(dialog->minimumSize(), QSize(720, 480));
        EXPECT_TRUE(dialog->windowFlags() & Qt::WindowMinMaxButtonsHint);

        // Opened on the Gregorian month passed in, already generated once.
        EXPECT_EQ(dialog->calendar_combo->currentData().toString(), QStringLiteral("gregorian"));
        // A month entry shows a two-digit number in its text and carries the plain number as data,
        // so March is checked as "03" here and as 3 below.
        EXPECT_TRUE(month_item(dialog->gregorian_month_combo, dialog->gregorian_month_combo->currentIndex())
                        .startsWith(QLatin1String("03")));
        EXPECT_EQ(dialog->gregorian_month_combo->currentData().toInt(), 3);
        EXPECT_EQ(dialog->hijri_month_combo->currentData().toInt(), 9);
        EXPECT_EQ(dialog->month_label->text(), print_text(lang, "gregorian_month"));
        // The dialog is not shown in this test, so isVisible would be false for every control;
        // isHidden is true only for the children that were hidden explicitly.
        EXPECT_TRUE(dialog->hijri_month_combo->isHidden());
        EXPECT_TRUE(dialog->hijri_year_spin->isHidden());
        EXPECT_FALSE(dialog->gregorian_month_combo->isHidden());
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].mode, QStringLiteral("gregorian"));
        EXPECT_EQ(calls[0].year, 2024);
        EXPECT_EQ(calls[0].month, 3);
        EXPECT_EQ(dialog->table->rowCount(), 31);

        // Asserted and not merely expected, because the lookups below return null for a column or
        // cell that does not exist.
        ASSERT_EQ(dialog->table->columnCount(), 9);
        EXPECT_EQ(dialog->table->horizontalHeaderItem(0)->text(), print_text(lang, "weekday"));
        EXPECT_EQ(dialog->table->horizontalHeaderItem(3)->text(), QStringLiteral("Fajr"));
        EXPECT_EQ(dialog->table->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
        EXPECT_EQ(dialog->table->horizontalHeader()->sectionResizeMode(4), QHeaderView::ResizeToContents);
        EXPECT_TRUE(dialog->table->verticalHeader()->isHidden());
        EXPECT_EQ(dialog->table->item(0, 5)->textAlignment(), int(Qt::AlignCenter));
    }
}

// The expected sizes fit 92 percent of the width and 88 percent of the height, rounded down and
// then bounded. An area of 1280 x 680 gives 1177.6 and 598.4, hence 1177 x 598; 1920 x 1040 runs
// into the ceiling of 1180 x 790; a height of 500 gives 440, which is raised to 480. With no area
// given the answer is 1080 x 720.
TEST_F(PrintDialogTest, SizeAndYearsAreHeldToTheirLimits) {
    EXPECT_EQ(print_dialog_size(QSize(1920, 1040)), QSize(1180, 790));
    EXPECT_EQ(print_dialog_size(QSize(1280, 680)), QSize(1177, 598));
    EXPECT_EQ(print_dialog_size(QSize(1024, 500)), QSize(942, 480));
    EXPECT_EQ(print_dialog_size(QSize(800, 560)), QSize(736, 492));
    EXPECT_EQ(print_dialog_size(std::nullopt), QSize(1080, 720));

    // One year lies above its range and the other below: 2300 is held to 2200, and 1200 is raised
    // to 1300.
    adjust = [](PrintDialogInputs& inputs) {
        inputs.gregorian_year = 2300;
        inputs.hijri_year = 1200;
    };
    auto dialog = open();
    EXPECT_EQ(dialog->gregorian_year_spin->value(), 2200);
    EXPECT_EQ(dialog->hijri_year_spin->value(), 1300);
    // The builder is asked for the year the operator sees.
    EXPECT_EQ(calls.at(0).year, 2200);
}

// Switching the calendar changes the visible controls and the selection at once, while the rows
// wait for the generate button. The row count tells which month is in the table: 31 for March
// 2024, 30 for the Hijri month, 28 for February 2025.
TEST_F(PrintDialogTest, CalendarSwitchShowsItsControlsAndRegeneratesOnlyOnRequest) {
    auto dialog = open();
    dialog->calendar_combo->setCurrentIndex(1);
    EXPECT_EQ(dialog->month_label->text(), QStringLiteral("Hijri month"));
    EXPECT_FALSE(dialog->hijri_month_combo->isHidden());
    EXPECT_TRUE(dialog->gregorian_year_spin->isHidden());
    EXPECT_EQ(dialog->table->rowCount(), 31);  // still the Gregorian month
    EXPECT_EQ(dialog->_selected_month(), std::make_tuple(QStringLiteral("hijri"), 1446, 9));

    dialog->generate_button->click();
    EXPECT_EQ(dialog->table->rowCount(), 30);  // Ramadan of the tabular calendar
    dialog->calendar_combo->setCurrentIndex(0);
    // Combo indexes start at 0, so index 1 is February.
    dialog->gregorian_month_combo->setCurrentIndex(1);
    dialog->gregorian_year_spin->setValue(2025);
    EXPECT_EQ(dialog->table->rowCount(), 30);  // nothing regenerates by itself
    dialog->generate_button->click();
    // Asserted before the loop, since item() returns null for a row beyond the end of the table.
    ASSERT_EQ(dialog->table->rowCount(), 28);
    for (int r = 0; r < 28; ++r) EXPECT_EQ(dialog->table->item(r, 1)->text(), QStringLiteral("2025-2-%1").arg(r + 1));
    // The Hijri selection is still 9 after the Gregorian controls were moved, so the two calendars
    // keep separate choices.
    EXPECT_EQ(dialog->hijri_month_combo->currentData().toInt(), 9);

    // One method switches both ways, and the button's caption names the state the next press leads
    // to, not the present one.
    dialog->_toggle_full_screen();
    EXPECT_TRUE(dialog->isFullScreen());
    EXPECT_EQ(dialog->full_screen_button->text(), QStringLiteral("▣  Normal size"));
    dialog->_toggle_full_screen();
    EXPECT_FALSE(dialog->isFullScreen());
    EXPECT_EQ(dialog->full_screen_button->text(), QStringLiteral("⛶  Full screen"));
}

TEST_F(PrintDialogTest, AMonthThatCannotBeBuiltKeepsTheTableBehindOneWarning) {
    // Raises for the Hijri calendar only. Construction asks for the Gregorian month and so
    // succeeds, which gives the later failure a filled table to preserve.
    const auto fail_with = [](std::function<void()> raise) {
        return [raise](const QString& mode, int year, int month) {
            if (mode == QLatin1String("hijri")) raise();
            return plain_month(mode, year, month);
        };
    };
    // Two different exception types have to end in the same warning, so handling just ValueError
    // would not be enough.
    for (const auto& raise : std::vector<std::function<void()>>{
             [] { throw ValueError(QStringLiteral("Hijri month must be between 1 and 12")); },
             [] { throw std::overflow_error("date out of range"); }}) {
        warnings.clear();
        auto dialog = open(QStringLiteral("en"), fail_with(raise));
        // plain_month gives 00:01 in this cell, so finding 04:44 after the failure proves that the
        // rows were kept and not rebuilt.
        set_cell(*dialog, 0, 3, QStringLiteral("04:44"));
        dialog->calendar_combo->setCurrentIndex(1);
        dialog->generate_button->click();
        EXPECT_EQ(warnings, QStringList{"Edit and print a full month of prayer times | "
                                        "The selected month table could not be generated."});
        EXPECT_EQ(dialog->table->rowCount(), 31);
        EXPECT_EQ(dialog->table->item(0, 3)->text(), QStringLiteral("04:44"));
    }

    // Failing at the first opening leaves an empty table; preview and print then only warn.
    warnings.clear();
    auto dialog = open(QStringLiteral("ar"), [](const QString&, int, int) -> std::vector<QStringList> {
        throw ValueError(QStringLiteral("no month"));
    });
    EXPECT_EQ(dialog->table->rowCount(), 0);
    dialog->preview_button->click();
    dialog->print_button->click();
    // In order: the failed generation, then preview and print each asking for a month table first.
    // The zero counters below show that neither click got as far as its box.
    EXPECT_EQ(warnings, (QStringList{"تحرير وطباعة مواقيت شهر كامل | تعذر إنشاء جدول الشهر المحدد.",
                                     "تحرير وطباعة مواقيت شهر كامل | أنشئ جدول الشهر أولًا.",
                                     "تحرير وطباعة مواقيت شهر كامل | أنشئ جدول الشهر أولًا."}));
    EXPECT_EQ(previews, 0);
    EXPECT_EQ(printer_choices, 0);
    EXPECT_EQ(dialog->_document(), nullptr);
}

TEST_F(PrintDialogTest, AFarNorthMonthThatCannotBeCalculatedIsRefusedWhole) {
    // Fajr at 19.5 degrees is never reached at Moscow around midsummer.
    Location moscow;
    moscow.latitude = 55.7558;
    moscow.longitude = 37.6173;
    moscow.timezone = QStringLiteral("Europe/Moscow");
    CalculationConfig config;
    config.method = CalculationMethod::EGYPT;
    // Without a high-latitude rule an unreachable Fajr has no replacement time, and the days that
    // can't be calculated make the whole June table fail.
    config.high_latitude_rule = HighLatitudeRule::NONE;
    PrayerCalculator calculator(moscow, config);
    // The calculator is captured by reference, which holds because it is declared before the
    // dialog and is therefore destroyed after it.
    auto dialog = open(QStringLiteral("en"), [&](const QString&, int year, int month) {
        return month_table_rows(calculator, gregorian_month_dates(year, month), gregorian_to_hijri,
                                {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"});
    });
    EXPECT_EQ(warnings.size(), 0);  // March: every time can be calculated
    EXPECT_EQ(dialog->table->rowCount(), 31);
    dialog->gregorian_month_combo->setCurrentIndex(5);  // June
    dialog->generate_button->click();
    EXPECT_EQ(warnings, QStringList{"Edit and print a full month of prayer times | "
                                    "The selected month table could not be generated."});
    // June has 30 days, so 31 rows, together with a first date in 2024-03, show that March is
    // still there and was not partly overwritten.
    EXPECT_EQ(dialog->table->rowCount(), 31);
    EXPECT_EQ(dialog->table->item(0, 1)->text().left(7), QStringLiteral("2024-03"));
}

// A time needs hours from 0 to 23 and minutes from 0 to 59 with a colon between them. Single
// digits are enough, so 7:5 passes, and surrounding white space, even a line break, is dropped
// before the check.
TEST_F(PrintDialogTest, EditedTimeCellsAreCheckedAsClockTimes) {
    struct Case {
        QString cell;
        bool valid;
    };
    for (const Case& c : {Case{" 07:05 ", true}, Case{"7:5", true}, Case{"0:00", true}, Case{"23:59", true},
                          Case{"24:00", false}, Case{"12:60", false}, Case{"99:99", false}, Case{"07.05", false},
                          Case{"7:05 pm", false}, Case{"", false}, Case{"text", false},
                          Case{"07:05\n", true}}) {
        SCOPED_TRACE(c.cell.toStdString());
        warnings.clear();
        // A new dialog for each case keeps one case's bad cell from failing the next.
        auto dialog = open();
        // Row 4, column 6 is day 5 and the fourth prayer, Asr, which was generated as 03:05.
        set_cell(*dialog, 4, 6, c.cell);
        const auto rows = dialog->_valid_rows();
        EXPECT_EQ(rows.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(rows->size(), 31u);
            EXPECT_EQ(rows->at(4).at(6), c.cell.trimmed());  // trimmed, never reformatted
            EXPECT_TRUE(warnings.isEmpty());
        } else {
            EXPECT_EQ(warnings, QStringList{"Edit and print a full month of prayer times | "
                                            "Enter every prayer time in valid HH:MM format before printing."});
        }
    }

    // Dates and the weekday are free text, even cleared; two bad times warn once.
    warnings.clear();
    auto dialog = open();
    set_cell(*dialog, 0, 0, QString());
    // takeItem gives up ownership, hence the delete. The cell then has no item at all, which
    // differs from an item with empty text and must still be read as an empty string.
    delete dialog->table->takeItem(0, 1);
    ASSERT_TRUE(dialog->_valid_rows().has_value());
    EXPECT_EQ(dialog->_valid_rows()->at(0).at(1), QString());
    set_cell(*dialog, 2, 3, QStringLiteral("99:99"));
    set_cell(*dialog, 9, 8, QStringLiteral("text"));
    EXPECT_FALSE(dialog->_valid_rows().has_value());
    EXPECT_EQ(warnings.size(), 1);
    dialog->print_button->click();
    EXPECT_EQ(printer_choices, 0);  // refused before any printer is asked for
}

TEST_F(PrintDialogTest, TheEditedMonthPrintsAsEditedAndCancellingPrintsNothing) {
    auto dialog = open();
    // Put into rich text unescaped, <timetable> would be taken for a tag and be missing from the
    // plain text. The outer spaces check that the title is trimmed.
    dialog->title_input->setText(QStringLiteral("  Ramadan <timetable> & more  "));
    dialog->city_input->setText(QString(300, QLatin1Char('L')) + QStringLiteral(" 'Q'"));
    set_cell(*dialog, 0, 3, QStringLiteral("4:07"));
    set_cell(*dialog, 30, 8, QStringLiteral(" 21:59 "));

    // The caller owns the returned document, so a unique_ptr takes it over.
    std::unique_ptr<QTextDocument> document(dialog->_document());
    ASSERT_TRUE(document);
    const QString plain = document->toPlainText();
    EXPECT_TRUE(plain.contains(QStringLiteral("Ramadan <timetable> & more")));
    EXPECT_FALSE(plain.contains(QStringLiteral("  Ramadan")));
    EXPECT_TRUE(plain.contains(QStringLiteral("City: ") + QString(300, QLatin1Char('L')) + QStringLiteral(" 'Q'")));
    // The month line joins the selected month entry with the year from its spin box.
    EXPECT_TRUE(plain.contains(QStringLiteral("03 — March / 2024")));
    EXPECT_TRUE(plain.contains(QStringLiteral("Duver source: Calculated")));

    accept_printer = false;
    dialog->print_button->click();
    EXPECT_EQ(printer_choices, 1);
    EXPECT_FALSE(QFile::exists(pdf_path));

    accept_printer = true;
    dialog->print_button->click();
    ASSERT_TRUE(QFile::exists(pdf_path));
    const QString text = pdf_text();
    EXPECT_TRUE(text.contains(QStringLiteral("4:07")));
    // Generated hours run from 00 to 05, so 21:59 can only come from the edit; Day31 below belongs
    // to the last row.
    EXPECT_TRUE(text.contains(QStringLiteral("21:59")));
    EXPECT_TRUE(text.contains(QStringLiteral("Day31")));
    EXPECT_TRUE(text.contains(QStringLiteral("DAZARO")));

    // The preview draws the same page; in Hijri mode the month line is the Hijri combo's.
    QFile::remove(pdf_path);
    dialog->calendar_combo->setCurrentIndex(1);
    // Index 7 is month 8, which must appear as 08 together with the default Hijri year 1446.
    dialog->hijri_month_combo->setCurrentIndex(7);
    dialog->preview_button->click();
    EXPECT_EQ(previews, 1);
    ASSERT_TRUE(QFile::exists(pdf_path));
    EXPECT_TRUE(pdf_text().contains(QStringLiteral("08 — Sha'ban / 1446")));
}

// Printed and previewed alike, an Arabic 31-day month with a city name far too long for one
// line is one landscape sheet whose heading band runs between the 7 mm side margins.
TEST_F(PrintDialogTest, AnArabicMonthWithALongCityPrintsOnOneSheetAcross) {
    auto dialog = open(QStringLiteral("ar"));
    // Five letters repeated sixty times give 300 characters without a space, so there is no word
    // boundary at which the line could wrap.
    dialog->city_input->setText(QStringLiteral("مدينة").repeated(60));
    ASSERT_EQ(dialog->table->rowCount(), 31);
    for (QPushButton* button : {dialog->print_button, dialog->preview_button}) {
        // Without this, the preview round could pass on the file the print round wrote.
        QFile::remove(pdf_path);
        button->click();
        ASSERT_TRUE(QFile::exists(pdf_path));
        EXPECT_EQ(test_support::pdf_page_count(pdf_path), 1);
        // A table cut off at the bottom would also give one page, so the last row has to be found
        // on it.
        EXPECT_TRUE(pdf_text().contains(QStringLiteral("Day31")));
        // The heading row's green band.
        EXPECT_TRUE(test_support::fills_a4_landscape_across(pdf_path, QColor(0x14, 0x6b, 0x4a)));
    }
}

// The real Qt print dialogs on a computer without any printer: the preview still draws the
// page and the printer choice can be left without printing.
TEST(PrintDialogWithoutPrinter, PreviewAndPrinterChoiceOpenAndCloseCleanly) {
    PrintDialogInputs inputs;
    inputs.language = QStringLiteral("en");
    inputs.prayer_names = DIALOG_PRAYERS;
    inputs.city = QStringLiteral("Makkah");
    inputs.gregorian_year = 2024;
    inputs.gregorian_month = 2;
    inputs.hijri_month_names = MONTHS_EN;
    inputs.month_builder = plain_month;
    ZizareVurudPrintDialog dialog(inputs);
    PrintDialogBoxes standard = PrintDialogBoxes::standard();

    QStringList opened;
    // Both boxes block in a modal event loop, so their closing must be scheduled before they are
    // opened. The timer fires inside that loop after 200 ms, notes the class of the active modal
    // window and rejects it; without it the call would not return.
    const auto close_when_open = [&opened] {
        QTimer::singleShot(200, [&opened] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            opened.append(QString::fromLatin1(modal->metaObject()->className()));
            qobject_cast<QDialog*>(modal)->reject();
        });
    };
    close_when_open();
    int pages_drawn = 0;
    const auto printer = dialog._printer();
    standard.preview(*printer, &dialog, [&](QPrinter* page) {
        ++pages_drawn;
        dialog._render(page);
    });
    // At least one and not exactly one, because a preview may ask for its pages again, for
    // instance when its layout changes.
    EXPECT_GE(pages_drawn, 1);
    close_when_open();
    EXPECT_EQ(standard.choose_printer(*printer, &dialog), int(QDialog::Rejected));
    // The class names in this order show that each timer closed the box it was set for.
    EXPECT_EQ(opened, (QStringList{"QPrintPreviewDialog", "QPrintDialog"}));
}
