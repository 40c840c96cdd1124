/*
 * Builds a menu from a resource item made of a 16-bit count and fixed-size entries; despite the
 * function's name, nothing is displayed here. The item is freed on each path once loaded, while
 * the menu passes to the caller.
 */
#include "mailcore/ui/framework/popup_menu.h"

#include <cstdint>
#include <cstring>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/resource/resource_file.h"

namespace {
constexpr int kEntrySize = 38;  // char[36] text, u16 command
constexpr int kTextSize = 36;
}  // namespace

HMENU show_popup_menu_resource(int item) {
    unsigned length = 0;
    auto* data = static_cast<const uint8_t*>(load_resource_item(item, RESOURCE_POPUP_MENU, nullptr, &length));
    if (!data) return nullptr;
    // An item too short for the count gives null; a count of 0 gives an empty menu.
    HMENU menu = length >= 2 ? CreatePopupMenu() : nullptr;
    if (menu) {
        uint16_t count;
        memcpy(&count, data, 2);
        // The count never reads past the item, whatever it says.
        for (unsigned i = 0; i < count && 2 + (i + 1) * kEntrySize <= length; ++i) {
            const uint8_t* entry = data + 2 + i * kEntrySize;
            // The extra byte terminates a text that fills all 36.
            char text[kTextSize + 1] = {};
            memcpy(text, entry, kTextSize);
            uint16_t command;
            memcpy(&command, entry + kTextSize, 2);
            // A leading '-' makes a separator, and the entry's command is ignored.
            if (text[0] == '-') {
                AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
            } else {
                AppendMenuA(menu, MF_STRING, command, text);
            }
        }
    }
    tracked_free(const_cast<uint8_t*>(data));
    return menu;
}
