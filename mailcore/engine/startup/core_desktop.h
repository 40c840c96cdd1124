// What the core's start-up asks of the administration interface when it runs
// with a window. The engine does not link the interface (its tests run
// without one); tolvane.exe hands core_main the interface's entries, and a
// start with a frame is refused when none was given.
#pragma once

#include <windows.h>

#include <cstdint>

struct core_desktop {
    // The MCONSOLE object type; called once, before the switches are read,
    // in every mode (modules make consoles even in a windowless run). 1/0.
    int (*register_console_type)();
    // The window classes and fonts of the interface. 1/0.
    int (*register_classes)(HINSTANCE instance);
    // WINDOWS.TOL into memory; true when the stored frame was maximised.
    bool (*load_window_positions)();
    // The frame "Tolvane/32" with its core console; shown minimised when
    // minimised is set. Null when it cannot be made.
    HWND (*create_frame)(HINSTANCE instance, bool maximised, bool minimised, int show_command);
    // One message of the loop: true when the interface took it (console
    // lock, MDI keys, accelerators, the active modeless dialog).
    bool (*translate_message)(MSG* message);
    // The shut-down's last word on the windows: WINDOWS.TOL written.
    void (*save_window_positions)();
    // A protocol module's window: a hidden frame child titled title, null
    // while there is no frame; and the stored place of a name (x, y, width,
    // height in the rectangle's four fields), 1 when there is one.
    HWND (*create_mdi_child)(const char* title);
    int (*get_window_position)(const char* name, RECT* place);
    // The "SPLASH4" box while a core with a window starts: shown before the
    // single-instance check, closed once the frame is up or the start failed.
    void (*show_splash)(HINSTANCE instance);
    void (*close_splash)();
    // The "MULTI" box of a second start from the same program directory,
    // modal; the start ends when the administrator closes it.
    void (*show_second_start)();
    // The printer chooser the modules reach through the services table:
    // the chosen printer's name, empty for the default printer; IDOK or
    // IDCANCEL.
    int32_t (*choose_printer)(char* printer, int32_t size);
};

// Frame messages the start-up sends.
constexpr UINT FRAME_STARTED = 1133;           // modules are loaded
constexpr UINT FRAME_CONSOLE_PASSWORD = 5358;  // lParam: the start-up console lock (a password hash record)
