// Exit codes of tolvane.exe; the service reports the same numbers as its
// service-specific exit code.
#pragma once

enum core_exit_code : int {
    CORE_EXIT_OK = 0,
    CORE_EXIT_OBJECTS_FAILED = 1,     // the object interface could not start
    CORE_EXIT_ALREADY_RUNNING = 2,    // a core runs from this program directory
    CORE_EXIT_NO_RESOURCE_FILE = 3,   // TOLVANE.DAT missing or damaged
    CORE_EXIT_START_FAILED = 4,       // configuration, queue or console lock
    CORE_EXIT_NO_WINDOW = 5,          // a desktop start in a build without the frame
    CORE_EXIT_SERVICE_FAILED = 6,     // the service control dispatcher failed
    CORE_EXIT_INSTANCE_FAILED = 7,    // the single-instance semaphore could not be made
};
