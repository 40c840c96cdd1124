/*
 * Shortens a text to a pixel width in the font selected into the device context.
 * fit_text_with_ellipsis cuts in the middle, or passes the work to fit_text_end_ellipsis by flag.
 * When shortening is not worthwhile, both copy the text whole, even if it is wider than the
 * rectangle.
 */
#include "mailcore/ui/framework/ellipsis.h"

#include <cstring>
#include <string_view>

namespace {

constexpr char kDots[] = "...";
// In pixels: with less than this beside the dots, hardly a character would be left to read.
constexpr int kLeastRoom = 10;

int width_of(HDC dc, const char* text, int length) {
    SIZE size{};
    GetTextExtentPoint32A(dc, text, length, &size);
    return size.cx;
}

}  // namespace

int fit_text_end_ellipsis(char* out, const char* text, const RECT* rectangle, HDC dc) {
    const int length = static_cast<int>(strlen(text));
    // The dots are paid for first: a rectangle 100 wide with dots of 12 leaves 88 for text.
    const int room = rectangle->right - rectangle->left - width_of(dc, kDots, 3);
    if (length < 4 || room < kLeastRoom) {
        memmove(out, text, length + 1);
        return 1;
    }
    // How many characters fit the room, measured in one call.
    int fit = 0;
    SIZE size{};
    GetTextExtentExPointA(dc, text, length, room, &fit, nullptr, &size);
    memmove(out, text, fit);
    // The dots follow even if the whole text was kept, which is why out needs the length plus 4
    // bytes.
    strcpy(out + fit, kDots);
    return 1;
}

int fit_text_with_ellipsis(char* out, const char* text, const RECT* rectangle, HDC dc, int prefix_length, int flags) {
    if (flags & ELLIPSIS_AT_END) return fit_text_end_ellipsis(out, text, rectangle, dc);
    const int length = static_cast<int>(strlen(text));
    const int width = rectangle->right - rectangle->left;
    if (width_of(dc, text, length) <= width) {
        memmove(out, text, length + 1);
        return 1;
    }
    // A prefix length outside the text counts as no prefix.
    int prefix = prefix_length >= 1 && prefix_length <= length ? prefix_length : 0;
    // With width 200, dots of 12 and a prefix of 30, the kept end may take 158.
    const int room = width - width_of(dc, kDots, 3) - (prefix ? width_of(dc, text, prefix) : 0);
    if (length < 4 || room < kLeastRoom) {
        memmove(out, text, length + 1);
        return 1;
    }
    // Grow the kept end one character at a time until it no longer fits.
    int start = length;
    while (start > prefix && width_of(dc, text + start - 1, length - start + 1) <= room) --start;
    // Here the end reaches back to the prefix and nothing was dropped, so dots would only lengthen
    // the text.
    if (start == prefix) {
        memmove(out, text, length + 1);
        return 1;
    }
    std::string_view kept_end(text + start, length - start);
    char* at = out;
    memmove(at, text, prefix);
    at += prefix;
    memcpy(at, kDots, 3);
    at += 3;
    memmove(at, kept_end.data(), kept_end.size());
    at[kept_end.size()] = 0;
    return 1;
}
