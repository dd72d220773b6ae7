#include "raravu_rarive/workflow_ui.h"
