/*
 * Keeps one shared table of Winsock functions and counts its users. tcp_init only settles the
 * library path and flags, so it has to run before the first tcp_start, which refuses while that
 * path is empty. tcp_start and tcp_stop hold one critical section around the counters, the module
 * handle and the table, and leave loading and unloading to start_one and stop_one. Callers then
 * reach the functions through winsock(), whose entries are null while the library is not loaded.
 */
#include "mailcore/engine/network/winsock_library.h"

#include <windows.h>

#include <cstdio>

#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/startup/core_state.h"

namespace {

constexpr unsigned long kEnvNoNetwork = 0x01;
constexpr unsigned long kEnvPlainLibraryName = 0x80;
constexpr unsigned long kEnvBlockingIo = 0x400;

char library_path[MAX_PATH];  // empty: network not available
HMODULE library = nullptr;
int users = 0;      // tcp_start calls not yet stopped
int started = 0;    // WSAStartup calls not yet cleaned up
bool blocking_io = false;
char status_text[WSADESCRIPTION_LEN + 1] = "(Not loaded)";
winsock_api api;
CRITICAL_SECTION* guard() {
    static CRITICAL_SECTION section = [] {
        CRITICAL_SECTION s;
        InitializeCriticalSection(&s);
        return s;
    }();
    return &section;
}

struct ordinal_slot {
    int ordinal;
    void** slot;
};

// Gives each member the same slot type, so that functions with different signatures can stand in
// one ordinal table.
template <typename T>
void** slot_of(T& member) {
    return reinterpret_cast<void**>(&member);
}

// Writes straight into the shared table and stops at the first ordinal the DLL does not export.
// That can leave the table half filled, so start_one calls unload_library after a false result.
bool bind_ordinals(HMODULE dll) {
    const ordinal_slot slots[] = {
        {1, slot_of(api.accept)},        {2, slot_of(api.bind)},
        {3, slot_of(api.closesocket)},   {4, slot_of(api.connect)},
        {5, slot_of(api.getpeername)},   {8, slot_of(api.htonl)},
        {9, slot_of(api.htons)},         {10, slot_of(api.inet_addr)},
        {11, slot_of(api.inet_ntoa)},    {12, slot_of(api.ioctlsocket)},
        {13, slot_of(api.listen)},       {16, slot_of(api.recv)},
        {18, slot_of(api.select)},       {19, slot_of(api.send)},
        {21, slot_of(api.setsockopt)},   {22, slot_of(api.shutdown)},
        {23, slot_of(api.socket)},       {52, slot_of(api.gethostbyname)},
        {57, slot_of(api.gethostname)},  {111, slot_of(api.WSAGetLastError)},
        {113, slot_of(api.WSACancelBlockingCall)}, {115, slot_of(api.WSAStartup)},
        {116, slot_of(api.WSACleanup)},
    };
    for (const ordinal_slot& s : slots) {
        // MAKEINTRESOURCEA passes the number in place of a name pointer, so 115 is looked up as an
        // export ordinal.
        FARPROC entry = GetProcAddress(dll, MAKEINTRESOURCEA(s.ordinal));
        if (!entry) return false;
        *s.slot = reinterpret_cast<void*>(entry);
    }
    return true;
}

// The table is cleared with the handle because its pointers lead into the freed DLL. It is called
// only when no counted WSAStartup is outstanding.
void unload_library() {
    if (library) FreeLibrary(library);
    library = nullptr;
    api = winsock_api{};
    std::snprintf(status_text, sizeof status_text, "%s", "(Not loaded)");
}

// One WSAStartup for one user; the library is loaded with the first.
bool start_one() {
    if (!library) {
        // The error mode belongs to the whole process, so it is changed only around the load and
        // put back before the result is looked at.
        UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
        library = LoadLibraryA(library_path);
        SetErrorMode(previous);
        if (!library) return false;
        if (!bind_ordinals(library)) {
            unload_library();
            return false;
        }
    }
    WSADATA data{};
    if (api.WSAStartup(MAKEWORD(1, 1), &data) != 0) {
        // A start that failed is not counted and needs no WSACleanup. When started is 0 this call
        // loaded the DLL itself and drops it again; otherwise earlier users still need it.
        if (started == 0) unload_library();
        return false;
    }
    ++started;
    std::snprintf(status_text, sizeof status_text, "%s", data.szDescription);
    return true;
}

void stop_one() {
    if (started == 0) return;
    // The cleanup runs before the count drops, while its pointer is still bound. With two starts
    // open, the first stop leaves the DLL loaded and the second unloads it.
    api.WSACleanup();
    if (--started == 0) unload_library();
}

}  // namespace

