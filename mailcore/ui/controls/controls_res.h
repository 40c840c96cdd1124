// Resource names of the list, frame and header controls (controls.rc).
#pragma once

// The header's column-resize cursor.
#define HEADCTRL_RESIZE_CURSOR "RSZ"
