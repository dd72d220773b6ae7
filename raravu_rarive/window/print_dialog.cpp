/*
 * Shows one month of prayer times in an editable table and sends it to a preview or a printer. The
 * chosen calendar, year and month go to the month builder, whose rows fill the table; from then on
 * the table is the source, and its texts are read back and checked before output. The constructor
 * already runs this generation once, before the dialog is shown. Each drawing gets a fresh
 * document built from the fields, and each preview or print a fresh printer. Warnings and Qt's own
 * dialogs go through replaceable functions.
 */
#include "raravu_rarive/window/print_dialog.h"

#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/time/monthly_schedule.h"
#include "raravu_rarive/window/caption_buddies.h"
#include "raravu_rarive/window/header_direction.h"
#include "raravu_rarive/window/prayer_printing.h"
#include "raravu_rarive/window/reading_combo_box.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace raravu_rarive {

namespace {

const QString FULL_SCREEN_MARK = QStringLiteral("⛶  ");
const QString NORMAL_SIZE_MARK = QStringLiteral("▣  ");

// The month number is shown with two digits ("01 — January") and also stored as item data, which
// _selected_month() reads back. `current` counts from 1; a 0 would leave nothing selected, and the
// month would read back as 0.
QComboBox* month_combo(const QStringList& names, int current) {
    auto* combo = new ReadingComboBox;
    for (int n = 1; n <= names.size(); ++n) {
        combo->addItem(QStringLiteral("%1 — %2").arg(n, 2, 10, QLatin1Char('0')).arg(names[n - 1]), n);
    }
    combo->setCurrentIndex(current - 1);
    return combo;
}

QSpinBox* year_spin(int minimum, int maximum, int value) {
    auto* spin = new QSpinBox;
    // The range has to be set first: a new spin box stops at 99, so a year such as 2025 would be
    // cut to 99.
    spin->setRange(minimum, maximum);
    spin->setValue(value);  // held at the nearest end of the range
    return spin;
}

QPushButton* named_button(const QString& text, const char* object_name) {
    auto* button = new QPushButton(text);
    button->setObjectName(QLatin1String(object_name));
    return button;
}

}  // namespace

PrintDialogBoxes PrintDialogBoxes::standard() {
    PrintDialogBoxes boxes;
    boxes.warning = [](QWidget* parent, const QString& title, const QString& text) {
        QMessageBox::warning(parent, title, text);
    };
    // Qt's dialogs are windows of their own, which take the application's direction: each takes
    // the direction of the print dialog that opens it, which is the print language's.
    boxes.preview = [](QPrinter& printer, QWidget* parent, const std::function<void(QPrinter*)>& paint) {
        QPrintPreviewDialog preview(&printer, parent);
        if (parent) preview.setLayoutDirection(parent->layoutDirection());
        // Connected before exec(), since the preview asks for its pages once it is shown. exec()
        // returns only when the preview is closed, so the local dialog and the caller's printer
        // stay alive for each paint.
        QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, paint);
        preview.exec();
    };
    boxes.choose_printer = [](QPrinter& printer, QWidget* parent) {
        QPrintDialog dialog(&printer, parent);
        if (parent) dialog.setLayoutDirection(parent->layoutDirection());
        // The dialog puts the operator's choices into `printer` itself, so the caller must draw on
        // that same object after an accepted result.
        return dialog.exec();
    };
    return boxes;
}

QSize print_dialog_size(const std::optional<QSize>& available) {
    if (!available) return {1080, 720};
    // A free area of 1024 by 768 gives 942 by 675 (942.08 and 675.84 rounded down). One of 1920 by
    // 1080 gives 1766 by 950, which the upper limits bring to 1180 by 790. The lower limits equal
    // the minimum size set in the constructor.
    const int width = std::min(1180, std::max(720, int(std::floor(0.92 * available->width()))));
    const int height = std::min(790, std::max(480, int(std::floor(0.88 * available->height()))));
    return {width, height};
}

