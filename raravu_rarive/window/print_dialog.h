#pragma once

#include <QDialog>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTextDocument;

namespace raravu_rarive {

// Rows of one month for the table: one list of texts per day, one text per column. The mode is
// "gregorian" or "hijri"; a month that cannot be built fails with a ValueError (or an
// arithmetic error).
using PrintMonthBuilder = std::function<std::vector<QStringList>(const QString& mode, int year, int month)>;

// Everything the window hands the month dialog when it opens it.
struct PrintDialogInputs {
    QString language;  // the interface language; only "ar" gives Arabic and right to left
    QStringList prayer_names;  // headings of the time columns, in column order
    QString city;
    QString source;  // how the times were obtained, printed beside the city
    int gregorian_year = 2000;
    int gregorian_month = 1;
    int hijri_year = 1421;
    int hijri_month = 1;
    PrintMonthBuilder month_builder;
    QStringList hijri_month_names;  // Muharram first
};

// The boxes the dialog opens besides itself. The defaults show the real Qt dialogs; tests
// answer them without a modal loop.
struct PrintDialogBoxes {
    std::function<void(QWidget* parent, const QString& title, const QString& text)> warning;
    // Runs a print preview on `printer`; `paint` draws the page whenever the preview asks.
    std::function<void(QPrinter& printer, QWidget* parent, const std::function<void(QPrinter*)>& paint)> preview;
    // Runs the printer choice on `printer`; returns the dialog's result code.
    std::function<int(QPrinter& printer, QWidget* parent)> choose_printer;

    static PrintDialogBoxes standard();
};

// Size of the dialog on a screen with this available geometry: 92 % by 88 %, held between
// 720 x 480 and 1180 x 790; 1080 x 720 without a screen.
QSize print_dialog_size(const std::optional<QSize>& available);

// One month of prayer times prepared for paper: generated from the window's month builder,
// edited freely in the table, then previewed or printed. It writes nothing: its edits reach
// only the paper, never the settings or the schedule.
class ZizareVurudPrintDialog : public QDialog {
    Q_OBJECT

public:
    explicit ZizareVurudPrintDialog(const PrintDialogInputs& inputs, QWidget* parent = nullptr,
                                    PrintDialogBoxes boxes = PrintDialogBoxes::standard());

    void _toggle_full_screen();
    void _calendar_changed();
    // (mode, year, month) of the chosen calendar.
    std::tuple<QString, int, int> _selected_month() const;
    // Fills the table from the month builder; a month that cannot be built leaves the table
    // as it was, behind a warning.
    void _generate_month();
    // The table's rows, trimmed; nothing (after a warning) for an empty table or a time cell
    // that is no HH:MM clock time.
    std::optional<std::vector<QStringList>> _valid_rows();
    // The printed page of the table as it stands, parented to the dialog; null after a warning.
    QTextDocument* _document();
    std::unique_ptr<QPrinter> _printer() const;
    void _render(QPrinter* printer);
    void _preview();
    void _print();

    QString language;
    QStringList prayer_names;
    QString source;

    QPushButton* preview_button = nullptr;
    QPushButton* print_button = nullptr;
    QPushButton* minimize_button = nullptr;
    QPushButton* full_screen_button = nullptr;
    QLineEdit* title_input = nullptr;
    QLineEdit* city_input = nullptr;
    QComboBox* calendar_combo = nullptr;
    QComboBox* gregorian_month_combo = nullptr;
    QSpinBox* gregorian_year_spin = nullptr;
    QComboBox* hijri_month_combo = nullptr;
    QSpinBox* hijri_year_spin = nullptr;
    QLabel* month_label = nullptr;
    QLabel* year_label = nullptr;
    QPushButton* generate_button = nullptr;
    QTableWidget* table = nullptr;

private:
    QString text(const char* key) const;
    void warn(const char* key);

    PrintMonthBuilder _month_builder;
    PrintDialogBoxes _boxes;
};

}  // namespace raravu_rarive
