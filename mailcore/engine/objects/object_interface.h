// The core's object interface: definitions registered by name, instances
// reached through checked 32-bit handles, attributes, methods, containers
// with commit or cancel, and stacking of definitions over an instance.
// Every function here is exported by name from the core program (see
// oif_exports.def) and returns 1 for success or a negative oif_result unless
// its comment says otherwise.
#pragma once

#include <cstdint>

#include "mailcore/engine/objects/oif_records.h"

extern "C" {

// Set-up and definitions.
int32_t OIF_CALL oif_startup();  // 1, or 0 when the tables or built-in types cannot be set up
// Success is an index from 0 up, not the usual 1, so callers test for a negative result, as
// oif_create_lightweight_object does.
int32_t OIF_CALL oif_register(const oif_definition* definition);  // definition index or error
// Registers a definition holding the four methods, makes a handle on it for data, and then adds
// one to the stored definition's version, which for this kind counts live instances. The object
// lock is held throughout, so the count and the new handle change together for other threads.
// types may be null, handle_out may not. Any inner error comes back as plain -1.
int32_t OIF_CALL oif_create_lightweight_object(oif_handle* handle_out, void* data,
                                               const char* types,
                                               oif_get_attribute_method get_attribute,
                                               oif_set_attribute_method set_attribute,
                                               oif_do_method_method do_method,
                                               oif_dispose_method dispose);
// Returns null when the record cannot be allocated.
struct oif_hub* OIF_CALL oif_get_hub();
void OIF_CALL oif_free_hub(struct oif_hub* hub);
// Bit 1 of flags lists the definitions and bit 2 the live objects, so 3 lists both and 0 writes
// just the counts and table sizes. A null path, a file that cannot be opened and a failed write
// all give -18.
int32_t OIF_CALL oif_report(const char* path, uint32_t flags);

// Instances.
int32_t OIF_CALL oif_new(const char* definition_name, void* creation_data,
                         oif_handle* handle_out, uint32_t flags);
int32_t OIF_CALL oif_make_handle_ex(int32_t definition_index, void* data, oif_handle* handle_out,
                                    uint32_t entry_flags);
// definition_index is the value oif_register returned.
int32_t OIF_CALL oif_make_handle(int32_t definition_index, void* data, oif_handle* handle_out);
// oif_delete ends here as well: after the delete method succeeds it marks the entry with
// ENTRY_NO_DISPOSE and disposes the handle, provided the method has not already released it.
int32_t OIF_CALL oif_dispose_handle(oif_handle handle);
int32_t OIF_CALL oif_use_handle(oif_handle handle);
int32_t OIF_CALL oif_is_valid(oif_handle handle);
int32_t OIF_CALL oif_change_data(oif_handle handle, void* old_data, void* new_data);
int32_t OIF_CALL oif_override_object(oif_handle handle, int32_t definition_index, void* data);
int32_t OIF_CALL oif_unoverride_object(oif_handle handle, int32_t definition_index, void* data);
int32_t OIF_CALL oif_has_type(oif_handle handle, const char* type_name);
// Kept for the table of entry points; they do nothing and return -8.
int32_t OIF_CALL oif_recreate_object();
int32_t OIF_CALL oif_duplicate_object();
int32_t OIF_CALL oif_lock();
int32_t OIF_CALL oif_unlock();

// Attributes and methods.
int32_t OIF_CALL oif_get_attribute(oif_handle handle, const char* name, void* out, int32_t size);
// A stored 0 and a failure look the same here; a caller that must tell them apart uses
// oif_get_attribute and its result code.
int32_t OIF_CALL oif_get_attribute_int(oif_handle handle, const char* name);  // value, 0 on failure
int32_t OIF_CALL oif_get_nth_attribute(oif_handle handle, const char* name, int32_t index,
                                       void* out, int32_t size);
int32_t OIF_CALL oif_get_nth_attribute_int(oif_handle handle, const char* name, int32_t index);
int32_t OIF_CALL oif_get_attribute_info(oif_handle handle, const char* name,
                                        oif_attribute_info* info_out);
int32_t OIF_CALL oif_set_attribute(oif_handle handle, const char* name, const void* value,
                                   int32_t size);
int32_t OIF_CALL oif_set_attribute_int(oif_handle handle, const char* name, int32_t value);
int32_t OIF_CALL oif_set_attribute_str(oif_handle handle, const char* name, const char* text);
int32_t OIF_CALL oif_set_nth_attribute(oif_handle handle, const char* name, int32_t index,
                                       const void* value, int32_t size);
int32_t OIF_CALL oif_set_nth_attribute_int(oif_handle handle, const char* name, int32_t index,
                                           int32_t value);
int32_t OIF_CALL oif_set_nth_attribute_str(oif_handle handle, const char* name, int32_t index,
                                           const char* text);
int32_t OIF_CALL oif_do_method(oif_handle handle, const char* method, void* data, int32_t size,
                               void* out, int32_t out_size);

// Comparison.
int32_t OIF_CALL oif_compare(oif_handle a, oif_handle b, const char* attribute,
                             int32_t* result_out);
int32_t OIF_CALL oif_compare_str(oif_handle a, oif_handle b, const char* attribute,
                                 uint32_t flags, int32_t* result_out);

// Containers.
int32_t OIF_CALL oif_scan_first(oif_handle container, oif_handle* item_out, oif_context* context);
int32_t OIF_CALL oif_scan_last(oif_handle container, oif_handle* item_out, oif_context* context);
int32_t OIF_CALL oif_scan_next(oif_handle container, oif_handle* item_out, oif_context* context);
int32_t OIF_CALL oif_scan_prev(oif_handle container, oif_handle* item_out, oif_context* context);
// The context may hold a pointer the container allocated, so pass the same context that the first
// call filled and the later calls moved on.
int32_t OIF_CALL oif_end_scan(oif_handle container, oif_context* context);
int32_t OIF_CALL oif_search_first(oif_handle container, const void* key, int32_t key_length,
                                  oif_handle* item_out, oif_context* context);
int32_t OIF_CALL oif_search_first_str(oif_handle container, const char* key,
                                      oif_handle* item_out, oif_context* context);
int32_t OIF_CALL oif_search_next(oif_handle container, oif_handle* item_out, oif_context* context);
int32_t OIF_CALL oif_end_search(oif_handle container, oif_context* context);
int32_t OIF_CALL oif_add(oif_handle container, void* item_data, const char* item_name,
                         oif_handle* item_out, uint32_t flags);
int32_t OIF_CALL oif_addto(oif_handle container, oif_handle item, oif_handle* out);
// Refused with -22 while a change of the item is open. If the delete method fails, its code is
// returned and the handle stays as it was; on success the handle is no longer valid.
int32_t OIF_CALL oif_delete(oif_handle item);
// Clears change_out first, then asks the container or the item's own definitions for a change
// handle. If an unlinked item has no change method, change_out receives the item itself and edits
// apply directly. Success marks the item as changing, so a second call gives -22 until a commit or
// cancel ends the change.
int32_t OIF_CALL oif_change(oif_handle item, oif_handle* change_out);
// Gives -7 if either handle is invalid and -23 if no change is open. The changing mark is cleared
// whatever the method returns: if a commit fails with -16, repeating it gives -23, and a new
// oif_change is needed first.
int32_t OIF_CALL oif_commit_changes(oif_handle item, oif_handle change);
// Unlike commit, this does not require an open change, so the cancel method can be called for an
// item that is not marked as changing. An unlinked item without that method gives 1.
int32_t OIF_CALL oif_cancel_changes(oif_handle item, oif_handle change);

// Utilities for definitions.
int32_t OIF_CALL oif_find_attribute(const oif_attribute_info* attributes, int32_t count,
                                    const char* name);
// A negative count means the list ends at a null pointer. With the names "a", "b", null and a
// count of -1, "B" gives 1 and "c" gives 2, the length of the list. A null list or name gives the
// count, or 0 if the count is negative.
int32_t OIF_CALL oif_find_name(const char* const* names, int32_t count, const char* name);
// The addto method of the callback list, for definitions that keep their
// client lists the same way.
int32_t OIF_CALL add_object_to(oif_handle ignored, void* item_list, oif_handle handle,
                               void* ignored_data, oif_handle* out);

}  // extern "C"

