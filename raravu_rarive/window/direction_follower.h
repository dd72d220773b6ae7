#pragma once

#include <functional>

class QWidget;

namespace raravu_rarive {

// Calls `apply` after every change of `widget`'s layout direction, for as long as the widget
// lives: a direction set on a widget by hand does not follow the window's by itself.
void follow_direction(QWidget* widget, std::function<void()> apply);

}  // namespace raravu_rarive
