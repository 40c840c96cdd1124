// Deleting an item and changing it with commit or cancel. An item linked to
// a container is handled by the container's methods, unless the call comes
// from inside one of them; any other item by its own.
#include "mailcore/engine/objects/dispatch.h"
#include "mailcore/engine/objects/object_interface.h"

namespace {

bool goes_through_container(const instance_entry* entry) {
    return entry->container_definition != 0 && !(entry->flags & ENTRY_CONTAINER_CALL);
}

// Runs a container method with the item marked, so that the item's own
// operations called from inside it reach the item's definitions.
template <typename Call>
int32_t container_call(instance_entry* entry, int slot, Call call) {
    void* method = definition_method(definition_at(entry->container_definition), slot);
    if (!method) return OIF_NOT_IMPLEMENTED;
    const uint16_t sequence = entry->sequence;
    entry->flags |= ENTRY_CONTAINER_CALL;
    int32_t result = call(method, entry->container_data);
    if (entry->sequence == sequence) entry->flags &= ~ENTRY_CONTAINER_CALL;
    return result;
}

// An item operation goes to the container the item is linked to, or else to
// the item's own definitions by the dispatch rule, with no container data.
template <typename Call>
int32_t item_call(instance_entry* entry, int slot, Call call) {
    if (goes_through_container(entry)) {
        void* item_data = entry->data[0];
        return container_call(entry, slot,
                              [&](void* method, void* container_data) { return call(method, container_data, item_data); });
    }
    return dispatch(entry, slot, nullptr,
                    [&](void* method, void* data, const char*) { return call(method, nullptr, data); });
}

void set_changing(oif_handle item, bool changing) {
    instance_entry* entry = instance_lookup(item);
    if (!entry) return;
    if (changing) {
        entry->flags |= ENTRY_CHANGING;
    } else {
        entry->flags &= ~ENTRY_CHANGING;
    }
}

int32_t finish_change(oif_handle item, oif_handle change, int slot, bool change_required) {
    instance_entry* entry = instance_lookup(item);
    instance_entry* change_entry = instance_lookup(change);
    if (!entry || !change_entry) return OIF_INVALID_HANDLE;
    if (change_required && !(entry->flags & ENTRY_CHANGING)) return OIF_NO_CHANGE;
    void* change_data = change_entry->data[0];
    int32_t result = OIF_OK;  // an unlinked item without the method has nothing to finish
    if (goes_through_container(entry) || dispatch_finds(entry, slot)) {
        result = item_call(entry, slot, [&](void* method, void* container_data, void* item_data) {
            return reinterpret_cast<oif_commit_method>(method)(container_data, item, item_data, change, change_data);
        });
    }
    set_changing(item, false);
    return result;
}

}  // namespace

extern "C" int32_t OIF_CALL oif_delete(oif_handle item) {
    instance_entry* entry = instance_lookup(item);
    if (!entry) return OIF_INVALID_HANDLE;
    if (entry->flags & ENTRY_CHANGING) return OIF_CHANGE_IN_PROGRESS;
    int32_t result = item_call(entry, OIF_M_DELETE, [&](void* method, void* container_data, void* item_data) {
        return reinterpret_cast<oif_delete_method>(method)(container_data, item, item_data);
    });
    if (result != OIF_OK) return result;
    // The container may have released the item itself.
    if (instance_entry* still = instance_lookup(item)) {
        still->flags |= ENTRY_NO_DISPOSE;
        oif_dispose_handle(item);
    }
    return OIF_OK;
}

extern "C" int32_t OIF_CALL oif_change(oif_handle item, oif_handle* change_out) {
    if (!change_out) return OIF_BAD_ARGUMENT;
    *change_out = 0;
    instance_entry* entry = instance_lookup(item);
    if (!entry) return OIF_INVALID_HANDLE;
    if (entry->flags & ENTRY_CHANGING) return OIF_CHANGE_IN_PROGRESS;
    int32_t result;
    if (!goes_through_container(entry) && !dispatch_finds(entry, OIF_M_CHANGE)) {
        // Objects without a change method are changed in place.
        *change_out = item;
        result = OIF_OK;
    } else {
        result = item_call(entry, OIF_M_CHANGE, [&](void* method, void* container_data, void* item_data) {
            return reinterpret_cast<oif_change_method>(method)(container_data, item, item_data, change_out);
        });
    }
    if (result == OIF_OK) set_changing(item, true);
    return result;
}

extern "C" int32_t OIF_CALL oif_commit_changes(oif_handle item, oif_handle change) {
    return finish_change(item, change, OIF_M_COMMIT, true);
}

extern "C" int32_t OIF_CALL oif_cancel_changes(oif_handle item, oif_handle change) {
    return finish_change(item, change, OIF_M_CANCEL, false);
}
