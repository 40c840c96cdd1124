/*
 * Shows the statistics store as a two-level tree in one MDI child window, with sections that open
 * to list their counters. The display list holds only pointers to the store's entries, and it is
 * rebuilt, expanded and collapsed under the store's lock. The list control asks stats_proc for its
 * setup and reports keys, clicks and context menus to it, and paint_statistics_row draws each row.
 * register_statistics_class must run before stats_open_window, because it initialises the display
 * list.
 */
#include "mailcore/ui/statistics/statistics_window.h"

#include <commdlg.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/engine/lists/dlist.h"
#include "mailcore/engine/services/services_table.h"
#include "mailcore/engine/statistics/statistics_store.h"
#include "mailcore/engine/window/text_list_items.h"
#include "mailcore/ui/controls/listselect.h"
#include "mailcore/ui/framework/dialog_font.h"
#include "mailcore/ui/mdi/mdi_child.h"
#include "mailcore/ui/mdi/window_positions.h"
#include "mailcore/ui/statistics/statistics_resources.h"
#include "mailcore/ui/framework/dialog_class.h"

namespace {

const char STATS_CLASS[] = "mdlg_stat";
constexpr UINT WM_STATS_COUNTER_CHANGED = WM_APP + 40;
constexpr alloc_id ALLOC_STATS_DISPLAY_NODE = 12910;

// State of the single statistics window. The display list keeps each section directly ahead of its
// visible counters, and the functions that find, open and close sections depend on that order.
struct window_state {
    HWND child;
    HWND dialog;
    list_header display;  // element: stats_entry* of the store
    HICON counter_icon, collapsed_icon, expanded_icon;
    // Created at the first setup and kept for later windows, while the icons are loaded and
    // destroyed with each window.
    HFONT bold_font;
    int text_offset;
};

window_state g{};

stats_entry* entry_at(list_node* node) { return static_cast<stats_entry*>(node->data); }

// The caller holds the statistics lock.
void rebuild_sections() {
    // Drops the nodes of an earlier window before the sections are added again, so that no section
    // appears twice.
    dlist_clear(&g.display);
    stats_for_each_section(
        [](stats_entry* section, void*) {
            // The flag is kept in the store's entry and can outlast a window. Clearing it makes it
            // agree with the new list, which holds sections only; a flag left set would make
            // expand return without adding anything.
            section->flags &= ~static_cast<uint32_t>(STATS_SECTION_EXPANDED);
            dlist_append(&g.display, section, ALLOC_STATS_DISPLAY_NODE);
        },
        nullptr);
}

struct expand_context {
    list_node* section_node;
};

// Counters of the section go after it, sorted by name without regard to
// case. The caller holds the lock.
void expand(list_node* section_node) {
    stats_entry* section = entry_at(section_node);
    // A second expansion would insert every counter again, so an already open section is left
    // alone, as is a row that is a counter.
    if (section->level != 0 || (section->flags & STATS_SECTION_EXPANDED)) return;
    section->flags |= STATS_SECTION_EXPANDED;
    expand_context context{section_node};
    stats_for_each_counter(
        section->section,
        [](stats_entry* counter, void* data) {
            auto* c = static_cast<expand_context*>(data);
            list_node* position = c->section_node->next;
            // Walks past the counters already inserted whose names sort lower and stops at the
            // next section. With "Bytes" and "Errors" present, "calls" stops at "Errors" and goes
            // before it. An equal name also stops the walk, so the newcomer goes ahead of it.
            while (position && entry_at(position)->level > 0 && lstrcmpiA(entry_at(position)->name, counter->name) < 0) {
                position = position->next;
            }
            if (position) {
                dlist_insert_before(&g.display, position, counter, ALLOC_STATS_DISPLAY_NODE);
            } else {
                // No position is left only when the section is the last in the list, so appending
                // still puts the counter under its own section.
                dlist_append(&g.display, counter, ALLOC_STATS_DISPLAY_NODE);
            }
        },
        &context);
}

// Removes the rows after the section up to the next section or the end. The section's own node
// survives, but pointers to its counter nodes are no longer valid afterwards. The caller holds the
// lock.
void collapse(list_node* section_node) {
    stats_entry* section = entry_at(section_node);
    if (section->level != 0 || !(section->flags & STATS_SECTION_EXPANDED)) return;
    section->flags &= ~static_cast<uint32_t>(STATS_SECTION_EXPANDED);
    while (section_node->next && entry_at(section_node->next)->level > 0) dlist_remove(&g.display, section_node->next);
}

// Walks back to the nearest level 0 row. A section returns itself and null returns null.
list_node* section_node_of(list_node* node) {
    while (node && entry_at(node)->level > 0) node = node->prev;
    return node;
}

// Zeroes numbers and empties texts in place, keeping the text buffer. Sections and time counters
// are left as they are. The caller holds the lock.
void reset_counter(stats_entry* counter) {
    if (counter->level == 0) return;
    if (counter->type == STATS_NUMBER) counter->value.number = 0;
    if (counter->type == STATS_TEXT && counter->value.text) counter->value.text[0] = '\0';
}

// Null while no window is open and until stats_open_window has stored the dialog, so callers must
// check it or allow for it.
HWND list_window() { return g.dialog ? GetDlgItem(g.dialog, IDC_STATS_LIST) : nullptr; }

void refresh_list() {
    if (HWND list = list_window()) SendMessageA(list, LDU_REFRESH, 1, 0);
}

// Cuts the text at the clip rectangle and restores the old alignment, so one right-aligned value
// does not affect later drawing. With TA_RIGHT, x is the right edge of the text.
void draw_text(HDC dc, int x, int y, const RECT* clip, const char* text, UINT align = TA_LEFT) {
    UINT old = SetTextAlign(dc, align);
    ExtTextOutA(dc, x, y, ETO_CLIPPED, clip, text, static_cast<UINT>(std::strlen(text)), nullptr);
    SetTextAlign(dc, old);
}

// The value of a counter as the window shows it.
std::string value_text(const stats_entry* entry) {
    char text[160];
    if (entry->type == STATS_TEXT) {
        const char* value = entry->value.text;
        if (value && value[0]) return value;
        return "[No value]";
    }
    if (entry->type == STATS_TIME) {
        // A zero time means that nothing has been recorded, so it is not formatted as a date.
        if (!entry->value.number) return "[No value]";
        time_t when = entry->value.number;
        struct tm local {};
        localtime_s(&local, &when);
        std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y", &local);
        return text;
    }
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(entry->value.number));
    return text;
}

