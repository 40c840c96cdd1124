// "_global": the container whose items are the registered definitions, in
// index order, without the lightweight ones.
#include <cstring>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/objects/builtins/builtin_types.h"
#include "mailcore/engine/objects/builtins/global_query.h"
#include "mailcore/engine/objects/definition_table.h"
#include "mailcore/engine/objects/object_ids.h"
#include "mailcore/engine/objects/object_interface.h"
#include "mailcore/engine/objects/object_lock.h"

namespace {

constexpr int32_t query_limit = 127;

struct search_state {
    char query[query_limit + 1];
    // Index of the last match; -1 before the first, so that the search starts at 0.
    int32_t position;
};

// The next definition a scan or search stops at, from `from` in steps of
// `step` (+1 or -1) down to `lowest`; -1 when there is none.
int32_t next_named(int32_t from, int step, int32_t lowest, const char* query) {
    // The lock is held for the whole walk but is released on return, so callers use the index
    // without it.
    object_lock_guard guard;
    // Both bounds are tested whatever the step, so a start below the lowest index or past the
    // table gives -1 without a lookup.
    for (int32_t i = from; i >= lowest && i < definition_slots(); i += step) {
        const oif_definition* definition = definition_at(i);
        if (!definition_named(definition)) continue;
        if (query && !global_query_matches(query, definition)) continue;
        return i;
    }
    return -1;
}

int32_t OIF_CALL global_new(const char*, void*, oif_handle* handle_out, uint32_t) {
    if (!handle_out) return OIF_BAD_ARGUMENT;
    // The items come from the shared definition table, so the instance has no data of its own and
    // global_dispose has nothing to free.
    return oif_make_handle(global_container_index, nullptr, handle_out);
}

int32_t OIF_CALL global_dispose(oif_handle, void*) { return OIF_OK; }

int32_t OIF_CALL global_get_attribute(oif_handle, void*, const char*, void*, int32_t) { return OIF_NO_ATTRIBUTE; }

int32_t OIF_CALL global_get_attribute_info(oif_handle, void*, const char*, oif_attribute_info*) {
    return OIF_NO_ATTRIBUTE;
}

int32_t OIF_CALL global_set_attribute(oif_handle, void*, const char*, const void*, int32_t) { return OIF_REFUSED; }

int32_t OIF_CALL global_do_method(oif_handle, void*, const char*, void*, int32_t, void*, int32_t) {
    return OIF_NO_METHOD;
}

// The position lives in its own allocation, reached through the caller's context until global_end
// frees it. The context is set before the item is made, so the scan must be ended even when
// make_global_item fails.
int32_t start_position(int32_t position, oif_handle* item_out, oif_context* context) {
    if (!item_out || !context) return OIF_BAD_ARGUMENT;
    auto* stored = static_cast<int32_t*>(tracked_malloc(sizeof(int32_t), ID_GLOBAL_SCAN));
    if (!stored) return OIF_NO_MEMORY;
    *stored = position;
    *context = reinterpret_cast<oif_context>(stored);
    return make_global_item(static_cast<uint32_t>(position), item_out);
}

int32_t move_position(oif_handle* item_out, oif_context* context, int step) {
    if (!item_out || !context || !*context) return OIF_BAD_ARGUMENT;
    auto* position = reinterpret_cast<int32_t*>(*context);
    // Going back stops at 1, so "_global" itself at index 0 is not reached: from position 1 the
    // walk would start at 0, below the limit, and gives -1.
    int32_t found = next_named(*position + step, step, step > 0 ? 0 : 1, nullptr);
    // The position stays on the last item found, so after reaching one end the scan can still go
    // the other way.
    if (found < 0) return OIF_NO_MORE_ITEMS;
    *position = found;
    return make_global_item(static_cast<uint32_t>(found), item_out);
}

int32_t OIF_CALL global_scan_first(oif_handle, void*, oif_handle* item_out, oif_context* context) {
    // Index 0 is taken without a test because "_global" is registered first.
    return start_position(0, item_out, context);
}

int32_t OIF_CALL global_scan_last(oif_handle, void*, oif_handle* item_out, oif_context* context) {
    int32_t last = next_named(definition_slots() - 1, -1, 1, nullptr);
    // No context has been allocated at this point, so after this error there is no scan to end.
    if (last < 0) return OIF_INVALID_HANDLE;
    return start_position(last, item_out, context);
}

int32_t OIF_CALL global_scan_next(oif_handle, void*, oif_handle* item_out, oif_context* context) {
    return move_position(item_out, context, +1);
}

int32_t OIF_CALL global_scan_prev(oif_handle, void*, oif_handle* item_out, oif_context* context) {
    return move_position(item_out, context, -1);
}

// Serves scans and searches alike, as each context is a single allocation. Clearing it makes a
// later step fail with OIF_BAD_ARGUMENT instead of using freed memory.
int32_t OIF_CALL global_end(oif_handle, void*, oif_context* context) {
    if (context) {
        tracked_free(reinterpret_cast<void*>(*context));
        *context = 0;
    }
    return OIF_OK;
}

int32_t OIF_CALL global_search_next(oif_handle, void*, oif_handle* item_out, oif_context* context) {
    if (!item_out || !context || !*context) return OIF_BAD_ARGUMENT;
    auto* state = reinterpret_cast<search_state*>(*context);
    int32_t found = next_named(state->position + 1, +1, 0, state->query);
    if (found < 0) {
        // Moves the search past the last index, so a repeated call does not walk again from the
        // last match.
        state->position = definition_slots();
        return OIF_NO_MORE_ITEMS;
    }
    state->position = found;
    return make_global_item(static_cast<uint32_t>(found), item_out);
}

int32_t OIF_CALL global_search_first(oif_handle container, void* data, const void* query, int32_t length,
                                     oif_handle* item_out, oif_context* context) {
    if (!context || !query || length < 0) return OIF_BAD_ARGUMENT;
    auto* state = static_cast<search_state*>(tracked_calloc(sizeof(search_state), ID_GLOBAL_SEARCH));
    if (!state) return OIF_NO_MEMORY;
    // The query needs no terminator, since a shorter one is followed by the zeroed rest of the
    // buffer. One of 200 bytes is cut to its first 127.
    std::memcpy(state->query, query, length < query_limit ? length : query_limit);
    state->query[query_limit] = '\0';
    state->position = -1;
    *context = reinterpret_cast<oif_context>(state);
    // The context is already set, so the search has to be ended even when this first step finds
    // nothing.
    return global_search_next(container, data, item_out, context);
}

// The container is read-only for its users: this and the next three functions refuse to add,
// delete or change items.
int32_t OIF_CALL global_refuse_add(oif_handle, void*, void*, const char*, oif_handle*, uint32_t) {
    return OIF_REFUSED;
}
int32_t OIF_CALL global_refuse_delete(void*, oif_handle, void*) { return OIF_REFUSED; }
int32_t OIF_CALL global_refuse_change(void*, oif_handle, void*, oif_handle*) { return OIF_REFUSED; }
int32_t OIF_CALL global_refuse_commit(void*, oif_handle, void*, oif_handle, void*) { return OIF_REFUSED; }

}  // namespace

oif_definition global_container_definition() {
    oif_definition definition = definition_record("_global", "_CONTAINER,GLOBAL");
    definition.new_object = global_new;
    definition.dispose = global_dispose;
    definition.get_attribute = global_get_attribute;
    definition.get_attribute_info = global_get_attribute_info;
    definition.set_attribute = global_set_attribute;
    definition.do_method = global_do_method;
    definition.scan_first = global_scan_first;
    definition.scan_last = global_scan_last;
    definition.scan_next = global_scan_next;
    definition.scan_prev = global_scan_prev;
    definition.end_scan = global_end;
    definition.search_first = global_search_first;
    definition.search_next = global_search_next;
    definition.end_search = global_end;
    definition.add = global_refuse_add;
    definition.delete_item = global_refuse_delete;
    definition.change = global_refuse_change;
    definition.commit_changes = global_refuse_commit;
    // Committing and cancelling share one refusal because both entries take the same signature.
    definition.cancel_changes = global_refuse_commit;
    return definition;
}
