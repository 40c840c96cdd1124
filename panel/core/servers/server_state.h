// A server group's state. The colour of the group's status label is the
// state as far as the rest of the panel is concerned: the poll reads it and
// the set-up dialogs set it.
#pragma once

#include <windows.h>

namespace panel {

enum class ServerState { NotSetUp, Stopped, Running };

inline constexpr COLORREF clBlue = RGB(0, 0, 255);
inline constexpr COLORREF clRed = RGB(255, 0, 0);
inline constexpr COLORREF clGreen = RGB(0, 128, 0);

COLORREF StateColor(ServerState state);
// Any colour other than red or green reads as not set up.
ServerState StateFromColor(COLORREF color);
// The label text's string id in the language files.
const wchar_t* StateTextId(ServerState state);

}  // namespace panel
