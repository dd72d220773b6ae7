#include "raravu_rarive/window/main_window.h"

#include "raravu_rarive/core/errors.h"
#include "raravu_rarive/platform/autostart.h"
#include "raravu_rarive/process/startup.h"
#include "raravu_rarive/process/watchdog.h"
#include "raravu_rarive/programme/broadcast_log.h"

#include <QApplication>
#include <QFile>

namespace raravu_rarive {

void MainWindow::_factory_reset() {
    const QString title = t(QStringLiteral("factory_reset_title"));
    if (!dialogs->ask(this, title, t(QStringLiteral("factory_reset_confirmation")), true)) return;
    std::optional<QString> archived;
    try {
        set_start_with_windows(false, running_autostart_target());
        archived = store->factory_reset();
    } catch (const OSError& error) {
        _show_error(error.message());
        return;
    }
    // From here on the store writes nothing more: whatever runs until the exit (a timer, the
    // end of an Adhan, a generation's result) cannot bring the old settings back.
    broadcast_log->write(QStringLiteral("factory-reset"), {{"archived_settings", archived.value_or(QString())}});
    _quitting = true;
    dialogs->information(this, title, t(QStringLiteral("factory_reset_completed")));
    _start_new_copy();
    QApplication::exit(FACTORY_RESET_EXIT_CODE);
}

void MainWindow::_start_new_copy() {
    // A supervisor restarts the program on the exit code; started alone, the program would
    // otherwise just end, and the station would stay silent until someone noticed.
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.contains(QStringLiteral("--supervised"))) return;
    const QStringList command =
        QStringList{QFile::decodeName(QByteArray::fromStdString(executable_path()))} + arguments.mid(1);
    // This process writes nothing more to the data folder; the new copy must be able to take it.
    release_data_folder();
    try {
        _start_copy(command);
    } catch (const OSError& error) {
        // The reset stands; the next start by hand finds the defaults.
        _show_error(error.message());
    }
}

}  // namespace raravu_rarive
