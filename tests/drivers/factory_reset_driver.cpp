// Loaded into the real program (LD_PRELOAD) by the factory-reset process test, it does what an
// operator does: once the window shows, it presses the factory-reset button and answers the
// confirmation with Yes and the completion message with OK. It acts once per data folder, so
// the program's next copy, which inherits the preload, runs untouched.

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

const QString BUTTON_TEXT = QStringLiteral("Clear every arrangement and factory reset");

QString marker_path() {
    return QDir(qEnvironmentVariable("APPDATA")).filePath(QStringLiteral("factory-reset-driver.done"));
}

QPushButton* reset_button() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || !top->inherits("raravu_rarive::MainWindow")) continue;
        for (QPushButton* button : top->findChildren<QPushButton*>()) {
            if (button->text() == BUTTON_TEXT) return button;
        }
    }
    return nullptr;
}

// Clicks from the event loop, not from inside the polling timer, whose slot would otherwise
// hold the nested loops of the message boxes.
void click_later(QAbstractButton* button) { QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection); }

void drive() {
    if (QFile::exists(marker_path())) return;
    QFile marker(marker_path());
    if (!marker.open(QIODevice::WriteOnly)) return;
    marker.close();
    auto* poll = new QTimer(QCoreApplication::instance());
    auto pressed = std::make_shared<bool>(false);
    QObject::connect(poll, &QTimer::timeout, [pressed] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            QAbstractButton* answer = box->button(QMessageBox::Yes);
            if (!answer) answer = box->button(QMessageBox::Ok);
            if (answer) click_later(answer);
            return;
        }
        if (*pressed) return;
        if (QPushButton* button = reset_button()) {
            *pressed = true;
            click_later(button);
        }
    });
    poll->start(200);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(drive)
