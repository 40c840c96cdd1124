// A directory-service module for the tests: it knows one user, "moduser"
// (mailbox C:\MODULE\MODUSER, or the folder QN_TEST_MAILBOX names),
// keeps a clock the test sets, and accepts its initialisation unless the
// environment variable QN_TEST_REFUSE is set. It offers no password entry.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "sdk/tolvane_module.h"

namespace {
packed_date clock_answer{};
int16_t clock_result = 0;
char base_seen[128];
int32_t open_accesses = 0;
}  // namespace

extern "C" {

int16_t SERVICE_CALL QN_Initialise(directory_init_record* record) {
    if (record->one != 1 || record->zero != 0) return 0;
    const services_table* services = record->services;
    if (!services || services->size != sizeof(services_table) ||
        services->major_version != SERVICES_MAJOR_VERSION || !services->get_mailbox_path)
        return 0;
    std::snprintf(base_seen, sizeof base_seen, "%s", record->base_directory);
    char value[8];
    return GetEnvironmentVariableA("QN_TEST_REFUSE", value, sizeof value) ? 0 : 1;
}

int16_t SERVICE_CALL QN_GetMailboxPath(const char* user, const char*, char* path_out) {
    if (_stricmp(user, "moduser") == 0) {
        // A test that runs the whole core gives the mailbox a folder of its own.
        if (!GetEnvironmentVariableA("QN_TEST_MAILBOX", path_out, 260)) std::strcpy(path_out, "C:\\MODULE\\MODUSER");
        return 1;
    }
    if (_stricmp(user, "busy") == 0) return -255;
    return 0;
}

int16_t SERVICE_CALL QN_IsLocalUser(const char*, const char* user, char*) {
    if (_stricmp(user, "busy") == 0) return -255;
    return _stricmp(user, "moduser") == 0 ? 1 : 0;
}

void SERVICE_CALL QN_GetUserInfo(const char* user, const char*, char*, int, char* forward, int size,
                                                 char*, int, uint32_t* flags) {
    if (_stricmp(user, "moduser") != 0) return;
    std::snprintf(forward, static_cast<size_t>(size), "%s", "elsewhere@remote.org");
    *flags = USER_KEEP_FORWARDED_COPY;
}

int16_t SERVICE_CALL QN_GetDate(packed_date* out) {
    *out = clock_answer;
    return clock_result;
}

int16_t SERVICE_CALL QN_BeginUserAccess(const char*, const char*, void** context) {
    open_accesses++;
    *context = &open_accesses;
    return 1;
}

void SERVICE_CALL QN_EndUserAccess(void* context) {
    if (context == &open_accesses) open_accesses--;
}

int32_t SERVICE_CALL QN_TestOpenAccesses() { return open_accesses; }

// For the tests only: what the clock answers next, and the base directory
// the initialisation saw.
void SERVICE_CALL QN_TestSetDate(const packed_date* date, int16_t result) {
    clock_answer = *date;
    clock_result = result;
}

const char* SERVICE_CALL QN_TestBaseSeen() { return base_seen; }
}

// The entries have exactly the types the core calls them through (on the
// 32-bit target the calling convention is part of the type).
static_assert(std::is_same_v<decltype(&QN_Initialise), directory_init_entry>);
static_assert(std::is_same_v<decltype(&QN_GetMailboxPath), directory_mailbox_entry>);
static_assert(std::is_same_v<decltype(&QN_IsLocalUser), directory_is_local_entry>);
static_assert(std::is_same_v<decltype(&QN_GetUserInfo), directory_user_info_entry>);
static_assert(std::is_same_v<decltype(&QN_GetDate), directory_date_entry>);
static_assert(std::is_same_v<decltype(&QN_BeginUserAccess), directory_access_begin_entry>);
static_assert(std::is_same_v<decltype(&QN_EndUserAccess), directory_context_entry>);
