#pragma once

#include <QDialog>

class QComboBox;
class QFontComboBox;
class QPushButton;
class QSpinBox;

namespace raravu_rarive {

class MainWindow;

// The pop-up editor of the console's large clock. It holds no copy of the clock settings:
// every change goes into the window's settings, is applied to the clock and saved at once,
// and there is nothing to confirm or cancel.
class ClockCustomiser : public QDialog {
    Q_OBJECT

public:
    explicit ClockCustomiser(MainWindow& window);

    // Stores the font, size, digit style and hour format the controls show, then restyles,
    // redraws and saves.
    void apply_values();
    // The operator picks the colour; a cancelled choice changes nothing.
    void choose_color();
    // The built-in design, applied and saved; the pop-up closes.
    void reset_clock();

    QFontComboBox* font_combo = nullptr;
    QSpinBox* size_spin = nullptr;
    QPushButton* color_button = nullptr;
    QComboBox* digit_combo = nullptr;
    QComboBox* format_combo = nullptr;
    QPushButton* reset_button = nullptr;

private:
    MainWindow& window_;
};

}  // namespace raravu_rarive
