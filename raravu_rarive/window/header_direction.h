#pragma once

class QHeaderView;

namespace raravu_rarive {

// Sets each section title of `header` at its section's reading start, the side where the
// cells below begin their texts, now and after every change of the header's direction: the
// style sheet's sections would leave them at the left in a right-to-left table, over the end
// of a neighbour's figures.
void head_at_reading_start(QHeaderView* header);

}  // namespace raravu_rarive
