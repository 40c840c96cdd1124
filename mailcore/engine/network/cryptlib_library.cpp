/*
 * Binds the core to cl32.dll at run time and, for showing certificates, to cl32ui.dll.
 * load_cryptlib looks up the exports by name and fills one table of typed pointers, which the TLS
 * units reach through cryptlib() until unload_cryptlib empties it. The library handles double as
 * the "loaded" state, so repeated loads and unloads do nothing more. The state is shared by the
 * whole process and has no lock here. The keyset password is kept beside it and does not depend on
 * either library.
 */
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "mailcore/engine/network/cryptlib_entries.h"
#include "mailcore/engine/network/tls_binding.h"
#include "mailcore/engine/paths/core_paths.h"

namespace {

// Non-null only while the entry table is filled; cryptlib() and cryptlib_loaded() test nothing
// else.
HMODULE library = nullptr;
HMODULE ui_library = nullptr;
cryptlib_entries entries;
FARPROC ui_display_cert = nullptr;
char password[128] = "%7k-42~q";

// Every entry point the interface names; the core calls a subset.
const char* const kEntryNames[] = {
    "cryptInit",          "cryptInitEx",          "cryptEnd",
    "cryptQueryCapability", "cryptCreateContext", "cryptDestroyContext",
    "cryptSetAttribute",  "cryptSetAttributeString", "cryptGetAttribute",
    "cryptGetAttributeString", "cryptDeleteAttribute", "cryptAddRandom",
    "cryptCreateEnvelope", "cryptDestroyEnvelope", "cryptCreateSession",
    "cryptDestroySession", "cryptPushData",       "cryptFlushData",
    "cryptPopData",       "cryptLogin",           "cryptLogout",
    "cryptGenerateKey",   "cryptCreateCert",      "cryptDestroyCert",
    "cryptGetCertExtension", "cryptAddCertExtension", "cryptDeleteCertExtension",
    "cryptSignCert",      "cryptCheckCert",       "cryptImportCert",
    "cryptExportCert",    "cryptKeysetOpen",      "cryptKeysetClose",
    "cryptGetPublicKey",  "cryptGetPrivateKey",   "cryptAddPublicKey",
    "cryptAddPrivateKey", "cryptDeleteKey",
};
// Runs parallel to kEntryNames: the address at an index belongs to the name at that index.
FARPROC looked_up[sizeof kEntryNames / sizeof kEntryNames[0]];

// Finds the address through kEntryNames. A name that is not in that list leaves the slot as it
// was, so a new entry point must be added there as well as in load_cryptlib.
template <typename T>
void take(T& slot, const char* name) {
    for (size_t i = 0; i < sizeof kEntryNames / sizeof kEntryNames[0]; ++i)
        if (std::strcmp(kEntryNames[i], name) == 0) slot = reinterpret_cast<T>(reinterpret_cast<void*>(looked_up[i]));
}

// The library that ships beside the core, else the system's; never one
// found in the current directory.
HMODULE load_beside_core(const char* name) {
    char path[MAX_PATH];
    if (!program_dir_path(path, sizeof path, name) || path_kind(path) != 1) {
        char system[MAX_PATH];
        // The call gives 0 on failure and the size it needs when the buffer is too small; both
        // count as not found.
        UINT length = GetSystemDirectoryA(system, sizeof system);
        if (length == 0 || length >= sizeof system || !join_path(path, sizeof path, system, name) ||
            path_kind(path) != 1)
            return nullptr;
    }
    // Keeps Windows from showing a message box when the DLL or one it depends on cannot be loaded.
    // The mode belongs to the whole process, so the previous one is put back.
    UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // With a full path this flag makes Windows look for the DLL's own dependencies in the DLL's
    // directory instead of the program's.
    HMODULE dll = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    SetErrorMode(previous);
    return dll;
}

}  // namespace

const cryptlib_entries* cryptlib() { return library ? &entries : nullptr; }
const char* keyset_password() { return password; }

