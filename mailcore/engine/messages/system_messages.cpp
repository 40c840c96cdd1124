/*
 * Keeps recent log lines in one list, guarded by a critical section that is created on first use.
 * A writer checks the level, copies the text, then under the lock stamps and appends the line and
 * trims the oldest ones; after releasing the lock it notifies the window, if one is set. The
 * limits and the window handle are atomics, so they are read and changed without that lock. The
 * copying functions turn the selected lines into one text block and put it on the clipboard.
 */
#include "mailcore/engine/messages/system_messages.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "mailcore/engine/memory/tracked_alloc.h"

namespace {

constexpr alloc_id line_id = 4600;
constexpr alloc_id text_id = 4601;
constexpr alloc_id copy_id = 4602;
constexpr int format_buffer_size = 1024;
constexpr int resource_format_size = 256;
constexpr int list_control = 100;
constexpr UINT list_changed_message = 1613;

constexpr const char* day_names[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::atomic<int> log_level{MSG_NORMAL};
std::atomic<int> log_max{100};
std::atomic<HWND> window{nullptr};

// Whichever thread needs the list first runs create_list, and others arriving meanwhile wait until
// it is done.
INIT_ONCE list_once = INIT_ONCE_STATIC_INIT;
CRITICAL_SECTION list_lock;
list_header lines;

BOOL CALLBACK create_list(PINIT_ONCE, PVOID, PVOID*) {
    InitializeCriticalSection(&list_lock);
    dlist_init(&lines, sizeof(system_message), LIST_COPY_INLINE, 0);
    return TRUE;
}

void ensure_list() { InitOnceExecuteOnce(&list_once, create_list, nullptr, nullptr); }

class list_guard {
public:
    list_guard() {
        ensure_list();
        EnterCriticalSection(&list_lock);
    }
    ~list_guard() { LeaveCriticalSection(&list_lock); }
};

// Both sides are compared as signed 16-bit values: at limit 15 a level of 20 is dropped, while
// 0xFFFF counts as -1 and is kept.
bool level_kept(message_level level) {
    return static_cast<int16_t>(level) <= static_cast<int16_t>(log_level.load());
}

// The local clock as a packed date; years 1980 to 2079 only, as everywhere
// in the core.
void stamp_now(uint8_t* date) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    int year = now.wYear % 100;
    // 2024 gives 24 and is stored as 124; 1999 gives 99 and stays 99, so both count from 1900.
    date[0] = static_cast<uint8_t>(year < 80 ? year + 100 : year);
    date[1] = static_cast<uint8_t>(now.wMonth);
    date[2] = static_cast<uint8_t>(now.wDay);
    date[3] = static_cast<uint8_t>(now.wHour);
    date[4] = static_cast<uint8_t>(now.wMinute);
    date[5] = static_cast<uint8_t>(now.wSecond);
    date[6] = static_cast<uint8_t>(now.wDayOfWeek);
}

bool shows_time(const system_message* line) { return line->source % 10 == 0; }

// The caller holds the lock and has made sure the list is not empty. The text is a block of its
// own whose pointer lies inside the node, so it must be freed before the node goes.
void remove_oldest() {
    auto oldest = static_cast<system_message*>(dlist_element(&lines, lines.first));
    tracked_free(oldest->text);
    dlist_remove(&lines, lines.first);
}

void write_formatted(source_id source, message_level level, const char* format,
                     va_list values) {
    char text[format_buffer_size];
    std::vsnprintf(text, sizeof text, format, values);
    text[sizeof text - 1] = '\0';
    write_system_message(source, level, text);
}

}  // namespace

void write_system_message(source_id source, message_level level, const char* text) {
    if (!level_kept(level)) return;
    system_message line{};
    line.level = level;
    line.source = source;
    // The copy is made outside the lock and belongs to this function until dlist_append succeeds;
    // from then on the node's copy of the line owns it.
    line.text = tracked_strdup(text ? text : "", text_id);
    if (!line.text) return;
    {
        list_guard guard;
        stamp_now(line.written);
        if (!dlist_append(&lines, &line, line_id)) {
            tracked_free(line.text);
            return;
        }
        // Normally the new line pushes out the oldest one. After LOGMAX was
        // lowered, one more goes with each write, so the list shrinks back
        // to the new size without dropping many lines at once.
        int limit = log_max.load();
        // With a limit of 50 and 100 lines kept, the new line makes 101 and two removals leave 99;
        // once at the limit, 51 goes back to 50. A limit of 0 on an empty list removes even the
        // line just added.
        for (int removed = 0; removed < 2 && lines.count > limit && lines.first; removed++) {
            remove_oldest();
        }
    }
    HWND shown = window.load();
    // Posted rather than sent, so the writer does not wait for the window's thread, which may
    // itself want the list lock.
    if (shown) PostMessageA(GetDlgItem(shown, list_control), list_changed_message, 1, 0);
}

