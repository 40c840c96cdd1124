// A module as loaded code sees the core: it finds the object interface by
// name in the program that loaded it and registers and uses a definition of
// its own through it. run_oif_client returns 0, or the number of the first
// step that failed.
#include <windows.h>

#include <cstring>

#include "mailcore/engine/objects/object_interface.h"

namespace {

// Plays a module that reaches the object interface only through names looked up in its host.
// run_oif_client fills core with the entry points, registers ClientCounter and drives one counter
// through both core and the hub. The counter_ functions are the methods of that definition, and
// the interface calls them back with the counter's heap block as data. core and counter_index must
// be set before a counter is created, because counter_new relies on both.
struct core_entries {
    // decltype only reads the declared signature and does not refer to the function itself, so the
    // module links without the host.
    decltype(&oif_register) reg;
    decltype(&oif_new) create;
    decltype(&oif_make_handle) make_handle;
    decltype(&oif_set_attribute_int) set_int;
    decltype(&oif_get_attribute_int) get_int;
    decltype(&oif_get_attribute) get;
    decltype(&oif_dispose_handle) dispose;
    decltype(&oif_get_hub) get_hub;
    decltype(&oif_free_hub) free_hub;
};

core_entries core;
int32_t counter_index = -1;

template <typename T>
bool resolve(HMODULE host, const char* name, T* entry) {
    *entry = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(host, name)));
    return *entry != nullptr;
}

int32_t OIF_CALL counter_new(const char*, void*, oif_handle* out, uint32_t) {
    // The block is zeroed, so a new counter starts at 0. It comes from the process heap, and
    // counter_dispose has to free it there.
    auto* value = static_cast<int32_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(int32_t)));
    return core.make_handle(counter_index, value, out);
}

int32_t OIF_CALL counter_dispose(oif_handle, void* data) {
    HeapFree(GetProcessHeap(), 0, data);
    return OIF_OK;
}

int32_t OIF_CALL counter_get(oif_handle, void* data, const char* name, void* out, int32_t size) {
    if (lstrcmpiA(name, "Count") != 0) return OIF_NO_ATTRIBUTE;
    if (size < 4) return OIF_BUFFER_TOO_SMALL;
    std::memcpy(out, data, 4);
    return OIF_OK;
}

int32_t OIF_CALL counter_set(oif_handle, void* data, const char* name, const void* value, int32_t size) {
    if (lstrcmpiA(name, "Count") != 0) return OIF_REFUSED;
    if (size != 4) return OIF_BAD_ARGUMENT;
    std::memcpy(data, value, 4);
    return OIF_OK;
}

int32_t OIF_CALL counter_do(oif_handle, void* data, const char* method, void* method_data, int32_t size, void*,
                            int32_t) {
    if (lstrcmpiA(method, "Add") != 0) return OIF_NO_METHOD;
    // The size is checked before the add, which reads four bytes from method_data.
    if (size != 4) return OIF_BAD_ARGUMENT;
    *static_cast<int32_t*>(data) += *static_cast<int32_t*>(method_data);
    return OIF_OK;
}

}  // namespace

extern "C" __declspec(dllexport) int run_oif_client() {
    HMODULE host = GetModuleHandleA(nullptr);
    // The chain stops at the first name that is not exported, and step 1 fails before an entry
    // that is still null could be called.
    if (!resolve(host, "oif_register", &core.reg) || !resolve(host, "oif_new", &core.create) ||
        !resolve(host, "oif_make_handle", &core.make_handle) ||
        !resolve(host, "oif_set_attribute_int", &core.set_int) ||
        !resolve(host, "oif_get_attribute_int", &core.get_int) || !resolve(host, "oif_get_attribute", &core.get) ||
        !resolve(host, "oif_dispose_handle", &core.dispose) || !resolve(host, "oif_get_hub", &core.get_hub) ||
        !resolve(host, "oif_free_hub", &core.free_hub)) {
        return 1;
    }

    oif_definition definition;
    // Zeroing leaves the methods that are not assigned below null.
    std::memset(&definition, 0, sizeof definition);
    definition.version = OIF_VERSION;
    std::strcpy(definition.name, "ClientCounter");
    std::strcpy(definition.types, "COUNTER,CLIENT");
    definition.new_object = counter_new;
    definition.dispose = counter_dispose;
    definition.get_attribute = counter_get;
    definition.set_attribute = counter_set;
    definition.do_method = counter_do;
    counter_index = core.reg(&definition);
    if (counter_index < 0) return 2;
    // The same record must be refused the second time. Its answer is not stored, so counter_index
    // keeps the value from the first call.
    if (core.reg(&definition) != OIF_NAME_EXISTS) return 3;

    oif_handle counter = 0;
    if (core.create("clientcounter", nullptr, &counter, 0) != OIF_OK) return 4;
    if (core.set_int(counter, "Count", 5) != OIF_OK) return 5;

    oif_hub* hub = core.get_hub();
    // Version and size are compared with this module's own header, so a hub of another layout is
    // turned away before an entry is called through it.
    if (!hub || hub->version != OIF_VERSION || hub->size != sizeof(oif_hub)) return 6;
    int32_t add = 3;
    if (hub->oif_do_method(counter, "Add", &add, sizeof add, nullptr, 0) != OIF_OK) return 7;
    // The 5 set through core plus the 3 added through the hub: both work on the same object.
    if (core.get_int(counter, "Count") != 8) return 8;
    char name[32];
    if (core.get(counter, "_NAME", name, sizeof name) != OIF_OK || std::strcmp(name, "ClientCounter") != 0) return 9;
    if (hub->oif_has_type(counter, "client") != OIF_OK) return 10;

    // No extra use was taken, so one release ends the counter, and both ways in must then refuse
    // the handle.
    if (core.dispose(counter) != OIF_OK) return 11;
    if (hub->oif_is_valid(counter) != OIF_INVALID_HANDLE) return 12;
    if (core.set_int(counter, "Count", 1) != OIF_INVALID_HANDLE) return 13;
    core.free_hub(hub);
    return 0;
}
