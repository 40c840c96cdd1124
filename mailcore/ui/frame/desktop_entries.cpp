/*
 * Fills one constant table of function pointers with the window, class, position and start-box
 * functions of the interface, so that the core can call them without linking to them by name.
 * Small adapters stand in where a signature or result differs from what the table needs.
 */
#include "mailcore/ui/frame/desktop_entries.h"

#include "mailcore/ui/consoles/console_display.h"
#include "mailcore/ui/consoles/console_object.h"
#include "mailcore/ui/controls/headctrl.h"
#include "mailcore/ui/controls/listselect.h"
#include "mailcore/ui/frame/frame_window.h"
#include "mailcore/ui/frame/start_boxes.h"
#include "mailcore/ui/framework/printer_chooser.h"
#include "mailcore/ui/mdi/mdi_child.h"
#include "mailcore/ui/mdi/window_positions.h"
#include "mailcore/ui/statistics/statistics_window.h"
#include "mailcore/ui/system_messages/system_messages_window.h"

namespace {

// The && chain stops at the first class that fails to register, and the result is then 0.
int register_classes(HINSTANCE instance) {
    return register_frame_class(instance) && register_mdi_child_class(instance) &&
                   register_listselect_classes(instance) && register_headctrl_class(instance) &&
                   register_console_class(instance) && register_system_messages_class(instance) &&
                   register_statistics_class(instance)
               ? 1
               : 0;
}

bool load_positions() {
    load_window_positions();
    return frame_was_maximised();
}

void save_positions() { save_window_positions(); }

// The RECT is used as a carrier: right and bottom hold width and height, not edges. A window at
// 10,20 sized 300 by 200 gives {10, 20, 300, 200}.
int position_of(const char* name, RECT* place) {
    window_place stored;
    int found = get_window_position(name, &stored);
    *place = {stored.x, stored.y, stored.width, stored.height};
    return found;
}

int32_t choose_printer_for_module(char* printer, int32_t size) { return choose_printer(printer, size); }

const core_desktop DESKTOP = {
    register_console_type,
    register_classes,
    load_positions,
    create_frame_window,
    frame_translate_message,
    save_positions,
    create_mdi_child,
    position_of,
    show_splash_box,
    close_splash_box,
    show_second_start_box,
    choose_printer_for_module,
};

}  // namespace

const core_desktop* tolvane_desktop() { return &DESKTOP; }
