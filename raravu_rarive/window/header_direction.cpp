#include "raravu_rarive/window/header_direction.h"

#include <QEvent>
#include <QHeaderView>

namespace raravu_rarive {

namespace {

void align(QHeaderView* header) {
    const Qt::Alignment side =
        header->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft | Qt::AlignAbsolute;
    header->setDefaultAlignment(side | Qt::AlignVCenter);
}

// Aligns the header again as its direction changes; the header owns it.
class HeaderFollower : public QObject {
public:
    explicit HeaderFollower(QHeaderView* header) : QObject(header), _header(header) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _header && event->type() == QEvent::LayoutDirectionChange) align(_header);
        return false;
    }

private:
    QHeaderView* _header;
};

}  // namespace

void head_at_reading_start(QHeaderView* header) {
    header->installEventFilter(new HeaderFollower(header));
    align(header);
}

}  // namespace raravu_rarive
