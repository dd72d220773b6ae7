#pragma once

#include <QColor>
#include <QMainWindow>
#include <QWidget>

namespace raravu_rarive {

// A round status lamp in one colour: a bright lens while lit, a dim one while not.
class ModeLED : public QWidget {
    Q_OBJECT

public:
    explicit ModeLED(const QString& colour, QWidget* parent = nullptr);
    bool active() const { return _active; }
    // Repaints only when the state changes.
    void set_active(bool active);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _colour;
    bool _active = false;
};

// The workflow pages (Friday, occasions, broadcast windows) and the final sidebar order live
// here. It has no state or constructor of its own: everything runs on the one window object,
// which keeps the state in its own attributes.
class WorkflowUI : public QMainWindow {
    Q_OBJECT

public:
    using QMainWindow::QMainWindow;
};

}  // namespace raravu_rarive
