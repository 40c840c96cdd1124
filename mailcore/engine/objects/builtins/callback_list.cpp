// "_CALLBACK": a list of client objects. Methods and attribute writes the
// list does not know itself are forwarded to every client in slot order; a
// client answering -40 stops the round. The list owns its clients' handles:
// it tells each "_shutdown" and releases it when the client leaves or the
// list goes.
#include <cstring>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/objects/builtins/builtin_types.h"
#include "mailcore/engine/objects/definition_table.h"
#include "mailcore/engine/objects/object_ids.h"
#include "mailcore/engine/objects/object_interface.h"

namespace {

// Slots added per reallocation: capacity goes 0, 10, 20 as clients fill the array.
constexpr uint32_t growth = 10;

struct callback_slot {
    oif_handle client;  // 0 = empty
    uint32_t unused;
};

// Removing a client only empties its slot, so count does not fall and the other clients keep their
// indexes; add_client refills the holes. Code that walks the array has to skip slots whose client
// is 0.
struct callback_list {
    callback_slot* slots;
    uint32_t count;  // slots in use, empty ones below it included
    uint32_t capacity;
};

bool is_clients(const char* name) { return _stricmp(name, "_clients") == 0; }

// Takes over the caller's handle without adding a use. The lowest empty slot is refilled before
// the array grows, so a new client may be called ahead of older ones. A handle added twice holds
// two slots.
int32_t add_client(callback_list* list, oif_handle client) {
    for (uint32_t i = 0; i < list->count; ++i) {
        if (list->slots[i].client == 0) {
            list->slots[i].client = client;
            return OIF_OK;
        }
    }
    if (list->count == list->capacity) {
        // The result stays in a local until it is checked, so on failure list->slots, count and
        // capacity keep their old values.
        auto* slots = static_cast<callback_slot*>(tracked_realloc(
            list->slots, static_cast<int>((list->capacity + growth) * sizeof(callback_slot)), ID_CALLBACK_SLOTS));
        if (!slots) return OIF_NO_MEMORY;
        list->slots = slots;
        list->capacity += growth;
    }
    list->slots[list->count++] = callback_slot{client, 0};
    return OIF_OK;
}

void shut_down_client(callback_list* list, uint32_t i) {
    oif_handle client = list->slots[i].client;
    // The slot is emptied before the client is called: "_shutdown" may lead back into this list,
    // and a nested removal must not find the handle and release it a second time.
    list->slots[i].client = 0;
    oif_do_method(client, "_shutdown", nullptr, 0, nullptr, 0);
    oif_dispose_handle(client);
}

// Reads the slots afresh for every client: a client may add or remove
// clients while it is called.
template <typename Call>
int32_t forward_to_clients(callback_list* list, Call call) {
    // count is read again on each turn, so a client appended during the round is still called in
    // it, while one put into a slot already passed waits for the next round.
    for (uint32_t i = 0; i < list->count; ++i) {
        oif_handle client = list->slots[i].client;
        // Only OIF_STOP_FORWARDING is looked at; other results, failures included, are dropped and
        // the round goes on.
        if (client != 0 && call(client) == OIF_STOP_FORWARDING) return OIF_STOP_FORWARDING;
    }
    return OIF_OK;
}

// The handle arrives as 4 raw bytes and is copied, so the buffer needs no alignment. Zero is
// refused because it marks an empty slot.
bool client_argument(const void* data, int32_t size, oif_handle* client) {
    if (!data || size < 4) return false;
    std::memcpy(client, data, sizeof *client);
    return *client != 0;
}

int32_t slot_check(const callback_list* list, int32_t index) {
    if (index < 0 || static_cast<uint32_t>(index) >= list->count) return OIF_INDEX_OUT_OF_RANGE;
    if (list->slots[index].client == 0) return OIF_EMPTY_SLOT;
    return OIF_OK;
}

int32_t OIF_CALL list_new(const char*, void*, oif_handle* handle_out, uint32_t) {
    if (!handle_out) return OIF_BAD_ARGUMENT;
    // Zeroed memory is already a valid empty list: null slots, count and capacity 0, so the first
    // add_client allocates the array.
    auto* list = static_cast<callback_list*>(tracked_calloc(sizeof(callback_list), ID_CALLBACK_LIST));
    if (!list) return OIF_NO_MEMORY;
    int32_t result = oif_make_handle(callback_list_index, list, handle_out);
    if (result != OIF_OK) tracked_free(list);
    return result;
}

int32_t OIF_CALL list_dispose(oif_handle, void* data) {
    auto* list = static_cast<callback_list*>(data);
    for (uint32_t i = 0; i < list->count; ++i) {
        if (list->slots[i].client != 0) shut_down_client(list, i);
    }
    // The array goes only after the last "_shutdown", since shut_down_client and a client calling
    // back still use it.
    tracked_free(list->slots);
    tracked_free(list);
    return OIF_OK;
}

int32_t OIF_CALL list_get_attribute(oif_handle, void*, const char* name, void*, int32_t) {
    return is_clients(name) ? OIF_WRONG_ATTRIBUTE_FORM : OIF_NO_ATTRIBUTE;
}

int32_t OIF_CALL list_set_attribute(oif_handle, void* data, const char* name, const void* value, int32_t size) {
    if (is_clients(name)) return OIF_WRONG_ATTRIBUTE_FORM;
    // The caller gets OIF_OK even when the clients refuse the attribute or the list is empty.
    return forward_to_clients(static_cast<callback_list*>(data),
                              [&](oif_handle client) { return oif_set_attribute(client, name, value, size); });
}

int32_t OIF_CALL list_get_nth_attribute(oif_handle, void* data, const char* name, int32_t index, void* out,
                                        int32_t size) {
    if (!is_clients(name)) return OIF_NO_ATTRIBUTE;
    auto* list = static_cast<callback_list*>(data);
    int32_t result = slot_check(list, index);
    if (result != OIF_OK) return result;
    if (!out || size < 4) return OIF_BUFFER_TOO_SMALL;
    // The handle is copied without an added use, unlike in the scans; the list still owns it, so
    // the caller must not release it.
    std::memcpy(out, &list->slots[index].client, sizeof(oif_handle));
    return OIF_OK;
}

// Replaces a client without releasing the one it replaces.
int32_t OIF_CALL list_set_nth_attribute(oif_handle, void* data, const char* name, int32_t index, const void* value,
                                        int32_t size) {
    if (!is_clients(name)) return OIF_WRONG_ATTRIBUTE_FORM;
    auto* list = static_cast<callback_list*>(data);
    // slot_check passes only occupied slots, so this can neither append a client nor fill a hole.
    int32_t result = slot_check(list, index);
    if (result != OIF_OK) return result;
    if (!value || size < 4) return OIF_BUFFER_TOO_SMALL;
    std::memcpy(&list->slots[index].client, value, sizeof(oif_handle));
    return OIF_OK;
}

int32_t OIF_CALL list_get_attribute_info(oif_handle, void*, const char* name, oif_attribute_info* out) {
    if (!is_clients(name)) return OIF_NO_ATTRIBUTE;
    std::memset(out, 0, sizeof *out);
    std::strcpy(out->name, "_clients");
    out->type = OIF_TYPE_HANDLE_LIST;
    return OIF_OK;
}

int32_t remove_client(callback_list* list, oif_handle client) {
    // There is no early exit: a handle added twice is shut down and released once per slot. A
    // handle that is not in the list still gives OIF_OK.
    for (uint32_t i = 0; i < list->count; ++i) {
        if (list->slots[i].client == client) shut_down_client(list, i);
    }
    return OIF_OK;
}

int32_t OIF_CALL list_do_method(oif_handle, void* data, const char* method, void* method_data, int32_t size,
                                void* out, int32_t out_size) {
    auto* list = static_cast<callback_list*>(data);
    const bool adding = _stricmp(method, "_AddClient") == 0;
    if (adding || _stricmp(method, "_RemoveClient") == 0) {
        oif_handle client = 0;
        if (!client_argument(method_data, size, &client)) return OIF_BAD_ARGUMENT;
        return adding ? add_client(list, client) : remove_client(list, client);
    }
    // The clients all get the same out buffer, so what a later one writes there can replace an
    // earlier answer.
    return forward_to_clients(list, [&](oif_handle client) {
        return oif_do_method(client, method, method_data, size, out, out_size);
    });
}

// Scans hand out each client with one use added; the caller releases it.
int32_t hand_out(const callback_list* list, uint32_t position, oif_handle* item_out) {
    oif_handle client = list->slots[position].client;
    if (client == 0) return OIF_EMPTY_SLOT;
    *item_out = client;
    return oif_use_handle(client);
}

// The context is simply the next slot to visit, so nothing is allocated and list_end_scan has
// nothing to free. It is set before slot 0 is looked at, so the scan can go on when that slot is
// empty.
int32_t OIF_CALL list_scan_first(oif_handle, void* data, oif_handle* item_out, oif_context* context) {
    if (!item_out || !context) return OIF_BAD_ARGUMENT;
    auto* list = static_cast<callback_list*>(data);
    if (list->count == 0) return OIF_NO_MORE_ITEMS;
    *context = 1;
    return hand_out(list, 0, item_out);
}

int32_t OIF_CALL list_scan_next(oif_handle, void* data, oif_handle* item_out, oif_context* context) {
    if (!item_out || !context) return OIF_BAD_ARGUMENT;
    auto* list = static_cast<callback_list*>(data);
    if (*context < 0 || static_cast<uint64_t>(*context) >= list->count) return OIF_NO_MORE_ITEMS;
    // The position moves on before the slot is read, so OIF_EMPTY_SLOT does not end the scan. With
    // slots A, 0, B the scan gives A, then OIF_EMPTY_SLOT, then B, then OIF_NO_MORE_ITEMS.
    uint32_t position = static_cast<uint32_t>((*context)++);
    return hand_out(list, position, item_out);
}

int32_t OIF_CALL list_end_scan(oif_handle, void*, oif_context*) { return OIF_OK; }

int32_t OIF_CALL list_delete(void* container_data, oif_handle item, void*) {
    if (item == 0 || !container_data) return OIF_BAD_ARGUMENT;
    auto* list = static_cast<callback_list*>(container_data);
    for (uint32_t i = 0; i < list->count; ++i) {
        if (list->slots[i].client != item) continue;
        // Unlike remove_client, this releases the handle without sending "_shutdown".
        list->slots[i].client = 0;
        oif_dispose_handle(item);
    }
    return OIF_OK;
}

}  // namespace

extern "C" int32_t OIF_CALL add_object_to(oif_handle, void* item_list, oif_handle handle, void*, oif_handle* out) {
    if (handle == 0 || !item_list) return OIF_BAD_ARGUMENT;
    int32_t result = add_client(static_cast<callback_list*>(item_list), handle);
    if (result != OIF_OK) return result;
    // No item handle is made for the added client, so the caller gets 0 back.
    if (out) *out = 0;
    return OIF_OK;
}

oif_definition callback_list_definition() {
    oif_definition definition = definition_record("_CALLBACK", "_CONTAINER,_CALLBACK");
    definition.new_object = list_new;
    definition.dispose = list_dispose;
    definition.get_attribute = list_get_attribute;
    definition.get_attribute_info = list_get_attribute_info;
    definition.set_attribute = list_set_attribute;
    definition.do_method = list_do_method;
    definition.scan_first = list_scan_first;
    definition.scan_next = list_scan_next;
    definition.end_scan = list_end_scan;
    definition.addto = add_object_to;
    definition.delete_item = list_delete;
    definition.get_nth_attribute = list_get_nth_attribute;
    definition.set_nth_attribute = list_set_nth_attribute;
    return definition;
}