// The table a module may be handed instead of resolving the names.
#pragma pack(push, 1)
struct oif_hub {
    // Filled from OIF_VERSION, the same number that a definition of the current layout carries.
    uint32_t version;  // 0x10005
    uint32_t size;     // of this record
    // The leading :: is needed because inside the record the plain name means the member. Modules
    // reach these entries by offset, so their order is part of the binary interface.
    decltype(&::oif_new) oif_new;
    decltype(&::oif_dispose_handle) oif_dispose_handle;
    decltype(&::oif_use_handle) oif_use_handle;
    // Holds its place although the function does nothing: without it oif_compare would move from
    // offset 24 to 20, and every later entry with it.
    decltype(&::oif_duplicate_object) oif_duplicate_object;
    decltype(&::oif_compare) oif_compare;
    decltype(&::oif_compare_str) oif_compare_str;
    decltype(&::oif_has_type) oif_has_type;
    decltype(&::oif_lock) oif_lock;
    decltype(&::oif_unlock) oif_unlock;
    decltype(&::oif_get_attribute) oif_get_attribute;
    decltype(&::oif_get_attribute_int) oif_get_attribute_int;
    decltype(&::oif_get_attribute_info) oif_get_attribute_info;
    decltype(&::oif_set_attribute) oif_set_attribute;
    decltype(&::oif_set_attribute_int) oif_set_attribute_int;
    decltype(&::oif_set_attribute_str) oif_set_attribute_str;
    decltype(&::oif_get_nth_attribute) oif_get_nth_attribute;
    decltype(&::oif_get_nth_attribute_int) oif_get_nth_attribute_int;
    decltype(&::oif_set_nth_attribute) oif_set_nth_attribute;
    decltype(&::oif_set_nth_attribute_int) oif_set_nth_attribute_int;
    decltype(&::oif_set_nth_attribute_str) oif_set_nth_attribute_str;
    decltype(&::oif_do_method) oif_do_method;
    decltype(&::oif_scan_first) oif_scan_first;
    decltype(&::oif_scan_last) oif_scan_last;
    decltype(&::oif_scan_next) oif_scan_next;
    decltype(&::oif_scan_prev) oif_scan_prev;
    decltype(&::oif_end_scan) oif_end_scan;
    decltype(&::oif_search_first) oif_search_first;
    decltype(&::oif_search_first_str) oif_search_first_str;
    decltype(&::oif_search_next) oif_search_next;
    decltype(&::oif_end_search) oif_end_search;
    decltype(&::oif_add) oif_add;
    decltype(&::oif_addto) oif_addto;
    decltype(&::oif_delete) oif_delete;
    decltype(&::oif_change) oif_change;
    decltype(&::oif_commit_changes) oif_commit_changes;
    decltype(&::oif_cancel_changes) oif_cancel_changes;
    decltype(&::oif_register) oif_register;
    // oif_make_handle_ex has no entry here, so a module that has only the hub cannot pass entry
    // flags.
    decltype(&::oif_make_handle) oif_make_handle;
    decltype(&::oif_change_data) oif_change_data;
    decltype(&::oif_recreate_object) oif_recreate_object;
    decltype(&::oif_override_object) oif_override_object;
    decltype(&::oif_unoverride_object) oif_unoverride_object;
    decltype(&::oif_report) oif_report;
    decltype(&::oif_create_lightweight_object) oif_create_lightweight_object;
    // Last entry. A new one belongs after it, so that existing offsets stay as they are; the
    // record size checked below then grows by 4.
    decltype(&::oif_is_valid) oif_is_valid;
};
#pragma pack(pop)
// Two 4-byte numbers and 45 pointers of 4 bytes: 8 + 180 = 188, with no padding because the record
// is packed.
ASSERT_RECORD_SIZE(oif_hub, 188);
ASSERT_RECORD_OFFSET(oif_hub, oif_new, 8);
// Entry 20 counted from 0, at offset 88. An entry added or removed above it shifts this offset and
// stops the build.
ASSERT_RECORD_OFFSET(oif_hub, oif_do_method, 8 + 4 * 20);
ASSERT_RECORD_OFFSET(oif_hub, oif_register, 8 + 4 * 36);
// Offset 184; its 4 bytes end exactly at the record size of 188.
ASSERT_RECORD_OFFSET(oif_hub, oif_is_valid, 8 + 4 * 44);
