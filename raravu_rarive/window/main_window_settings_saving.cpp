#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/computer/command_engine.h"
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/programme/broadcast_log.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>

namespace raravu_rarive {

void MainWindow::_autosave() {
    // Only file errors are the operator's to see; the settings in memory stay as they are, so
    // the next save that succeeds writes them.
    try {
        store->save(settings);
    } catch (const OSError& error) {
        _show_error(error.message());
    }
}

void MainWindow::_autosave_in_background() {
    store->save_in_background(settings, this, [this](const QString& message) { _show_error(message); });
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
    // Closes the visible window at once (its close event sees `_quitting`), then ends the
    // event loop; the system-audio worker and the players go in the teardown that follows.
    QApplication::quit();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A quit has saved just before this close, and after a factory reset nothing may write the
    // old settings again: one save per quit, one error box when it fails.
    if (!_quitting) _autosave();
    if (settings.minimize_to_tray && tray->isVisible() && !_quitting) {
        hide();
        event->ignore();
        return;
    }
    event->accept();
    if (!_quitting) QCoreApplication::quit();
}

void MainWindow::_run_custom_command() {
    // Handed on exactly as typed; the engine reports an empty command or a failed start
    // through its `failed` signal.
    CommandRule rule;
    rule.action = QStringLiteral("custom");
    rule.command = custom_command_input->text();
    command_engine->execute(rule);
}

}  // namespace raravu_rarive
