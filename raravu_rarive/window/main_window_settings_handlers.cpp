#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/window/studio_widgets.h"

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>

namespace raravu_rarive {

// ---- Volume mode ---------------------------------------------------------------------------

void MainWindow::_update_volume_mode_controls() {
    const bool automatic = settings.audio.volume_mode == QStringLiteral("automatic");
    automatic_volume_target_slider->setEnabled(automatic);
    automatic_volume_target_value->setEnabled(automatic);
    for (StudioVolumeSlider* slider : {volume_slider.get(), scheduled_volume_slider.get(), adhan_volume_slider}) {
        slider->setEnabled(!automatic);
    }
}

// ---- Hijri display -------------------------------------------------------------------------

void MainWindow::_hijri_mode_visibility() {
    const QString mode = hijri_mode_combo->currentData().toString();
    const bool adjustment = mode == QStringLiteral("adjustment");
    const bool manual = mode == QStringLiteral("manual");
    hijri_adjustment_label->setVisible(adjustment);
    hijri_adjustment_spin->setVisible(adjustment);
    for (QWidget* widget : std::initializer_list<QWidget*>{hijri_manual_label, hijri_manual_day_spin,
                                                          hijri_manual_month_combo, hijri_manual_year_spin}) {
        widget->setVisible(manual);
    }
}

}  // namespace raravu_rarive
