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
    char name[128];
    instance_semaphore_name(program_directory, name, sizeof name);
    *handle = nullptr;
    HANDLE semaphore = CreateSemaphoreA(nullptr, 1, 100, name);
    if (!semaphore) return INSTANCE_FAILED;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(semaphore);
        return INSTANCE_ALREADY_RUNNING;
    }
    *handle = semaphore;
    return INSTANCE_TAKEN;
}
