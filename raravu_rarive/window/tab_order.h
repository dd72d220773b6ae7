#pragma once

class QWidget;

namespace raravu_rarive {

// Chains the keyboard's Tab through the controls of `page` in its layouts' reading order: each
// row or grid row from its reading start, the rows from the top, a card's controls before the
// next card's. Left to the order the controls were made in, Tab would jump across the page.
void tab_in_reading_order(QWidget* page);

}  // namespace raravu_rarive
