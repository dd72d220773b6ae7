/*
 * Marks blocks aligned left or right as absolute, which stops text direction from mirroring them.
 */
#include "raravu_rarive/window/named_sides.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace raravu_rarive {

void keep_named_sides(QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const Qt::Alignment alignment = block.blockFormat().alignment();
        const Qt::Alignment side = alignment & Qt::AlignHorizontal_Mask;
        // The mask includes AlignAbsolute, so a block already marked fails both comparisons and is
        // skipped, like centred ones.
        if (side != Qt::AlignLeft && side != Qt::AlignRight) continue;
        QTextBlockFormat format;
        format.setAlignment(alignment | Qt::AlignAbsolute);
        QTextCursor(block).mergeBlockFormat(format);
    }
}

}  // namespace raravu_rarive