void write_system_message_fmt(source_id source, message_level level, const char* format, ...) {
    // The level is tested here already so that a dropped line costs no formatting.
    if (!level_kept(level) || !format) return;
    va_list values;
    va_start(values, format);
    write_formatted(source, level, format, values);
    va_end(values);
}

void write_system_message_res(source_id source, message_level level, unsigned string_number,
                              ...) {
    if (!level_kept(level)) return;
    char format[resource_format_size];
    if (LoadStringA(GetModuleHandleA(nullptr), string_number, format, sizeof format) <= 0) return;
    va_list values;
    va_start(values, string_number);
    write_formatted(source, level, format, values);
    va_end(values);
}

void set_system_message_limits(int level, int max) {
    log_level.store(static_cast<int16_t>(level));
    log_max.store(max);
}

int system_message_level_limit() { return log_level.load(); }

list_header* system_message_list() {
    ensure_list();
    return &lines;
}

CRITICAL_SECTION* system_message_lock() {
    ensure_list();
    return &list_lock;
}

void clear_system_messages() {
    list_guard guard;
    while (lines.first) remove_oldest();
}

void set_system_messages_window(HWND dialog) { window.store(dialog); }

char* system_message_time_text(const system_message* line, char* out) {
    out[0] = '\0';
    if (!shows_time(line)) return out;
    int month = line->written[1];
    std::snprintf(out, 32, "%s %d, %d:%02d:%02d",
                  month >= 1 && month <= 12 ? month_names[month - 1] : "???", line->written[2],
                  line->written[3], line->written[4], line->written[5]);
    return out;
}

char* system_messages_copy_text(const list_header* list) {
    size_t size = 1;
    bool any = false;
    for (list_node* n = list->first; n; n = n->next) {
        if (!(n->flags & 1)) continue;
        auto line = static_cast<const system_message*>(dlist_element(list, n));
        // "Sun, 09:07:03" is 13 characters, and tab, CR and LF make it 16, so 32 leaves room to
        // spare. The 1 that size starts with is for the terminator.
        size += std::strlen(line->text) + 32;  // time, tab, CR LF
        any = true;
    }
    if (!any) return nullptr;
    char* text = static_cast<char*>(tracked_malloc(static_cast<int>(size), copy_id));
    if (!text) return nullptr;
    char* w = text;
    // This second pass must meet the same lines with the same flags as the first, or the text
    // could outgrow the block; that is why the lock is held over the whole call.
    for (list_node* n = list->first; n; n = n->next) {
        if (!(n->flags & 1)) continue;
        auto line = static_cast<const system_message*>(dlist_element(list, n));
        if (shows_time(line)) {
            int day = line->written[6];
            w += std::sprintf(w, "%s, %02d:%02d:%02d", day < 7 ? day_names[day] : "???",
                              line->written[3], line->written[4], line->written[5]);
        }
        w += std::sprintf(w, "\t%s\r\n", line->text);
    }
    return text;
}

int copy_system_messages(HWND owner) {
    char* text;
    {
        list_guard guard;
        // Only the text is built under the lock; the clipboard, which another program may hold
        // open, is dealt with after its release.
        text = system_messages_copy_text(&lines);
    }
    if (!text) return 0;
    int done = 0;
    size_t size = std::strlen(text) + 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (block) {
        std::memcpy(GlobalLock(block), text, size);
        GlobalUnlock(block);
        if (OpenClipboard(owner)) {
            EmptyClipboard();
            if (SetClipboardData(CF_TEXT, block)) {
                block = nullptr;  // the clipboard owns it now
                done = 1;
            }
            CloseClipboard();
        }
        if (block) GlobalFree(block);
    }
    tracked_free(text);
    return done;
}
