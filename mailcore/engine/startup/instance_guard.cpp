#include "mailcore/engine/startup/instance_guard.h"

#include <cctype>
#include <cstdio>

void instance_semaphore_name(const char* program_directory, char* out, size_t size) {
    int start = std::snprintf(out, size, "tolvane32.vessoq.run.%.60s", program_directory);
    if (start < 0) return;
    for (char* p = out + sizeof "tolvane32.vessoq.run." - 1; *p; ++p) {
        if (*p == ':' || *p == '\\' || *p == '/') {
            *p = '.';
        } else {
            *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
        }
    }
}

instance_result take_instance_semaphore(const char* program_directory, HANDLE* handle) {
    // In the global namespace: a core running as a service (session 0) and
    // one started at a desktop (another session) must see the same name.
    char name[128 + sizeof INSTANCE_NAMESPACE];
    std::snprintf(name, sizeof name, "%s", INSTANCE_NAMESPACE);
    instance_semaphore_name(program_directory, name + sizeof INSTANCE_NAMESPACE - 1, 128);
    *handle = nullptr;
    HANDLE semaphore = CreateSemaphoreA(nullptr, 1, 100, name);
    if (!semaphore) {
        // A service's semaphore admits only the system and administrators:
        // being refused it means it exists, so a core runs there.
        return GetLastError() == ERROR_ACCESS_DENIED ? INSTANCE_ALREADY_RUNNING : INSTANCE_FAILED;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(semaphore);
        return INSTANCE_ALREADY_RUNNING;
    }
    *handle = semaphore;
    return INSTANCE_TAKEN;
}
