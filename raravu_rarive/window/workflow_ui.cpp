#include "raravu_rarive/window/workflow_ui.h"