// `language` is set before text() is first called, which reads it for each caption.
// `inputs.month_builder` must hold a function, since a month is generated here; an empty one would
// throw std::bad_function_call, which _generate_month() does not catch. The boxes must be usable
// by then too: if the first month fails, the warning opens from within the constructor.
ZizareVurudPrintDialog::ZizareVurudPrintDialog(const PrintDialogInputs& inputs, QWidget* parent,
                                               PrintDialogBoxes boxes)
    : QDialog(parent),
      language(print_language(inputs.language)),
      prayer_names(inputs.prayer_names),
      source(inputs.source),
      _month_builder(inputs.month_builder),
      _boxes(std::move(boxes)) {
    setWindowTitle(text("window"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setMinimumSize(720, 480);
    // The available area leaves out task bars and docks, so the size is a share of the room that
    // is really free.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    resize(print_dialog_size(screen ? std::optional<QSize>(screen->availableGeometry().size()) : std::nullopt));
    const bool arabic = language == QLatin1String("ar");
    setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);

    auto* layout = new QVBoxLayout(this);
    auto* top_actions = new QHBoxLayout;
    preview_button = named_button(QStringLiteral("◉  ") + text("preview"), "PrimaryButton");
    print_button = named_button(QStringLiteral("🖨  ") + text("print"), "PrimaryButton");
    minimize_button = named_button(QStringLiteral("—  ") + text("minimize"), "Secondary");
    full_screen_button = named_button(FULL_SCREEN_MARK + text("full_screen"), "Secondary");
    connect(preview_button, &QPushButton::clicked, this, &ZizareVurudPrintDialog::_preview);
    connect(print_button, &QPushButton::clicked, this, &ZizareVurudPrintDialog::_print);
    connect(minimize_button, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(full_screen_button, &QPushButton::clicked, this, &ZizareVurudPrintDialog::_toggle_full_screen);
    top_actions->addWidget(preview_button);
    top_actions->addWidget(print_button);
    top_actions->addStretch(1);
    top_actions->addWidget(minimize_button);
    top_actions->addWidget(full_screen_button);
    layout->addLayout(top_actions);

    auto* note = new QLabel(text("note"));
    note->setWordWrap(true);
    note->setObjectName(QStringLiteral("Note"));
    layout->addWidget(note);

    auto* form = new QFormLayout;
    title_input = new QLineEdit(text("default_title"));
    city_input = new QLineEdit(inputs.city);
    calendar_combo = new ReadingComboBox;
    // The item data, not the translated caption, is the mode handed to the builder and compared
    // with "hijri" in the methods below. The first item added becomes the current one, so the
    // dialog starts with the Gregorian calendar.
    calendar_combo->addItem(text("gregorian_calendar"), QStringLiteral("gregorian"));
    calendar_combo->addItem(text("hijri_calendar"), QStringLiteral("hijri"));
    gregorian_month_combo = month_combo(gregorian_month_names(language), inputs.gregorian_month);
    gregorian_year_spin = year_spin(1900, 2200, inputs.gregorian_year);
    hijri_month_combo = month_combo(inputs.hijri_month_names, inputs.hijri_month);
    hijri_year_spin = year_spin(1300, 1700, inputs.hijri_year);
    month_label = new QLabel(text("gregorian_month"));
    year_label = new QLabel(text("year"));
    generate_button = named_button(text("generate"), "PrimaryButton");
    form->addRow(text("title"), title_input);
    form->addRow(text("city"), city_input);
    form->addRow(text("calendar"), calendar_combo);
    // Both calendars' fields share this row and _calendar_changed() hides one pair, so each
    // calendar keeps its own month and year while the other is in use.
    auto* month_row = new QHBoxLayout;
    month_row->addWidget(month_label);
    month_row->addWidget(gregorian_month_combo, 2);
    month_row->addWidget(hijri_month_combo, 2);
    month_row->addWidget(year_label);
    month_row->addWidget(gregorian_year_spin);
    month_row->addWidget(hijri_year_spin);
    month_row->addWidget(generate_button);
    form->addRow(month_row);
    layout->addLayout(form);

    // The day and two dates come before the prayers. The builder's rows must follow this order,
    // and the printed header repeats it: five prayer names make eight columns.
    QStringList headers{text("weekday"), text("gregorian_date"), text("hijri_date")};
    headers += prayer_names;
    table = new QTableWidget(0, int(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->setAlternatingRowColors(true);
    table->setSelectionBehavior(QAbstractItemView::SelectItems);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // This sets the mode of all columns, so the exception for the day column has to come after it.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    head_at_reading_start(table->horizontalHeader());
    layout->addWidget(table, 1);

    // Made in the dialog, the key takes the window's style sheet from the start.
    auto* close_box = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close_box->button(QDialogButtonBox::Close)->setText(text("close"));
    // The Close button has the reject role, so a click on it arrives as rejected().
    connect(close_box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(close_box);

    // Connected only once the combo is filled and the fields exist, so adding its items cannot run
    // the slot on missing widgets. No signal has reached the slot by then, hence the direct calls
    // below.
    connect(calendar_combo, &QComboBox::currentIndexChanged, this, &ZizareVurudPrintDialog::_calendar_changed);
    connect(generate_button, &QPushButton::clicked, this, &ZizareVurudPrintDialog::_generate_month);
    _calendar_changed();
    _generate_month();
    // Both years stand after the one caption: assistive technology reads it for each.
    name_uncaptioned_fields(this);
}

QString ZizareVurudPrintDialog::text(const char* key) const {
    return print_text(language, QLatin1String(key));
}

void ZizareVurudPrintDialog::warn(const char* key) {
    _boxes.warning(this, text("window"), text(key));
}

void ZizareVurudPrintDialog::_toggle_full_screen() {
    // The state is asked of the window, not kept in a flag, so the click still does the right
    // thing after full screen was left in another way.
    if (isFullScreen()) {
        showNormal();
        full_screen_button->setText(FULL_SCREEN_MARK + text("full_screen"));
    } else {
        showFullScreen();
        full_screen_button->setText(NORMAL_SIZE_MARK + text("normal_size"));
    }
}

void ZizareVurudPrintDialog::_calendar_changed() {
    const bool is_hijri = calendar_combo->currentData().toString() == QLatin1String("hijri");
    month_label->setText(text(is_hijri ? "hijri_month" : "gregorian_month"));
    gregorian_month_combo->setVisible(!is_hijri);
    gregorian_year_spin->setVisible(!is_hijri);
    hijri_month_combo->setVisible(is_hijri);
    hijri_year_spin->setVisible(is_hijri);
}

// Year comes before month and both are plain int, so a caller that swaps them still compiles. The
// month is the number stored with the item, counted from 1, not the combo's index.
std::tuple<QString, int, int> ZizareVurudPrintDialog::_selected_month() const {
    const QString mode = calendar_combo->currentData().toString();
    if (mode == QLatin1String("hijri")) return {mode, hijri_year_spin->value(), hijri_month_combo->currentData().toInt()};
    return {mode, gregorian_year_spin->value(), gregorian_month_combo->currentData().toInt()};
}

void ZizareVurudPrintDialog::_generate_month() {
    const auto [mode, year, month] = _selected_month();
    std::vector<QStringList> rows;
    try {
        // The rows are built in full before the table is touched, which is what keeps the old
        // month in place after a failure. The three standard arithmetic errors do not derive from
        // one another, so each has its own catch; exceptions of other types pass through.
        rows = _month_builder(mode, year, month);
    } catch (const ValueError&) {
        warn("generation_error");
        return;
    } catch (const std::overflow_error&) {
        warn("generation_error");
        return;
    } catch (const std::underflow_error&) {
        warn("generation_error");
        return;
    } catch (const std::range_error&) {
        warn("generation_error");
        return;
    }
    // A new month overwrites edits made by hand. The table owns its items: setItem() deletes the
    // one it replaces, and a lower row count, say from 31 to 30, deletes the rows cut off.
    table->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        // A row longer than the table has columns keeps only what fits.
        for (int c = 0; c < std::min(int(rows[r].size()), table->columnCount()); ++c) {
            auto* item = new QTableWidgetItem(rows[r][c]);
            item->setTextAlignment(Qt::AlignCenter);
            table->setItem(r, c, item);
        }
    }
    table->resizeRowsToContents();
}

// Stops at the first bad cell, so one call gives one warning however many cells are wrong.
std::optional<std::vector<QStringList>> ZizareVurudPrintDialog::_valid_rows() {
    if (table->rowCount() == 0) {
        warn("empty");
        return std::nullopt;
    }
    std::vector<QStringList> rows;
    rows.reserve(table->rowCount());
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < table->columnCount(); ++c) {
            const QTableWidgetItem* item = table->item(r, c);
            // A cell that never got an item is a null pointer and counts as empty text. The
            // trimmed text is what gets checked and returned, so " 05:10 " goes on as "05:10".
            row.append(item ? item->text().trimmed() : QString());
        }
        // The columns before the times are not checked, so the day and the dates may be edited to
        // free text.
        for (int c = FIRST_TIME_COLUMN; c < row.size(); ++c) {
            if (!is_print_time(row[c])) {
                warn("invalid");
                return std::nullopt;
            }
        }
        rows.push_back(row);
    }
    return rows;
}

QTextDocument* ZizareVurudPrintDialog::_document() {
    std::optional<std::vector<QStringList>> rows = _valid_rows();
    if (!rows) return nullptr;
    const auto [mode, year, month] = _selected_month();
    const QComboBox* combo = mode == QLatin1String("hijri") ? hijri_month_combo : gregorian_month_combo;
    PrintedMonth printed;
    printed.language = language;
    printed.title = title_input->text();
    printed.month_caption = combo->currentText() + QStringLiteral(" / ") + QString::number(year);
    printed.city = city_input->text();
    printed.source = source;
    printed.prayer_names = prayer_names;
    printed.rows = std::move(*rows);
    // With the dialog as parent, the document is deleted with it at the latest. It may be deleted
    // earlier, as _render() does, because a QObject then removes itself from its parent.
    auto* document = new QTextDocument(this);
    set_month_page(*document, printed);
    return document;
}

std::unique_ptr<QPrinter> ZizareVurudPrintDialog::_printer() const {
    return make_month_printer();
}

void ZizareVurudPrintDialog::_render(QPrinter* printer) {
    // Each page drawing builds its own document; it goes as soon as it is drawn, so a preview
    // redrawn many times does not pile documents up on the dialog.
    const std::unique_ptr<QTextDocument> document(_document());
    // No document means that the table failed its check and a warning has been shown; nothing is
    // then drawn.
    if (document) print_month_page(*document, *printer);
}

void ZizareVurudPrintDialog::_preview() {
    // Checked first so that a bad table gives a warning before the preview opens. The rows are
    // dropped here because _render() reads the table again for each drawing.
    if (!_valid_rows()) return;
    const std::unique_ptr<QPrinter> printer = _printer();
    _boxes.preview(*printer, this, [this](QPrinter* page) { _render(page); });
}

void ZizareVurudPrintDialog::_print() {
    if (!_valid_rows()) return;
    const std::unique_ptr<QPrinter> printer = _printer();
    // If the choice is cancelled, nothing is drawn and the printer is destroyed on return.
    if (_boxes.choose_printer(*printer, this) == QDialog::Accepted) _render(printer.get());
}

}  // namespace raravu_rarive
