/*
 * Builds a pop-up form from the current clock settings and writes each change straight back to
 * them. The constructor fills the controls first and connects them last. From then on a change of
 * font, size, digits or hour format goes through apply_values(), while the colour has its own path
 * through choose_color(), since its button holds no value to read back. Each path changes the
 * settings before it asks the window to restyle the clock and save.
 */
#include "raravu_rarive/window/clock_customiser.h"

#include "raravu_rarive/window/caption_buddies.h"
#include "raravu_rarive/window/main_window.h"
#include "raravu_rarive/window/reading_combo_box.h"

#include <QComboBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace raravu_rarive {

// The window's settings and its large clock must exist by now, as both are read here. The window
// is also the Qt parent and so owns the dialog.
ClockCustomiser::ClockCustomiser(MainWindow& window) : QDialog(&window, Qt::Popup), window_(window) {
    setObjectName(QStringLiteral("ClockCustomizer"));
    const ClockDisplayConfig& config = window.settings.clock_display;
    auto* form = new QFormLayout(this);
    form->setContentsMargins(18, 16, 18, 16);

    font_combo = new QFontComboBox;
    // The first font comes from the clock as it is drawn, not from the stored family name.
    font_combo->setCurrentFont(window.large_clock->font());
    size_spin = new QSpinBox;
    // The range is set before the value, so a stored size of 60 shows as 52; the setting itself
    // stays 60 until apply_values() runs.
    size_spin->setRange(22, 52);
    size_spin->setValue(config.font_size);
    color_button = new QPushButton(config.color);
    digit_combo = new ReadingComboBox;
    // Each item carries the bool that apply_values() stores, so the order of items matters only to
    // the index chosen below.
    digit_combo->addItem(window.t(QStringLiteral("english_digits")), false);
    digit_combo->addItem(window.t(QStringLiteral("arabic_digits")), true);
    digit_combo->setCurrentIndex(config.arabic_digits ? 1 : 0);
    format_combo = new ReadingComboBox;
    // Here true comes first, the other way round from the digits, hence the swapped index.
    format_combo->addItem(window.t(QStringLiteral("clock_24_hour")), true);
    format_combo->addItem(window.t(QStringLiteral("clock_12_hour")), false);
    format_combo->setCurrentIndex(config.use_24_hour ? 0 : 1);
    reset_button = new QPushButton(window.t(QStringLiteral("restore_default")));
    reset_button->setObjectName(QStringLiteral("Secondary"));

    form->addRow(window.t(QStringLiteral("clock_font")), font_combo);
    form->addRow(window.t(QStringLiteral("clock_size")), size_spin);
    form->addRow(window.t(QStringLiteral("clock_color")), color_button);
    form->addRow(window.t(QStringLiteral("clock_digits")), digit_combo);
    form->addRow(window.t(QStringLiteral("clock_format")), format_combo);
    // The empty label fills the caption column, so the button lines up with the fields.
    form->addRow(new QLabel, reset_button);
    // The typing part of the font box is named as the box is.
    name_uncaptioned_fields(this);

    // Connected only now, so that setting the first values stores nothing.
    connect(font_combo, &QFontComboBox::currentFontChanged, this, [this] { apply_values(); });
    connect(size_spin, &QSpinBox::valueChanged, this, [this] { apply_values(); });
    connect(digit_combo, &QComboBox::currentIndexChanged, this, [this] { apply_values(); });
    connect(format_combo, &QComboBox::currentIndexChanged, this, [this] { apply_values(); });
    connect(color_button, &QPushButton::clicked, this, [this] { choose_color(); });
    connect(reset_button, &QPushButton::clicked, this, [this] { reset_clock(); });
}

// Stores all four values whichever control changed; the colour is left alone.
void ClockCustomiser::apply_values() {
    ClockDisplayConfig& config = window_.settings.clock_display;
    config.font_family = font_combo->currentFont().family();
    config.font_size = size_spin->value();
    config.arabic_digits = digit_combo->currentData().toBool();
    config.use_24_hour = format_combo->currentData().toBool();
    window_._apply_clock_style();
    window_._update_clock();
    window_._autosave();
}

void ClockCustomiser::choose_color() {
    ClockDisplayConfig& config = window_.settings.clock_display;
    const QColor chosen =
        window_.dialogs->colour(&window_, QColor(config.color), window_.t(QStringLiteral("clock_color")));
    if (!chosen.isValid()) return;
    // name() gives the form #rrggbb, which is what the settings and the button's text both hold.
    config.color = chosen.name();
    color_button->setText(config.color);
    // The colour lives in the style sheet alone; the clock's text stays as it is.
    window_._apply_clock_style();
    window_._autosave();
}

void ClockCustomiser::reset_clock() {
    // Replaces every clock setting, the colour included. The controls still show the old values,
    // and a later change to one of them would store them all again, so the pop-up closes.
    window_.settings.clock_display = ClockDisplayConfig{};
    close();
    window_._apply_clock_style();
    window_._update_clock();
    window_._autosave();
}

}  // namespace raravu_rarive
