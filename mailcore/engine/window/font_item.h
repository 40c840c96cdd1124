// Fonts described by the resource data file (items 2, 7 and 10): a 36-byte
// spec of face, height and flags.
#pragma once

#include <windows.h>

#include <cstdint>

#include "common/record_layout.h"

enum font_spec_flags : uint8_t {
    FONT_BOLD = 1,
    FONT_ITALIC = 2,
    FONT_FIXED_PITCH = 4,  // else variable pitch
    FONT_OEM_CHARSET = 8,  // else ANSI
};

#pragma pack(push, 1)
struct font_spec {
    char face[32];   // empty: "System"
    int16_t height;  // logical units
    uint8_t flags;
    uint8_t spare;
};
#pragma pack(pop)
static_assert(sizeof(font_spec) == 36, "font specs are 36 bytes in the resource data file");

HFONT create_font_from_spec(const font_spec* spec);
