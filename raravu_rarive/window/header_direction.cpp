/*
 * Aligns a table header's titles to its layout direction, once at the call and again through
 * follow_direction.
 */
#include "raravu_rarive/window/header_direction.h"

#include "raravu_rarive/window/direction_follower.h"

#include <QHeaderView>

namespace raravu_rarive {

namespace {

void align(QHeaderView* header) {
    // AlignAbsolute keeps Qt from mirroring the side: in a right-to-left layout a plain AlignRight
    // would mean the left.
    const Qt::Alignment side =
        header->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft | Qt::AlignAbsolute;
    header->setDefaultAlignment(side | Qt::AlignVCenter);
}

}  // namespace

void head_at_reading_start(QHeaderView* header) {
    follow_direction(header, [header] { align(header); });
    align(header);
}

}  // namespace raravu_rarive
