#include "raravu_rarive/window/header_notice_layout.h"

#include "raravu_rarive/window/main_window.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace raravu_rarive {

HeaderNoticeLayout::HeaderNoticeLayout(MainWindow& window, QHBoxLayout* row, QVBoxLayout* outer)
    : QObject(&window),
      _window(window),
      _row(row),
      _outer(outer),
      _frame(outer->parentWidget()),
      _note(window.calculation_note),
      _timer(new QTimer(this)) {
    _timer->setSingleShot(true);
    connect(_timer, &QTimer::timeout, this, &HeaderNoticeLayout::refresh);
    _frame->installEventFilter(this);
    _note->setObjectName(QStringLiteral("HeaderNotice"));
    _note->setMaximumWidth(QWIDGETSIZE_MAX);
    _note->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    _note->setAlignment(Qt::AlignCenter);
    request();
}

void HeaderNoticeLayout::request() {
    // Restarting the running single-shot gathers a burst of requests into one layout pass.
    _timer->start(0);
}

void HeaderNoticeLayout::refresh() {
    const MainWindow& w = _window;
    const int notice = _note->fontMetrics().horizontalAdvance(_note->text()) + 28;
    // The computer-volume bar at the row's end is left out of the count.
    int controls = 70;
    for (const QWidget* control : std::initializer_list<const QWidget*>{w.sidebar_toggle_button, w.page_title,
                                                                       w.header_city, w.language_combo}) {
        controls += control->sizeHint().width();
    }
    const bool stacked = _frame->width() < notice + controls;
    if (stacked != _stacked) {
        if (!_stacked) {
            // The dashboard built the notice into its own layout, which it now leaves for good.
            if (QLayout* home = _note->parentWidget()->layout()) home->removeWidget(_note);
        }
        _row->removeWidget(_note);
        _outer->removeWidget(_note);
        _note->setWordWrap(stacked);
        if (stacked) {
            _outer->addWidget(_note);
        } else {
            _row->insertWidget(2, _note, 1);
        }
        _stacked = stacked;
    }
    _note->show();
}

bool HeaderNoticeLayout::eventFilter(QObject*, QEvent* event) {
    // The first place is decided as the header is first shown, where its width is known and the
    // window has not painted yet: decided from the event loop, it came after the first paint, and
    // the notice's move out of the dashboard laid out and painted most of the window again.
    if (event->type() == QEvent::Show && !_stacked) {
        refresh();
    } else if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
        request();
    }
    return false;
}

}  // namespace raravu_rarive
