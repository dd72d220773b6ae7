#pragma once

class QWidget;

namespace raravu_rarive {

// Makes each caption the buddy of the field that follows it in its row or column (a label
// before a box, a list or a slider, in a box layout or in the next cell of a grid's row), so
// that assistive technology reads the caption, in the language of the moment, as the field's
// name. A field that has a name or a buddy of its own keeps it.
void pair_captions_with_fields(QWidget* root);

// Pairs the captions of `root` that have come since, then names each field that still has no
// caption after what stands for it on the screen, in the language of the moment: the box of
// choices it edits, its hint, the caption earlier in its row, its card's title or its tool tip.
// Run again after a change of language: the names it gave follow the new texts.
void name_uncaptioned_fields(QWidget* root);

}  // namespace raravu_rarive
