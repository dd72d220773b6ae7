#pragma once

#include <QObject>

#include <optional>

class QHBoxLayout;
class QLabel;
class QTimer;
class QVBoxLayout;
class QWidget;

namespace raravu_rarive {

class MainWindow;

// Keeps the calculation notice in the header: inside the header row, between the page title
// and the city button, while the header is wide enough for it and the row's controls, and
// word-wrapped on a line of its own below the row otherwise. Requests are gathered and laid
// out once, when control returns to the event loop; the first place is laid out as the header is
// first shown.
class HeaderNoticeLayout : public QObject {
    Q_OBJECT

public:
    HeaderNoticeLayout(MainWindow& window, QHBoxLayout* row, QVBoxLayout* outer);

    void request();
    void refresh();
    // Where the notice stands: true below the row, false in it, nothing before the first layout.
    std::optional<bool> stacked() const { return _stacked; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MainWindow& _window;
    QHBoxLayout* _row;
    QVBoxLayout* _outer;
    QWidget* _frame;
    QLabel* _note;
    std::optional<bool> _stacked;
    QTimer* _timer;
};

}  // namespace raravu_rarive
