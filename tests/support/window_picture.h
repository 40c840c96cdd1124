// Pictures of live windows for the benches' screenshots: a window's client
// area with every visible child drawn at its place, taken without reading the
// screen, so it works on Wine's display-less driver as well as under an X
// server.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace bench {

struct WindowPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // width * height pixels, 3 bytes each, rows top to bottom
    int colours = 0;                // distinct colours seen, counted up to 16: a flat picture drew nothing
};

// The client area of window, the window first, then its children from the
// bottom of the z-order up. Empty (width 0) when the window has no size.
WindowPicture CaptureClientArea(HWND window);

}  // namespace bench
