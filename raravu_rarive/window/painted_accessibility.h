#pragma once

namespace raravu_rarive {

// Lets assistive technology read the value of the controls that paint themselves: the level
// meters, the needle pair and the spectrum (percent of the scale, the higher channel or the
// strongest band), the progress strips (seconds played of the whole) and the mode lamps (lit
// or not). Their names come from the window, in the interface language. Installed once for
// the application; later calls do nothing.
void install_painted_accessibility();

}  // namespace raravu_rarive
