// The panel's visual styles as colour schemes. Without a scheme the forms
// keep the system look.
#pragma once

#include <windows.h>

#include <string_view>

namespace formkit {

struct ColorScheme {
    const wchar_t* name;
    COLORREF window;     // form and static-control background
    COLORREF text;       // captions, labels, check boxes
    COLORREF edit_back;  // edits, memos, lists
    COLORREF edit_text;
};

// "Carbon" or "Aqua Light Slate"; nullptr for any other name.
const ColorScheme* find_color_scheme(std::wstring_view name);

}  // namespace formkit
