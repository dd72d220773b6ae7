#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/computer/command_engine.h"
#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/platform/private_files.h"
#include "raravu_rarive/programme/broadcast_log.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>

#include <cstdio>

namespace raravu_rarive {

QMessageBox* WindowDialogs::open_warning(QWidget* parent, const QString& title, const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
    return box;
}

void MainWindow::_autosave() {
    if (_saves_held > 0) {
        _save_waiting = true;
        return;
    }
    _save_waiting = false;
    // The settings in memory stay as they are on a failure, so the next save that succeeds
    // writes them.
    store->save_in_background(settings, this, [this](const QString& failure) { _on_save_finished(failure); });
}

void MainWindow::_save_now() {
    try {
        store->save(settings);
    } catch (const OSError& error) {
        _note_save_problem(error.message());
        // Quitting on a signal, nobody may be there to close a box, and the session waits
        // for the end a short while only: the status line and standard error have it.
        if (!_unattended_quit) _show_error(error.message());
        return;
    }
    _note_save_problem({});
}

void MainWindow::_on_save_finished(const QString& failure) {
    _note_save_problem(failure);
    if (!failure.isEmpty()) _show_save_failure(failure);
}

void MainWindow::_note_save_problem(const QString& problem) {
    if (problem == _save_problem) return;
    _save_problem = problem;
    if (problem.isEmpty()) {
        if (save_retry_timer) save_retry_timer->stop();
        if (save_problem_label) save_problem_label->hide();
        statusBar()->showMessage(t(QStringLiteral("saved")), SAVED_AGAIN_SHOWN_MS);
        _show_status_bar_when_needed();
        std::fprintf(stderr, "DAZARO: the settings are saved again\n");
        return;
    }
    // Nothing else may come to save them once the folder has room again (a quiet night): the
    // save is tried again until it writes.
    if (!save_retry_timer) {
        save_retry_timer = new QTimer(this);
        connect(save_retry_timer, &QTimer::timeout, this, [this] {
            store->save_in_background(settings, this, [this](const QString& failure) { _note_save_problem(failure); });
        });
    }
    save_retry_timer->start(SAVE_RETRY_MS);
    const QString folder = QFileInfo(store->path()).absolutePath();
    // Standard error is read in the operator's absence, so it stays in one language.
    std::fprintf(stderr, "DAZARO: the settings cannot be saved in %s (%s); the broadcast goes on, and the changes "
                 "are written once the folder takes them\n",
                 qPrintable(folder), qPrintable(problem));
    if (!save_problem_label) {
        save_problem_label = new QLabel(this);
        save_problem_label->setObjectName(QStringLiteral("save_problem_label"));
        statusBar()->addPermanentWidget(save_problem_label);
    }
    save_problem_label->setText(t(QStringLiteral("settings_not_saved"),
                                  {{QStringLiteral("folder"), folder}, {QStringLiteral("reason"), problem}}));
    save_problem_label->show();
    _show_status_bar_when_needed();
}

void MainWindow::_show_save_failure(const QString& message) {
    if (_save_failure_box && _save_failure_box->isVisible()) {
        ++_save_failures_while_open;
        _save_failure_box->setText(
            message + QStringLiteral("\n\n") +
            t(QStringLiteral("saves_failed_while_open"), {{QStringLiteral("count"), _save_failures_while_open}}));
        return;
    }
    _save_failures_while_open = 0;
    _save_failure_box = dialogs->open_warning(this, t(QStringLiteral("error")), message);
}

void MainWindow::_report_unsafe_file(const QString& message) {
    broadcast_log->write(QStringLiteral("unsafe-file"), {{"message", message}});
    if (_unsafe_file_box && _unsafe_file_box->isVisible()) {
        _unsafe_file_box->setText(_unsafe_file_box->text() + QStringLiteral("\n\n") + message);
        return;
    }
    _unsafe_file_box = dialogs->open_warning(this, t(QStringLiteral("error")), message);
}

void MainWindow::_check_settings_can_be_saved() {
    // Files out of place are found on any thread that writes (the store's among them) and told
    // here; those found before the window was up come at once.
    set_unsafe_file_listener([this](const QString& message) {
        QMetaObject::invokeMethod(this, [this, message] { _report_unsafe_file(message); }, Qt::QueuedConnection);
    });
    // Answered from the store's thread: the try flushes a file to the disk and waits for a save
    // being written, which held up the start's last pass and the broadcast with it.
    store->cannot_save(this, [this](const std::optional<QString>& problem) {
        if (problem) _note_save_problem(*problem);
    });
}

void MainWindow::_show_error(const QString& message) {
    dialogs->warning(this, t(QStringLiteral("error")), message);
}

void MainWindow::_show_from_tray() {
    showNormal();
    activateWindow();
}

void MainWindow::_quit_unattended() {
    if (_quitting) return;
    _unattended_quit = true;
    _quit();
}

void MainWindow::_quit() {
    _quitting = true;
    broadcast_log->write(QStringLiteral("application-exit"), {{"reason", "user"}});
    _save_now();
    // Closes the visible window at once (its close event sees `_quitting`), then ends the
    // event loop; the system-audio worker and the players go in the teardown that follows.
    QApplication::quit();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A quit has saved just before this close, and after a factory reset nothing may write the
    // old settings again: one save per quit, one error box when it fails.
    if (settings.minimize_to_tray && tray->isVisible() && !_quitting) {
        _autosave();
        hide();
        event->ignore();
        return;
    }
    if (!_quitting) _save_now();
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
