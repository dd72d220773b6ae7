#pragma once

#include <QStyledItemDelegate>

namespace raravu_rarive {

// Extra data of an audio list row, read by the row painter.
inline constexpr int AUDIO_STATE_ROLE = Qt::UserRole + 20;     // "current", "paused", "next"
inline constexpr int AUDIO_PROGRESS_ROLE = Qt::UserRole + 21;  // share played, clamped when painted
inline constexpr int AUDIO_EXPECTED_ROLE = Qt::UserRole + 22;  // the row the rundown expects
inline constexpr int AUDIO_AIRTIME_ROLE = Qt::UserRole + 23;   // planned air-time text

// Paints every row of an audio list as a card whose look says what the broadcast does with the
// file: on air (or paused on air), expected on air by the rundown, next, or none of these. It
// keeps no state: each paint reads the roles afresh.
class AudioRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace raravu_rarive