int tcp_init() {
    std::snprintf(status_text, sizeof status_text, "%s", "(Not loaded)");
    library_path[0] = '\0';
    unsigned long flags = core_state().environment_flags;
    // Set before the no-network exit, so flags of 0x401 give blocking_io true although the
    // function returns 0.
    blocking_io = (flags & kEnvBlockingIo) != 0;
    if (flags & kEnvNoNetwork) return 0;
    if (flags & kEnvPlainLibraryName) {
        std::snprintf(library_path, sizeof library_path, "%s", "WSOCK32.DLL");
        return 1;
    }
    // The system's own copy, never one planted in the base directory.
    char system[MAX_PATH];
    UINT length = GetSystemDirectoryA(system, sizeof system);
    // GetSystemDirectoryA returns the size it needs when the buffer is too small, so a length at
    // or above the buffer size means there is no usable path. This and a failed join or path check
    // lead to the search by find_system_file.
    if (length == 0 || length >= sizeof system ||
        !join_path(library_path, sizeof library_path, system, "WSOCK32.DLL") || path_kind(library_path) != 1) {
        if (!find_system_file("WSOCK32.DLL", library_path, sizeof library_path)) library_path[0] = '\0';
    }
    return library_path[0] ? 1 : 0;
}

int tcp_start() {
    EnterCriticalSection(guard());
    bool ok = library_path[0] && start_one();
    if (ok) ++users;
    LeaveCriticalSection(guard());
    return ok ? 1 : 0;
}

void tcp_stop(int force) {
    EnterCriticalSection(guard());
    // users and started rise and fall together: with three starts open, a plain stop leaves both
    // at 2. A surplus stop finds 0 and changes nothing.
    if (users > 0) {
        --users;
        stop_one();
    }
    // With three starts open, the step above ends one and this loop the other two, the last of
    // which unloads the DLL.
    if (force) {
        while (started > 0) stop_one();
        users = 0;
    }
    LeaveCriticalSection(guard());
}

int tcp_available() { return library && started > 0 ? 1 : 0; }
// Ask before the last tcp_stop, since unloading clears the pointer and the answer becomes 0.
int tcp_last_error() { return library && api.WSAGetLastError ? api.WSAGetLastError() : 0; }
const char* tcp_status_text() { return status_text; }
const winsock_api& winsock() { return api; }
bool tcp_blocking_io() { return blocking_io; }

void tcp_reset_for_tests() {
    // Stopping comes first so that no start stays open; after the path is emptied, tcp_start fails
    // until tcp_init runs again.
    tcp_stop(1);
    library_path[0] = '\0';
    blocking_io = false;
}

const char* winsock_error_text(int code) {
    static const char* const texts[] = {
        "operation would block",
        "operation already in progress",
        "EALREADY",
        "invalid socket descriptor",
        "EDESTADDRREQ",
        "EMSGSIZE",
        "EPROTOTYPE",
        "ENOPROTOOPT",
        "no support for that protocol",
        "no support for that type of socket",
        "operation not supported",
        "EPFNOSUPPORT",
        "EAFNOSUPPORT",
        "address is already in use",
        "address is not available",
        "network inaccessible, or internal Winsock error",
        "network unreachable, or no route to host",
        "ENETRESET",
        "ECONNABORTED",
        "connection aborted by remote host",
        "insufficient internal Winsock buffers available",
        "EISCONN",
        "not connected",
        "socket has been shut down",
        "ETOOMANYREFS",
        "operation timed out",
        "connection refused by remote host",
        "ELOOP",
        "ENAMETOOLONG",
        "EHOSTDOWN",
        "EHOSTUNREACH",
        "ENOTEMPTY",
        "EPROCLIM",
        "EUSERS",
        "EDQUOT",
        "ESTALE",
        "EREMOTE",
    };
    if (code < 10035 || code > 10071) return "no error description available";
    // The table starts at 10035, so 10061 reads index 26, "connection refused by remote host". The
    // range check above must change with the number of texts.
    return texts[code - 10035];
}
