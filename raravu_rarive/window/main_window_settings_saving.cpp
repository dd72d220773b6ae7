#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/programme/broadcast_log.h"
#include "raravu_rarive/core/errors.h"

#include <QApplication>

namespace raravu_rarive {

void MainWindow::_autosave() {
    try {
        store->save(settings);
    } catch (const OSError& error) {
        _show_error(error.message());
    }
}

void MainWindow::_show_error(const QString& message) {
    dialogs->warning(this, t(QStringLiteral("error")), message);
}

void MainWindow::_show_from_tray() {
    showNormal();
    activateWindow();
}

void MainWindow::_quit() {
    _quitting = true;
    broadcast_log->write(QStringLiteral("application-exit"), {{"reason", "user"}});
    _autosave();
    QApplication::quit();
}

}  // namespace raravu_rarive
