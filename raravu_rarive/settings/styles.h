#pragma once

#include "raravu_rarive/core/values.h"

#include <QString>

#include <utility>
#include <vector>

namespace raravu_rarive {

// The emerald look of the whole window, then the block of the editing pages (whose rules win
// for equal selectors). "__COMBO_ARROW__" stands for the combo-box arrow image.
extern const QString EMERALD_QSS;
extern const QString WORKFLOW_QSS;

using ColourSwaps = std::vector<std::pair<QString, QString>>;
// Theme name -> ordered (base colour, replacement) swaps; "emerald" swaps nothing.
extern const std::vector<std::pair<QString, ColourSwaps>> THEME_PALETTES;

// The complete sheet of `theme` (an unknown name keeps the emerald colours), with the arrow
// image path and the prayer-card rules generated from `prayer_gradients` (a map from prayer
// key to a list of colour texts, or null). A gradient colour that is no "#rrggbb" text is a
// ValueError and no sheet is produced.
QString theme_stylesheet(const QString& theme, const QString& combo_arrow = QString(),
                         const Json& prayer_gradients = Json());

// What a right-to-left window adds to its sheet: a style sheet mirrors the positions of its
// subcontrols with the direction but not paddings and borders, so a combo box's room for its
// arrow and the arrow's divider are given on the other side.
QString right_to_left_stylesheet();

// (primary, accent) colours of the user guide and the contact page in `theme`.
std::pair<QString, QString> theme_guide_colours(const QString& theme);

// The 18 generated prayer-card and hero-card lines, joined by line breaks (none after the last).
QString prayer_gradient_stylesheet(const Json& gradients = Json());

// WCAG 2 relative luminance of "#rrggbb", 0 (black) to 1 (white); anything else is a ValueError.
double _colour_luminance(const QString& colour);

}  // namespace raravu_rarive
