// Frame3QV: a sunken 3-D frame in the system colours around a column header
// and its list, so that the two look like one control; and the sunken-frame
// drawing it shares with the list's sunken border.
#pragma once

#include <windows.h>

// lParam: the new style word.
constexpr UINT FRAME3D_SET_STYLE = 1231;
// Style bit: paint no background, only the border.
constexpr LONG FRAME3D_NO_BACKGROUND = 1;

LRESULT CALLBACK frame3d_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The sunken frame over a rectangle: white at the bottom and right, black and
// button shadow at the top and left, button face inside.
void draw_sunken_frame(HDC dc, const RECT* rectangle);
