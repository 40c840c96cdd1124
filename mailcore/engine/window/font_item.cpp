/*
 * Turns a packed font_spec into a GDI font, mapping its flag bits to weight, italics, character
 * set and pitch; the caller owns the handle.
 */
#include "mailcore/engine/window/font_item.h"

#include <cstring>

HFONT create_font_from_spec(const font_spec* spec) {
    char face[LF_FACESIZE];
    // The face may fill its 32 bytes without a NUL, hence the bounded length.
    size_t length = strnlen(spec->face, sizeof spec->face);
    if (length == 0) {
        strcpy(face, "System");
    } else {
        if (length >= sizeof face) length = sizeof face - 1;
        memcpy(face, spec->face, length);
        face[length] = '\0';
    }
    return CreateFontA(spec->height, 0, 0, 0, (spec->flags & FONT_BOLD) ? FW_BOLD : FW_NORMAL,
                       (spec->flags & FONT_ITALIC) ? TRUE : FALSE, FALSE, FALSE,
                       (spec->flags & FONT_OEM_CHARSET) ? OEM_CHARSET : ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       static_cast<DWORD>((spec->flags & FONT_FIXED_PITCH) ? FIXED_PITCH : VARIABLE_PITCH), face);
}
