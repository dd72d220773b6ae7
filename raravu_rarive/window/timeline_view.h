#pragma once

#include <QTreeView>

namespace raravu_rarive {

class TimelineRows;

// The programme page's timeline list. Its figure columns fit their widest text, found from the
// advances of the figures' characters and measured as the list measures a row: the list's own
// measuring of a thousand rows ran again at each style, heading and row change.
class TimelineView : public QTreeView {
public:
    explicit TimelineView(TimelineRows* rows, QWidget* parent = nullptr);

    int sizeHintForColumn(int column) const override;

private:
    TimelineRows* rows_;
};

}  // namespace raravu_rarive
