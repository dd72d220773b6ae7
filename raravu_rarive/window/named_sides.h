#pragma once

class QTextDocument;

namespace raravu_rarive {

// Qt reads a style sheet's "left" and "right" as the leading and trailing sides of a block, so
// in a right-to-left paragraph a line aligned right lands at the left (an Arabic guide flush
// left, a printed information line at the wrong edge); a page means the sides themselves, as CSS
// does. Holds every block aligned left or right to the side its sheet names.
void keep_named_sides(QTextDocument& document);

}  // namespace raravu_rarive