// Paints from left to right: the expand box or tree lines, the icon, then the text on its
// highlight. The box geometry is repeated in the LDU_SELCHANGE hit test, so the two must change
// together.
void paint_statistics_row(list_node* node, HDC dc, RECT* row, int selected, LONG_PTR) {
    paint_list_item_background(dc, row, 0);
    // A row without a node gets its background only.
    if (!node) return;
    const stats_entry* entry = entry_at(node);
    int level = entry->level;
    // A section's box starts 2 pixels from the row's left edge and a counter's content at 16 + 4 =
    // 20. The vertical line at box_x - 12 then falls 8 pixels from the edge.
    int box_x = row->left + level * 16 + (level ? 4 : 2);
    int middle = (row->top + row->bottom) / 2;
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ old_pen = SelectObject(dc, pen);
    if (level == 0) {
        Rectangle(dc, box_x, middle - 4, box_x + 9, middle + 5);
        MoveToEx(dc, box_x + 2, middle, nullptr);
        LineTo(dc, box_x + 7, middle);
        // The horizontal stroke alone makes a minus for an open section; the vertical stroke added
        // here makes a plus for a closed one.
        if (!(entry->flags & STATS_SECTION_EXPANDED)) {
            MoveToEx(dc, box_x + 4, middle - 2, nullptr);
            LineTo(dc, box_x + 4, middle + 3);
        }
    } else {
        MoveToEx(dc, box_x - 12, row->top, nullptr);
        // The line runs through the whole row while another counter follows, and stops at the
        // middle for the last one to form a corner.
        LineTo(dc, box_x - 12, node->next && entry_at(node->next)->level > 0 ? row->bottom : middle);
        MoveToEx(dc, box_x - 12, middle, nullptr);
        LineTo(dc, box_x - 1, middle);
    }
    // The pen must be out of the device context before it can be deleted.
    SelectObject(dc, old_pen);
    DeleteObject(pen);
    HICON icon = level > 0 ? g.counter_icon
                           : (entry->flags & STATS_SECTION_EXPANDED) ? g.expanded_icon : g.collapsed_icon;
    int icon_x = box_x + 9;
    if (icon) DrawIconEx(dc, icon_x + 1, row->top + (row->bottom - row->top - 16) / 2, icon, 16, 16, 0, nullptr, DI_NORMAL);
    RECT text_area = *row;
    text_area.left = icon_x + 18;
    if (selected) {
        FillRect(dc, &text_area, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
    } else {
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    }
    SetBkMode(dc, TRANSPARENT);
    int y = row->top + g.text_offset;
    if (level == 0) {
        HGDIOBJ old_font = g.bold_font ? SelectObject(dc, g.bold_font) : nullptr;
        draw_text(dc, text_area.left + 2, y, &text_area, entry->name);
        if (old_font) SelectObject(dc, old_font);
    } else if (entry->type == STATS_TEXT) {
        char text[160];
        const char* value = entry->value.text && entry->value.text[0] ? entry->value.text : nullptr;
        if (value) {
            // The precisions keep name and value to 50 + 3 + 80 = 133 characters, which fits the
            // 160-byte buffer.
            std::snprintf(text, sizeof text, "%.50s : %.80s", entry->name, value);
        } else {
            std::snprintf(text, sizeof text, "%.50s : [No value]", entry->name);
        }
        draw_text(dc, text_area.left + 2, y, &text_area, text);
    } else {
        RECT name_area = text_area;
        // A number gets the right quarter of the text area: with 400 pixels the name is clipped at
        // 300 and the value area starts at 305. A time needs more room, so its name and value both
        // use the full width.
        if (entry->type == STATS_NUMBER) name_area.right -= (text_area.right - text_area.left) / 4;
        draw_text(dc, text_area.left + 2, y, &name_area, entry->name);
        RECT value_area = text_area;
        if (entry->type == STATS_NUMBER) value_area.left = name_area.right + 5;
        draw_text(dc, row->right - 5, y, &value_area, value_text(entry).c_str(), TA_RIGHT);
    }
    SetBkMode(dc, OPAQUE);
    if (node->flags & LDN_CURRENT) DrawFocusRect(dc, row);
}

const char* entry_name(list_node* node) { return entry_at(node)->name; }

// Returns false when the user cancels or the dialog fails, and the callers then write no report.
bool choose_export_file(char* path, size_t size) {
    char title[128];
    LoadStringA(GetModuleHandleA(nullptr), IDS_EXPORT_STATISTICS, title, sizeof title);
    // The dialog takes its initial file name from this buffer, so it must hold a valid string
    // beforehand.
    path[0] = '\0';
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = g.dialog;
    // The filter must end with two nulls; the literal writes one and the compiler's own terminator
    // is the second.
    ofn.lpstrFilter = "Text files (*.txt)\0*.txt\0All files (*.*)\0*.*\0";
    ofn.lpstrFile = path;
    ofn.nMaxFile = static_cast<DWORD>(size);
    ofn.lpstrTitle = title;
    ofn.lpstrDefExt = "txt";
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    return GetSaveFileNameA(&ofn) != 0;
}

// With several rows selected, the lowest one decides which section a command applies to. The
// caller holds the lock.
list_node* last_selected() {
    list_node* found = nullptr;
    for (list_node* node = g.display.first; node; node = node->next) {
        if (node->flags & LDN_SELECTED) found = node;
    }
    return found;
}

// Serves both the context menu and WM_COMMAND. It takes the lock itself, and the export commands
// release it before opening the file dialog, so the store is not held up while the user chooses.
void run_menu_command(UINT command) {
    CRITICAL_SECTION* lock = stats_lock();
    switch (command) {
    case 133:
        MessageBeep(MB_OK);
        break;
    case CMD_STATS_RESET_SELECTED: {
        HWND list = list_window();
        EnterCriticalSection(lock);
        for (list_node* node = g.display.first; node; node = node->next) {
            // A selected section row is skipped by reset_counter, so its counters keep their
            // values unless they are selected too.
            if (node->flags & LDN_SELECTED) reset_counter(entry_at(node));
        }
        LeaveCriticalSection(lock);
        // Only values changed and the rows are the same, so a repaint is enough.
        if (list) InvalidateRect(list, nullptr, FALSE);
        break;
    }
    case CMD_STATS_EXPORT_SECTION: {
        EnterCriticalSection(lock);
        list_node* node = last_selected();
        // The section number is copied under the lock because the node may not be used after it is
        // released. Zero means nothing is selected and stops the export, since zero asks
        // stats_write_report for all sections.
        int32_t section = node ? entry_at(section_node_of(node))->section : 0;
        LeaveCriticalSection(lock);
        char path[MAX_PATH];
        if (section && choose_export_file(path, sizeof path)) stats_write_report(section, path, 0);
        break;
    }
    case CMD_STATS_EXPORT_ALL: {
        char path[MAX_PATH];
        if (choose_export_file(path, sizeof path)) stats_write_report(0, path, 0);
        break;
    }
    case CMD_STATS_EXPAND_ALL:
    case CMD_STATS_COLLAPSE_ALL:
        EnterCriticalSection(lock);
        // The loop stays valid while rows come and go, because expand and collapse change only
        // what follows the current section. Counters just inserted are reached next and skipped by
        // their level.
        for (list_node* node = g.display.first; node; node = node->next) {
            if (entry_at(node)->level != 0) continue;
            if (command == CMD_STATS_EXPAND_ALL) {
                expand(node);
            } else {
                collapse(node);
            }
        }
        LeaveCriticalSection(lock);
        refresh_list();
        break;
    case CMD_STATS_RESET_ALL:
    case CMD_STATS_RESET_SECTION: {
        EnterCriticalSection(lock);
        list_node* node = last_selected();
        int32_t section = command == CMD_STATS_RESET_SECTION && node ? entry_at(section_node_of(node))->section : 0;
        // Without this test a section reset with nothing selected would carry zero into the
        // callback, where zero means every section.
        if (command == CMD_STATS_RESET_ALL || section) {
            stats_for_each_section(
                [](stats_entry* s, void* wanted) {
                    int32_t only = *static_cast<int32_t*>(wanted);
                    if (only && s->section != only) return;
                    stats_for_each_counter(s->section, [](stats_entry* c, void*) { reset_counter(c); }, nullptr);
                },
                &section);
        }
        LeaveCriticalSection(lock);
        refresh_list();
        break;
    }
    default:
        break;
    }
}

void store_place() {
    // A minimised window is skipped, so its icon position does not replace the last normal
    // placement.
    if (g.child && !IsIconic(g.child)) set_window_position("Stats", child_window_place(g.child));
}

// Measures on the screen's device context, which must get its old font back before it is released.
int text_height(HFONT font) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return metrics.tmHeight;
}

