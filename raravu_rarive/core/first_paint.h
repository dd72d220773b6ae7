#pragma once

#include <functional>

class QWidget;

namespace raravu_rarive {

// Runs `action` once, from the event loop, after the first paint of `widget` has been handled:
// work put there holds up nothing the operator sees. Nothing runs if the widget goes first.
void after_first_paint(QWidget* widget, std::function<void()> action);

}  // namespace raravu_rarive
