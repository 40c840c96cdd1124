/*
 * Looks up a built-in colour scheme by exact, case-sensitive name; the pointer returned leads into
 * a constant table, so it stays valid and is not freed.
 */
#include "panel/formkit/color_scheme.h"

namespace formkit {

namespace {

const ColorScheme kSchemes[] = {
    {L"Carbon", RGB(0x3C, 0x3C, 0x3C), RGB(0xE6, 0xE6, 0xE6), RGB(0x2A, 0x2A, 0x2A), RGB(0xF0, 0xF0, 0xF0)},
    {L"Aqua Light Slate", RGB(0xD9, 0xE1, 0xEA), RGB(0x1E, 0x2A, 0x38), RGB(0xFA, 0xFC, 0xFE), RGB(0x10, 0x18, 0x20)},
};

}  // namespace

const ColorScheme* find_color_scheme(std::wstring_view name) {
    for (const ColorScheme& scheme : kSchemes) {
        if (name == scheme.name) return &scheme;
    }
    return nullptr;
}

}  // namespace formkit