// Window procedure of the dialog class, so unhandled messages go to DefDlgProcA. The handlers hold
// the lock while they walk or change the display list and release it before sending messages to
// the list control.
LRESULT CALLBACK stats_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case LDU_SETUP: {
        auto* setup = reinterpret_cast<listselect_setup*>(lparam);
        auto font = reinterpret_cast<HFONT>(get_core_variable(4));
        setup->list = &g.display;
        setup->painter = paint_statistics_row;
        setup->style = 295;
        setup->font = font;
        int height = font ? text_height(font) : 13;
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
        TEXTMETRICA metrics{};
        GetTextMetricsA(dc, &metrics);
        if (old) SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        int full = metrics.tmHeight + metrics.tmExternalLeading;
        // Rows are at least 16 pixels high so that the 16-pixel icons fit.
        setup->line_height = full >= 17 ? full : 16;
        // Centres smaller text in a 16-pixel row: a height of 13 gives (16 - 13) / 2 = 1 pixel.
        // Taller fonts start at the top of the row.
        g.text_offset = height < 17 ? (16 - height) / 2 : 0;
        if (font && !g.bold_font) {
            LOGFONTA description{};
            GetObjectA(font, sizeof description, &description);
            description.lfWeight = FW_BOLD;
            g.bold_font = CreateFontIndirectA(&description);
        }
        HINSTANCE instance = GetModuleHandleA(nullptr);
        g.counter_icon = static_cast<HICON>(LoadImageA(instance, "IC", IMAGE_ICON, 16, 16, 0));
        g.collapsed_icon = static_cast<HICON>(LoadImageA(instance, "IM", IMAGE_ICON, 16, 16, 0));
        g.expanded_icon = static_cast<HICON>(LoadImageA(instance, "IO", IMAGE_ICON, 16, 16, 0));
        return 0;
    }
    case WM_SIZE: {
        HWND list = GetDlgItem(dialog, IDC_STATS_LIST);
        if (list) {
            window_place place = child_window_place(list);
            // The list's left margin is reused on the right and at the bottom. A list at (5, 20)
            // in a 400 by 300 client area becomes 390 wide and 275 high.
            MoveWindow(list, place.x, place.y, LOWORD(lparam) - 2 * place.x, HIWORD(lparam) - place.y - place.x, TRUE);
        }
        return 0;
    }
    case WM_STATS_COUNTER_CHANGED: {
        HWND list = list_window();
        if (!list) return 0;
        int32_t ordinal = 0;
        EnterCriticalSection(stats_lock());
        for (list_node* node = g.display.first; node; node = node->next) {
            const stats_entry* entry = entry_at(node);
            // wparam carries the counter's number. Counters of closed sections have no row, so the
            // ordinal stays 0 and nothing is redrawn.
            if (entry->level > 0 && entry->counter == static_cast<int32_t>(wparam)) {
                ordinal = node->ordinal;
                break;
            }
        }
        LeaveCriticalSection(stats_lock());
        if (ordinal) SendMessageA(list, LDU_REDRAW_ITEM, static_cast<WPARAM>(ordinal), 0);
        return 0;
    }
    case LDU_CHAR: {
        HWND list = list_window();
        // Values below 256 are characters for the type-ahead search. Larger ones carry a virtual
        // key times 256, so VK_LEFT (37) arrives as 9472.
        if (wparam < 256) {
            listselect_type_ahead_fn(list, static_cast<int>(wparam), entry_name);
            return 0;
        }
        UINT key = static_cast<UINT>(wparam / 256);
        EnterCriticalSection(stats_lock());
        list_node* current = nullptr;
        for (list_node* node = g.display.first; node; node = node->next) {
            if (node->flags & LDN_CURRENT) current = node;
        }
        list_node* select = nullptr;
        if (current && key == VK_LEFT) {
            list_node* section = section_node_of(current);
            // Collapsing from a counter removes the current node itself, so current is only
            // compared as a pointer afterwards and the selection moves to the section.
            collapse(section);
            if (section != current) select = section;
        } else if (current && key == VK_RIGHT && entry_at(current)->level == 0) {
            expand(current);
            // Pressing Right on an open section changes no rows but still moves to its first
            // counter. An empty section leaves the selection where it is.
            if (current->next && entry_at(current->next)->level > 0) select = current->next;
        }
        LeaveCriticalSection(stats_lock());
        if (key == VK_LEFT || key == VK_RIGHT) {
            SendMessageA(list, LDU_REFRESH, 0, 0);
            if (select) SendMessageA(list, LDU_SELECT, LDU_SELECT_ONLY, reinterpret_cast<LPARAM>(select));
        }
        listselect_reset_type_ahead(list);
        return 0;
    }
    case LDU_SELCHANGE: {
        HWND list = list_window();
        listselect_reset_type_ahead(list);
        LPARAM mouse = listselect_last_event.mouse;
        // A zero mouse value means there is no click position to test, so only the type-ahead
        // state is reset.
        if (!mouse) return 0;
        EnterCriticalSection(stats_lock());
        list_node* node = dlist_at(&g.display, static_cast<int32_t>(wparam));
        bool toggled = false;
        if (node && entry_at(node)->level == 0) {
            int level = 0;
            int b = level * 16 + (level ? 4 : 2);
            int x = static_cast<short>(LOWORD(mouse));
            // Matches the 9-pixel box the painter draws: b is 2, so x from 3 to 10 toggles the
            // section. Clicks elsewhere only select.
            if (x > b && x < b + 9) {
                if (entry_at(node)->flags & STATS_SECTION_EXPANDED) {
                    collapse(node);
                } else {
                    expand(node);
                }
                toggled = true;
            }
        }
        LeaveCriticalSection(stats_lock());
        if (toggled) SendMessageA(list, LDU_REFRESH, 0, 0);
        return 0;
    }
    case LDU_CONTEXT: {
        EnterCriticalSection(stats_lock());
        list_node* node = last_selected();
        // The level is read under the lock; after that the node is only compared with null.
        bool section = node && entry_at(node)->level == 0;
        LeaveCriticalSection(stats_lock());
        if (!node) return 0;
        HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), section ? "STATSSECTIONMENU" : "STATSCOUNTERMENU");
        if (!menu) return 0;
        POINT point;
        GetCursorPos(&point);
        // TPM_RETURNCMD makes the call return the chosen command instead of posting it, and 0 when
        // the menu is dismissed.
        UINT command = TrackPopupMenu(GetSubMenu(menu, 0), TPM_RETURNCMD | TPM_RIGHTBUTTON, point.x, point.y, 0,
                                      dialog, nullptr);
        DestroyMenu(menu);
        if (command) run_menu_command(command);
        return 0;
    }
    case WM_COMMAND:
        run_menu_command(LOWORD(wparam));
        return 0;
    case MDICHILD_SAVE_POSITION:
        store_place();
        return 0;
    case WM_DESTROY:
        // The place must be stored while g.child is still set and the window still exists.
        store_place();
        // Ends the store's change messages before the window they go to is gone.
        stats_set_changed_window(nullptr, 0);
        for (HICON* icon : {&g.counter_icon, &g.collapsed_icon, &g.expanded_icon}) {
            if (*icon) DestroyIcon(*icon);
            *icon = nullptr;
        }
        EnterCriticalSection(stats_lock());
        // Removes the nodes only; the entries belong to the store and are listed again when the
        // window is next opened.
        dlist_clear(&g.display);
        LeaveCriticalSection(stats_lock());
        g.dialog = nullptr;
        g.child = nullptr;
        break;
    default:
        break;
    }
    return DefDlgProcA(dialog, message, wparam, lparam);
}

}  // namespace

