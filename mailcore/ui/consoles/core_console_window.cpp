#include "mailcore/ui/consoles/core_console_window.h"

#include <cstdio>
#include <cstring>

#include "mailcore/engine/console/core_console.h"
#include "mailcore/engine/objects/object_interface.h"
#include "mailcore/engine/queue/job_queue.h"

namespace {

oif_handle g_console = 0;

// Print takes at most 1,024 bytes: a longer text (a job's whole block) goes
// in pieces cut after a line end.
void print_to_core_console(const char* text) {
    size_t length = std::strlen(text);
    while (length) {
        size_t piece = length;
        if (piece > 1024) {
            piece = 1024;
            for (size_t i = 1024; i > 512; --i) {
                if (text[i - 1] == '\n') {
                    piece = i;
                    break;
                }
            }
        }
        oif_do_method(g_console, "Print", const_cast<char*>(text), static_cast<int32_t>(piece), nullptr, 0);
        text += piece;
        length -= piece;
    }
}

void set_count(const char* control, uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(value));
    oif_set_attribute_str(g_console, control, text);
}

}  // namespace

int open_core_console() {
    if (g_console) return 1;
    oif_handle console = 0;
    if (oif_new("MCONSOLE", nullptr, &console, 0) != OIF_OK) return 0;
    oif_set_attribute_str(console, "Title", "Tolvane Core Process");
    oif_set_attribute_str(console, "Owner", "CORE");
    oif_set_attribute_str(console, "DlgName", "CONSOLEMC");
    oif_set_attribute_str(console, "Status", "Processing mail normally");
    oif_set_attribute_int(console, "ConsoleType", 255);
    oif_set_attribute_int(console, "ConsoleFlags", 0x02 | 0x08 | 0x10);
    oif_set_attribute_int(console, "Maxlines", 500);
    int32_t on = 1;
    oif_do_method(console, "TimeStamp", &on, sizeof on, nullptr, 0);
    if (oif_do_method(console, "CreateDisplay", nullptr, 0, nullptr, 0) != OIF_OK) {
        oif_dispose_handle(console);
        return 0;
    }
    g_console = console;
    set_core_console_sink(print_to_core_console);
    return 1;
}

void show_core_queue_counts() {
    if (!g_console) return;
    queue_counts counts{};
    counts.size = sizeof counts;
    if (!count_queue_jobs(&counts)) return;
    set_count("Control.270", counts.core_due);
    set_count("Control.271", counts.core_waiting);
    set_count("Control.272", counts.core_other);
    set_count("Control.280", counts.outgoing_due);
    set_count("Control.281", counts.outgoing_waiting);
    set_count("Control.282", counts.outgoing_other);
}