// Null selects kDefaultKeysetPassword; a text beyond 127 characters is cut to fit the buffer with
// its terminator.
void set_keyset_password(const char* text) {
    std::snprintf(password, sizeof password, "%s", text ? text : kDefaultKeysetPassword);
}

int load_cryptlib() {
    if (library) return 1;
    HMODULE dll = load_beside_core("cl32.dll");
    if (!dll) return 0;
    for (size_t i = 0; i < sizeof kEntryNames / sizeof kEntryNames[0]; ++i)
        looked_up[i] = GetProcAddress(dll, kEntryNames[i]);
    // Starts from nulls, so a slot that take() does not fill cannot hold a leftover pointer.
    entries = cryptlib_entries{};
    take(entries.init, "cryptInit");
    take(entries.end, "cryptEnd");
    take(entries.create_session, "cryptCreateSession");
    take(entries.destroy_session, "cryptDestroySession");
    take(entries.set_attribute, "cryptSetAttribute");
    take(entries.set_attribute_string, "cryptSetAttributeString");
    take(entries.get_attribute, "cryptGetAttribute");
    take(entries.get_attribute_string, "cryptGetAttributeString");
    take(entries.push_data, "cryptPushData");
    take(entries.flush_data, "cryptFlushData");
    take(entries.pop_data, "cryptPopData");
    take(entries.create_context, "cryptCreateContext");
    take(entries.destroy_context, "cryptDestroyContext");
    take(entries.generate_key, "cryptGenerateKey");
    take(entries.create_cert, "cryptCreateCert");
    take(entries.destroy_cert, "cryptDestroyCert");
    take(entries.sign_cert, "cryptSignCert");
    take(entries.keyset_open, "cryptKeysetOpen");
    take(entries.keyset_close, "cryptKeysetClose");
    take(entries.add_private_key, "cryptAddPrivateKey");
    take(entries.add_public_key, "cryptAddPublicKey");
    take(entries.get_private_key, "cryptGetPrivateKey");
    take(entries.get_public_key, "cryptGetPublicKey");
    // Set only once the table is complete, since from here on cryptlib() hands it out.
    library = dll;
    if (entries.init) entries.init();
    return 1;
}

int cryptlib_loaded() { return library ? 1 : 0; }

// The end entry is code inside the DLL, so it must run before FreeLibrary. The table is emptied
// last; callers must not keep pointers taken from it beyond this point.
void unload_cryptlib() {
    unload_cryptlib_ui();
    if (!library) return;
    if (entries.end) entries.end();
    FreeLibrary(library);
    library = nullptr;
    entries = cryptlib_entries{};
}

int load_cryptlib_ui() {
    if (ui_library) return 1;
    HMODULE dll = load_beside_core("cl32ui.dll");
    if (!dll) return 0;
    // The number after "@" is the size of the arguments in bytes under 32-bit stdcall: 8 for the
    // display entry means two ints. Both exports must be present or the DLL is released again,
    // although only the display entry is kept.
    FARPROC generate = GetProcAddress(dll, "_cryptUIGenerateKey@20");
    FARPROC display = GetProcAddress(dll, "_cryptUIDisplayCert@8");
    if (!generate || !display) {
        FreeLibrary(dll);
        return 0;
    }
    ui_library = dll;
    ui_display_cert = display;
    return 1;
}

void unload_cryptlib_ui() {
    if (ui_library) FreeLibrary(ui_library);
    ui_library = nullptr;
    ui_display_cert = nullptr;
}

// A key that cannot be loaded gives a beep and 0, a missing cl32ui.dll a silent 0. The record is
// freed on both remaining paths, and only after the display call has returned, because that call
// uses its certificate handle.
int show_key_certificate(const char* keyset_path) {
    tls_key_record* record = load_key_from_keyset(keyset_path);
    if (!record) {
        MessageBeep(MB_ICONHAND);
        return 0;
    }
    int shown = 0;
    if (load_cryptlib_ui()) {
        auto display = reinterpret_cast<int(WINAPI*)(int, int)>(reinterpret_cast<void*>(ui_display_cert));
        display(record->certificate, 0);
        shown = 1;
    }
    free_key_record(record);
    return shown;
}
