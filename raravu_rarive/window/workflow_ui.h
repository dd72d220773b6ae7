#pragma once

#include <QMainWindow>

namespace raravu_rarive {

// The workflow pages (Friday, occasions, broadcast windows) and the final sidebar order live
// here. It has no state or constructor of its own: everything runs on the one window object,
// which keeps the state in its own attributes.
class WorkflowUI : public QMainWindow {
    Q_OBJECT

public:
    using QMainWindow::QMainWindow;
};

}  // namespace raravu_rarive
