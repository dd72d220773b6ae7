#pragma once

#include "raravu_rarive/window/workflow_ui.h"

#include <QLabel>

namespace raravu_rarive {

// The brand word as embossed gold lettering. Whatever text it is given (which only sets the
// size hint), it paints the fixed word "DAZARO".
class MetallicBrand : public QLabel {
    Q_OBJECT

public:
    explicit MetallicBrand(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The studio parts of the window (computer volume, sleep and wake, weekly on-air windows,
// section sources, the studio tick). Like its base it has no constructor or state of its own.
class StudioExtensions : public WorkflowUI {
    Q_OBJECT

public:
    using WorkflowUI::WorkflowUI;
};

}  // namespace raravu_rarive
