// Which control of the configuration dialog edits which setting, and the
// two directions: settings into the controls, controls back into settings.
// Taking back checks every number first and changes nothing when one is
// not acceptable, so the dialog can stay open with all the edits in it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "antispam/settings/skorvel_settings.h"

namespace skorvel {

// The control with that id, on whichever page it lies.
using TControlFinder = std::function<HWND(int id)>;

// The edit fields, check boxes, radio buttons and spin edits; the labels
// that hold paths and the list memos are the dialog's own business.
void FillControls(const TControlFinder& control, const TSkorvelSettings& settings);

struct TFieldError {
    int id = 0;           // the control to show and focus
    std::string message;  // names the field and what it accepts
};

// True with the values in settings; false with the first field that does
// not hold an acceptable value in error, settings untouched.
bool TakeControls(const TControlFinder& control, TSkorvelSettings& settings, TFieldError& error);

// The text of a window, and the text with every blank taken out.
std::string WindowText(HWND window);
std::string WithoutBlanks(const std::string& text);

// The allowed maximum of "Tokens are old after days:" follows the value of
// "Tokens are obsolete after days:" (left as it is while that is no number).
void FollowExpireLimit(const TControlFinder& control);

}  // namespace skorvel