int register_statistics_class(HINSTANCE instance) {
    // Elements are plain pointers to the store's entries, so the list does not hold copies of
    // counters.
    dlist_init(&g.display, sizeof(stats_entry*), LIST_KEEP_POINTER, 0);
    return register_dialog_class(instance, stats_proc, STATS_CLASS);
}

// Opens the window or brings the existing one to the front, restoring it if minimised. Returns the
// MDI child, or null when the child or the dialog cannot be created.
HWND stats_open_window() {
    if (g.child && IsWindow(g.child)) {
        SendMessageA(GetParent(g.child), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(g.child), 0);
        if (IsIconic(g.child)) ShowWindow(g.child, SW_RESTORE);
        return g.child;
    }
    EnterCriticalSection(stats_lock());
    // The list is filled before any control exists that could draw from it.
    rebuild_sections();
    LeaveCriticalSection(stats_lock());
    char title[64];
    LoadStringA(GetModuleHandleA(nullptr), IDS_STATISTICS_TITLE, title, sizeof title);
    HWND child = create_mdi_child(title);
    if (!child) return nullptr;
    HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), "STATS", child, nullptr, 0);
    if (!dialog) {
        // An MDI child is closed through its client window, and g still holds no handles, so a
        // later call can try again.
        SendMessageA(GetParent(child), WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0);
        return nullptr;
    }
    g.child = child;
    // Must be set before the list control is created and counter changes are requested, because
    // list_window finds the control through it.
    g.dialog = dialog;
    apply_dialog_font(dialog);
    SendMessageA(child, MDICHILD_ATTACH_DIALOG, 0, reinterpret_cast<LPARAM>(dialog));
    HWND list = create_listselect_control(dialog, IDC_STATS_PLACE, IDC_STATS_LIST, 1);
    // Gives the list control the same lock that guards the display list, which both of them use.
    if (list) SendMessageA(list, LDU_SET_LOCK, 0, reinterpret_cast<LPARAM>(stats_lock()));
    stats_set_changed_window(dialog, WM_STATS_COUNTER_CHANGED);
    place_mdi_child(child, dialog, "Stats");
    ShowWindow(child, SW_SHOW);
    ShowWindow(dialog, SW_SHOW);
    RECT client;
    GetClientRect(child, &client);
    // Sizes the list to the final client area once everything is in place. The client rectangle
    // starts at 0,0, so right and bottom are its width and height.
    SendMessageA(dialog, WM_SIZE, 0, MAKELPARAM(client.right, client.bottom));
    return child;
}
