/*
 * Paints text rows, copies the selected ones to the clipboard and starts sounds.
 * draw_text_list_item has paint_list_item_background set the colours that its opaque text output
 * then uses. Painting takes the selected state from its argument, while copying reads it from the
 * node flags.
 */
#include "mailcore/engine/window/text_list_items.h"

#include <mmsystem.h>

#include <cstring>
#include <string>

namespace {
constexpr uint16_t kSelected = 1;
constexpr uint16_t kCurrent = 4;
}  // namespace

void paint_list_item_background(HDC dc, const RECT* rectangle, int selected) {
    COLORREF fill = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    HBRUSH brush = CreateSolidBrush(fill);
    FillRect(dc, rectangle, brush);
    DeleteObject(brush);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    SetBkColor(dc, fill);
}

void draw_text_list_item(list_node* node, HDC dc, const RECT* rectangle, int selected) {
    paint_list_item_background(dc, rectangle, selected);
    // A row without a node still has its background painted, which wipes what stood there.
    if (!node) return;
    const char* text = static_cast<const char*>(node->data);
    if (text) {
        ExtTextOutA(dc, rectangle->left + 2, rectangle->top, ETO_CLIPPED | ETO_OPAQUE, rectangle, text,
                    static_cast<UINT>(strlen(text)), nullptr);
    }
    if (node->flags & kCurrent) DrawFocusRect(dc, rectangle);
}

int copy_lines_to_clipboard(list_node* first, HWND owner) {
    std::string text;
    for (list_node* node = first; node; node = node->next) {
        if (!(node->flags & kSelected)) continue;
        if (node->data) text += static_cast<const char*>(node->data);
        // A selected node without text still adds an empty line, so text stays empty only when
        // nothing is selected.
        text += "\r\n";
    }
    if (text.empty()) return 0;
    // The clipboard needs movable memory, and CF_TEXT a closing NUL, hence the extra byte.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (!block) return 0;
    void* target = GlobalLock(block);
    if (!target) {
        GlobalFree(block);
        return 0;
    }
    memcpy(target, text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    if (!OpenClipboard(owner)) {
        GlobalFree(block);
        return 0;
    }
    EmptyClipboard();
    // Once placed, the block belongs to the system and must not be freed here.
    bool placed = SetClipboardData(CF_TEXT, block) != nullptr;
    CloseClipboard();
    if (!placed) {
        GlobalFree(block);
        return 0;
    }
    return 1;
}

int play_sound_file(const char* path) {
    if (!path || !*path || GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return -1;
    // SND_NODEFAULT keeps silence instead of the default sound when the file cannot be played.
    PlaySoundA(path, nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT);
    return 1;
}
