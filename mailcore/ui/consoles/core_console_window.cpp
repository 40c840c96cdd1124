/*
 * Opens the core's console once, keeps its handle, and from then on routes core output and job
 * output to it. Every attribute is set before the display is created, and the handle, print sink
 * and job console are published only after that succeeds. The count refresh does nothing until
 * then.
 */
#include "mailcore/ui/consoles/core_console_window.h"

#include <cstdio>
#include <cstring>

#include "mailcore/engine/console/console_print.h"
#include "mailcore/engine/console/core_console.h"
#include "mailcore/engine/core/core_output.h"
#include "mailcore/engine/objects/object_interface.h"
#include "mailcore/engine/queue/job_queue.h"

namespace {

oif_handle g_console = 0;

// The sink receives only text, so the handle comes from g_console; text must not be null.
void print_to_core_console(const char* text) { print_on_console(g_console, text, std::strlen(text)); }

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
    // Type 255 takes the dialog from DlgName, here "CONSOLEMC".
    oif_set_attribute_int(console, "ConsoleType", 255);
    oif_set_attribute_int(console, "ConsoleFlags", 0x02 | 0x08 | 0x10);
    oif_set_attribute_int(console, "Maxlines", 500);
    int32_t on = 1;
    oif_do_method(console, "TimeStamp", &on, sizeof on, nullptr, 0);
    if (oif_do_method(console, "CreateDisplay", nullptr, 0, nullptr, 0) != OIF_OK) {
        oif_dispose_handle(console);
        return 0;
    }
    // Set before the sink is installed, since the sink prints to this handle.
    g_console = console;
    set_core_console_sink(print_to_core_console);
    // Each job worker prints into a sub-console of this one.
    set_job_console(console);
    return 1;
}

void show_core_queue_counts() {
    if (!g_console) return;
    queue_counts counts{};
    counts.size = sizeof counts;
    // A failed count leaves the previous figures on display.
    if (!count_queue_jobs(&counts)) return;
    set_count("Control.270", counts.core_due);
    set_count("Control.271", counts.core_waiting);
    set_count("Control.272", counts.core_other);
    set_count("Control.280", counts.outgoing_due);
    set_count("Control.281", counts.outgoing_waiting);
    set_count("Control.282", counts.outgoing_other);
}
