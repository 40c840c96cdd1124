// Walking, searching and filling containers. An item a container hands out
// or takes in is linked to it, so that deleting or changing the item later
// goes through the container.
#include <cstring>

#include "mailcore/engine/objects/dispatch.h"
#include "mailcore/engine/objects/object_interface.h"

namespace {

// Records the container's base definition index and data pointer in the item's entry; the
// container's handle is not kept. Without replace, an item that already has a container keeps it.
int32_t link_item(const instance_entry* container, oif_handle item, bool replace) {
    instance_entry* entry = instance_lookup(item);
    // This also catches a method that reports success but leaves the item handle at 0, since no
    // live entry answers to 0.
    if (!entry) return OIF_FAILED;
    if (replace || entry->container_definition == 0) {
        entry->container_definition = container->definitions[0];
        entry->container_data = container->data[0];
    }
    return OIF_OK;
}

// Shared by the four scan calls and oif_search_next, which differ only in the slot. The method
// found there is cast to oif_scan_method, so only slots with that signature may be passed.
int32_t scan_step(oif_handle container, int slot, oif_handle* item_out, oif_context* context) {
    instance_entry* entry = instance_lookup(container);
    if (!entry) return OIF_INVALID_HANDLE;
    // Checked before dispatching, so methods can write through both pointers without testing them.
    // Clearing the item next means a failed step leaves 0 and not a stale handle.
    if (!item_out || !context) return OIF_BAD_ARGUMENT;
    *item_out = 0;
    int32_t result = dispatch(entry, slot, nullptr, [&](void* method, void* data, const char*) {
        return reinterpret_cast<oif_scan_method>(method)(container, data, item_out, context);
    });
    // Results other than OIF_OK go back to the caller unchanged and link nothing. The link names
    // the container's base definition even when a stacked one supplied the method.
    return result == OIF_OK ? link_item(entry, *item_out, false) : result;
}

// Ends a scan or a search, depending on the slot. No item is handed out, so there is nothing to
// link.
int32_t scan_end(oif_handle container, int slot, oif_context* context) {
    instance_entry* entry = instance_lookup(container);
    if (!entry) return OIF_INVALID_HANDLE;
    if (!context) return OIF_BAD_ARGUMENT;
    return dispatch(entry, slot, nullptr, [&](void* method, void* data, const char*) {
        return reinterpret_cast<oif_end_scan_method>(method)(container, data, context);
    });
}

}  // namespace

extern "C" int32_t OIF_CALL oif_scan_first(oif_handle container, oif_handle* item_out, oif_context* context) {
    return scan_step(container, OIF_M_SCAN_FIRST, item_out, context);
}

extern "C" int32_t OIF_CALL oif_scan_last(oif_handle container, oif_handle* item_out, oif_context* context) {
    return scan_step(container, OIF_M_SCAN_LAST, item_out, context);
}

extern "C" int32_t OIF_CALL oif_scan_next(oif_handle container, oif_handle* item_out, oif_context* context) {
    return scan_step(container, OIF_M_SCAN_NEXT, item_out, context);
}

extern "C" int32_t OIF_CALL oif_scan_prev(oif_handle container, oif_handle* item_out, oif_context* context) {
    return scan_step(container, OIF_M_SCAN_PREV, item_out, context);
}

extern "C" int32_t OIF_CALL oif_end_scan(oif_handle container, oif_context* context) {
    return scan_end(container, OIF_M_END_SCAN, context);
}

// Has its own dispatch call because this method also takes the key. The key and its length are
// passed on unchecked; a null key is for the method to handle.
extern "C" int32_t OIF_CALL oif_search_first(oif_handle container, const void* key, int32_t key_length,
                                             oif_handle* item_out, oif_context* context) {
    instance_entry* entry = instance_lookup(container);
    if (!entry) return OIF_INVALID_HANDLE;
    if (!item_out || !context) return OIF_BAD_ARGUMENT;
    *item_out = 0;
    int32_t result = dispatch(entry, OIF_M_SEARCH_FIRST, nullptr, [&](void* method, void* data, const char*) {
        return reinterpret_cast<oif_search_first_method>(method)(container, data, key, key_length, item_out,
                                                                 context);
    });
    return result == OIF_OK ? link_item(entry, *item_out, false) : result;
}

extern "C" int32_t OIF_CALL oif_search_first_str(oif_handle container, const char* key, oif_handle* item_out,
                                                 oif_context* context) {
    if (!key) return OIF_BAD_ARGUMENT;
    // The length leaves out the terminator: "abc" is searched as 3 bytes.
    return oif_search_first(container, key, static_cast<int32_t>(std::strlen(key)), item_out, context);
}

// Continuing a search takes the same arguments as a scan step. The key is not passed again, so a
// method that still needs it must have kept it since the first call.
extern "C" int32_t OIF_CALL oif_search_next(oif_handle container, oif_handle* item_out, oif_context* context) {
    return scan_step(container, OIF_M_SEARCH_NEXT, item_out, context);
}

extern "C" int32_t OIF_CALL oif_end_search(oif_handle container, oif_context* context) {
    return scan_end(container, OIF_M_END_SEARCH, context);
}

// Lets the container make an item from raw data and a name, both handed to the method as they are.
// The caller receives the new item's handle, linked to the container.
extern "C" int32_t OIF_CALL oif_add(oif_handle container, void* item_data, const char* item_name,
                                    oif_handle* item_out, uint32_t flags) {
    instance_entry* entry = instance_lookup(container);
    if (!entry) return OIF_INVALID_HANDLE;
    if (!item_out) return OIF_BAD_ARGUMENT;
    *item_out = 0;
    int32_t result = dispatch(entry, OIF_M_ADD, nullptr, [&](void* method, void* data, const char*) {
        return reinterpret_cast<oif_add_method>(method)(container, data, item_data, item_name, item_out, flags);
    });
    // A link the item already received while the method ran is kept.
    return result == OIF_OK ? link_item(entry, *item_out, false) : result;
}

// Puts an existing item into a container. Both handles must be live before the method runs, and
// out is cleared even when they are not.
extern "C" int32_t OIF_CALL oif_addto(oif_handle container, oif_handle item, oif_handle* out) {
    if (!out) return OIF_BAD_ARGUMENT;
    *out = 0;
    instance_entry* entry = instance_lookup(container);
    instance_entry* item_entry = instance_lookup(item);
    if (!entry || !item_entry) return OIF_INVALID_HANDLE;
    // The item's base data, read before the call; the method gets it beside the handle and need
    // not look it up.
    void* item_data = item_entry->data[0];
    int32_t result = dispatch(entry, OIF_M_ADDTO, nullptr, [&](void* method, void* data, const char*) {
        return reinterpret_cast<oif_addto_method>(method)(container, data, item, item_data, out);
    });
    if (result != OIF_OK) return result;
    // The method may answer with another handle, which then gets the link; when it leaves out at
    // 0, the item passed in gets it. Replacing is wanted here: an item taken from another
    // container must from now on go through this one.
    return link_item(entry, *out != 0 ? *out : item, true);
}
