// The shell's folder picker, for the dialog's three directory buttons.
#pragma once

#include <windows.h>

#include <string>

namespace skorvel {

// File-system folders only, in the picker's newer style, with the prompt
// as its title; opens with the initial folder selected when one is given.
// Empty when the administrator cancels.
std::string PickFolder(HWND owner, const std::string& prompt, const std::string& initial);

}  // namespace skorvel
