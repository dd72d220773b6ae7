#include "raravu_rarive/window/main_window.h"

#include <QComboBox>
#include <QPushButton>

namespace raravu_rarive {

// Every control and controller signal meets its handler here, once, before any timer runs.
void MainWindow::_connect_signals() {
    connect(sidebar_toggle_button, &QPushButton::clicked, this, [this] { _toggle_sidebar(); });
    connect(language_combo, &QComboBox::currentIndexChanged, this, [this] { _language_changed(); });
}

}  // namespace raravu_rarive
