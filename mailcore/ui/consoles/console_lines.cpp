/*
 * Adds text to a console's line list, stamps it with the time if asked, and drops the oldest lines
 * once there are more than maxlines. Nothing here takes the console's lock, so a caller that
 * shares the console with other threads must hold it.
 */
#include <cstdio>
#include <cstring>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/ui/consoles/console_ids.h"
#include "mailcore/ui/consoles/console_record.h"

namespace {

bool stamping_on(const console_record* console) {
    const console_record* owner = console->parent ? console->parent : console;
    return (owner->flags & CONSOLE_TIME_STAMPS) != 0;
}

}  // namespace

void stamp_console_line(const char* text, char* out, size_t size) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::snprintf(out, size, "%s %02d, %d:%02d:%02d: %.900s", days[now.wDayOfWeek % 7], now.wDay, now.wHour,
                  now.wMinute, now.wSecond, text);
}

int add_console_line(console_record* console, char* text, bool copy) {
    char* line = text;
    if (copy) {
        // Compared as unsigned, or text starting with a byte above 127 would go unstamped; empty
        // lines and those starting with a blank or control character stay plain.
        if (stamping_on(console) && static_cast<unsigned char>(text[0]) > ' ') {
            char stamped[960];
            stamp_console_line(text, stamped, sizeof stamped);
            line = tracked_strdup(stamped, ALLOC_CONSOLE_LINE);
        } else {
            line = tracked_strdup(text, ALLOC_CONSOLE_LINE);
        }
        if (!line) return -1;
    }
    if (!dlist_append(&console->lines, line, ALLOC_CONSOLE_LINE_NODE)) {
        tracked_free(line);
        return -1;
    }
    int dropped = 0;
    // Several lines can go at once after maxlines was lowered: with 200 lines and a new limit of
    // 50, the next add drops 151.
    while (console->lines.count > console->maxlines && console->lines.first) {
        list_node* oldest = console->lines.first;
        tracked_free(oldest->data);
        dlist_remove_unnumbered(&console->lines, oldest);
        ++dropped;
    }
    if (dropped) dlist_renumber(&console->lines);
    return dropped;
}

void release_console_lines(console_record* console) {
    for (list_node* node = console->lines.first; node; node = node->next) tracked_free(node->data);
    dlist_clear(&console->lines);
}
