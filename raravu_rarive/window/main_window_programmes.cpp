#include "raravu_rarive/window/main_window.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>

namespace raravu_rarive {

// ---- The scheduled-programme form --------------------------------------------------------------

void MainWindow::_fixed_source_changed() {
    const bool single_file = fixed_source_combo->currentData().toString() == QStringLiteral("file");
    fixed_file_input->setPlaceholderText(t(single_file ? QStringLiteral("choose_fixed_file")
                                                       : QStringLiteral("choose_group_folder")));
    browse_fixed_button->setText(t(single_file ? QStringLiteral("browse") : QStringLiteral("choose_folder")));
}

void MainWindow::_fixed_schedule_mode_changed() {
    const bool clock_mode = fixed_schedule_mode_combo->currentData().toString() == QStringLiteral("clock");
    fixed_time_edit->setVisible(clock_mode);
    for (QWidget* widget : std::initializer_list<QWidget*>{fixed_prayer_label, fixed_prayer_combo, fixed_offset_label,
                                                          fixed_offset_spin}) {
        widget->setVisible(!clock_mode);
    }
}

}  // namespace raravu_rarive
