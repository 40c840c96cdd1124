// Creating, using and releasing instance handles.
#include "mailcore/engine/objects/definition_table.h"
#include "mailcore/engine/objects/instance_table.h"
#include "mailcore/engine/objects/object_interface.h"
#include "mailcore/engine/objects/object_lock.h"

extern "C" int32_t OIF_CALL oif_make_handle_ex(int32_t definition_index, void* data,
                                               oif_handle* handle_out, uint32_t entry_flags) {
    if (!handle_out) return OIF_BAD_ARGUMENT;
    object_lock_guard guard;
    // An index outside the table would make every later call on the handle
    // read beyond it.
    if (!definition_at(definition_index)) return OIF_BAD_ARGUMENT;
    if (!instance_table_setup()) return OIF_NO_MEMORY;
    return instance_create(static_cast<uint16_t>(definition_index), data,
                           static_cast<uint8_t>(entry_flags), handle_out);
}

extern "C" int32_t OIF_CALL oif_make_handle(int32_t definition_index, void* data,
                                            oif_handle* handle_out) {
    return oif_make_handle_ex(definition_index, data, handle_out, 0);
}

extern "C" int32_t OIF_CALL oif_is_valid(oif_handle handle) {
    return instance_lookup(handle) ? OIF_OK : OIF_INVALID_HANDLE;
}

extern "C" int32_t OIF_CALL oif_use_handle(oif_handle handle) {
    object_lock_guard guard;
    instance_entry* entry = instance_lookup(handle);
    if (!entry) return OIF_INVALID_HANDLE;
    if (entry->uses >= MAX_USES) return OIF_LIMIT_REACHED;
    entry->uses++;
    return OIF_OK;
}

extern "C" int32_t OIF_CALL oif_dispose_handle(oif_handle handle) {
    object_lock_guard guard;
    instance_entry* entry = instance_lookup(handle);
    if (!entry) return OIF_INVALID_HANDLE;
    if (entry->uses > 0) {
        entry->uses--;
        return OIF_OK;
    }
    int32_t result = OIF_OK;
    const uint16_t base = entry->definitions[0];
    if (!(entry->flags & ENTRY_NO_DISPOSE)) {
        // A dispose method must not see its own object disposed a second
        // time should it release the handle itself.
        entry->flags |= ENTRY_NO_DISPOSE;
        for (int position = STACK_DEPTH - 1; position >= 0; --position) {
            if (position > 0 && entry->definitions[position] == 0) continue;
            auto dispose = reinterpret_cast<oif_dispose_method>(
                definition_method(definition_at(entry->definitions[position]), OIF_M_DISPOSE));
            if (dispose) result = dispose(handle, entry->data[position]);
        }
    }
    // Released from inside a dispose method already: the entry may be free
    // or even reused; do not free it twice.
    if (entry->sequence != handle_sequence(handle)) return result;
    instance_release(handle_index(handle));
    oif_definition* definition = definition_at(base);
    if (definition_lightweight(definition) && definition->version > 0) definition->version--;
    return result;
}

extern "C" int32_t OIF_CALL oif_change_data(oif_handle handle, void* old_data, void* new_data) {
    instance_entry* entry = instance_lookup(handle);
    if (!entry) return OIF_INVALID_HANDLE;
    if (entry->data[0] != old_data) return OIF_BAD_ARGUMENT;
    entry->data[0] = new_data;
    return OIF_OK;
}

extern "C" int32_t OIF_CALL oif_new(const char* definition_name, void* creation_data, oif_handle* handle_out,
                                    uint32_t flags) {
    if (!definition_name) return OIF_BAD_ARGUMENT;
    // Held across the new method so that it can make its handle and call
    // the interface again on this thread.
    object_lock_guard guard;
    int32_t index = find_definition(definition_name);
    if (index < 0) return OIF_NO_DEFINITION;
    auto create = reinterpret_cast<oif_new_method>(definition_method(definition_at(index), OIF_M_NEW));
    if (!create) return OIF_NOT_IMPLEMENTED;
    return create(definition_name, creation_data, handle_out, flags);
}
