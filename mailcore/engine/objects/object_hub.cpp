// The hub: the interface's entry points in one record, for modules that are
// handed a pointer instead of resolving the exported names.
#include <cstring>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/objects/object_ids.h"
#include "mailcore/engine/objects/object_interface.h"

// Builds a fresh, zero-filled record on every call and fills it with the addresses of the
// interface's functions. The record belongs to the caller, who gives it back through oif_free_hub;
// two callers do not share one. Entries that are not implemented are filled too, with the stubs at
// the end, so a module calling through the record gets an error code instead of jumping to a null
// address.
extern "C" oif_hub* OIF_CALL oif_get_hub() {
    auto* hub = static_cast<oif_hub*>(tracked_calloc(sizeof(oif_hub), ID_HUB));
    if (!hub) return nullptr;
    hub->version = OIF_VERSION;
    hub->size = sizeof(oif_hub);
    // On the left is the record's member, on the right the global function of the same name. The
    // member's type is taken from that function's declaration, so assigning a function with a
    // different signature does not compile.
    hub->oif_new = oif_new;
    hub->oif_dispose_handle = oif_dispose_handle;
    hub->oif_use_handle = oif_use_handle;
    hub->oif_duplicate_object = oif_duplicate_object;
    hub->oif_compare = oif_compare;
    hub->oif_compare_str = oif_compare_str;
    hub->oif_has_type = oif_has_type;
    hub->oif_lock = oif_lock;
    hub->oif_unlock = oif_unlock;
    hub->oif_get_attribute = oif_get_attribute;
    hub->oif_get_attribute_int = oif_get_attribute_int;
    hub->oif_get_attribute_info = oif_get_attribute_info;
    hub->oif_set_attribute = oif_set_attribute;
    hub->oif_set_attribute_int = oif_set_attribute_int;
    hub->oif_set_attribute_str = oif_set_attribute_str;
    hub->oif_get_nth_attribute = oif_get_nth_attribute;
    hub->oif_get_nth_attribute_int = oif_get_nth_attribute_int;
    hub->oif_set_nth_attribute = oif_set_nth_attribute;
    hub->oif_set_nth_attribute_int = oif_set_nth_attribute_int;
    hub->oif_set_nth_attribute_str = oif_set_nth_attribute_str;
    hub->oif_do_method = oif_do_method;
    hub->oif_scan_first = oif_scan_first;
    hub->oif_scan_last = oif_scan_last;
    hub->oif_scan_next = oif_scan_next;
    hub->oif_scan_prev = oif_scan_prev;
    hub->oif_end_scan = oif_end_scan;
    hub->oif_search_first = oif_search_first;
    hub->oif_search_first_str = oif_search_first_str;
    hub->oif_search_next = oif_search_next;
    hub->oif_end_search = oif_end_search;
    hub->oif_add = oif_add;
    hub->oif_addto = oif_addto;
    hub->oif_delete = oif_delete;
    hub->oif_change = oif_change;
    hub->oif_commit_changes = oif_commit_changes;
    hub->oif_cancel_changes = oif_cancel_changes;
    hub->oif_register = oif_register;
    hub->oif_make_handle = oif_make_handle;
    hub->oif_change_data = oif_change_data;
    hub->oif_recreate_object = oif_recreate_object;
    hub->oif_override_object = oif_override_object;
    hub->oif_unoverride_object = oif_unoverride_object;
    hub->oif_report = oif_report;
    hub->oif_create_lightweight_object = oif_create_lightweight_object;
    hub->oif_is_valid = oif_is_valid;
    return hub;
}

// Releases the record alone, with the counterpart of the allocator that made it. Handles obtained
// through the record are not touched and the exported functions keep working; only the pointer to
// the record becomes invalid.
extern "C" void OIF_CALL oif_free_hub(oif_hub* hub) { tracked_free(hub); }

// Never implemented; kept so that every table of entry points is complete.
extern "C" int32_t OIF_CALL oif_recreate_object() { return OIF_NOT_IMPLEMENTED; }
// These stubs take no parameters. Under the C calling convention the caller removes its own
// arguments from the stack, so a module that passes some still returns correctly with -8.
extern "C" int32_t OIF_CALL oif_duplicate_object() { return OIF_NOT_IMPLEMENTED; }
extern "C" int32_t OIF_CALL oif_lock() { return OIF_NOT_IMPLEMENTED; }
extern "C" int32_t OIF_CALL oif_unlock() { return OIF_NOT_IMPLEMENTED; }
