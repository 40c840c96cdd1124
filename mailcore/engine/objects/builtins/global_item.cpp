// "_global_item": one registered definition, as "_global" hands it out. Its
// instance data is the definition's index (attribute OFS); its method NEW
// creates an instance of that definition.
#include <cstring>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/objects/builtins/builtin_types.h"
#include "mailcore/engine/objects/definition_table.h"
#include "mailcore/engine/objects/object_ids.h"
#include "mailcore/engine/objects/object_interface.h"

namespace {

bool is_name(const char* name, const char* wanted) { return _stricmp(name, wanted) == 0; }

// The index is not checked here; a bad one shows up when item_definition looks it up. On success
// the handle owns the allocation, and item_dispose frees it.
int32_t new_item(uint32_t definition_index, oif_handle* item_out) {
    if (!item_out) return OIF_BAD_ARGUMENT;
    auto* index = static_cast<uint32_t*>(tracked_malloc(sizeof(uint32_t), ID_GLOBAL_ITEM));
    if (!index) return OIF_NO_MEMORY;
    *index = definition_index;
    int32_t result = oif_make_handle(global_item_index, index, item_out);
    if (result != OIF_OK) tracked_free(index);
    return result;
}

// Looked up on each call rather than kept, so a new OFS takes effect at once. Callers must test
// for null before they use the result.
const oif_definition* item_definition(void* data) {
    return definition_at(static_cast<int32_t>(*static_cast<uint32_t*>(data)));
}

// An item created by name stands for index 0, "_global", until OFS is set.
int32_t OIF_CALL item_new(const char*, void*, oif_handle* handle_out, uint32_t) { return new_item(0, handle_out); }

int32_t OIF_CALL item_dispose(oif_handle, void* data) {
    tracked_free(data);
    return OIF_OK;
}

int32_t OIF_CALL item_get_attribute(oif_handle, void* data, const char* name, void* out, int32_t size) {
    const oif_definition* definition = item_definition(data);
    // OFS is answered before the definition is tested, so it can be read even when the index lies
    // beyond the table.
    if (is_name(name, "OFS")) {
        if (!out) return OIF_BAD_ARGUMENT;
        if (size < 4) return OIF_BUFFER_TOO_SMALL;
        std::memcpy(out, data, sizeof(uint32_t));
        return OIF_OK;
    }
    const bool want_name = is_name(name, "NAME");
    if (!want_name && !is_name(name, "TYPE")) return OIF_NO_ATTRIBUTE;
    if (!definition) return OIF_BAD_ARGUMENT;  // OFS set beyond the table
    if (want_name) {
        // The field width is passed along so that the copy need not rely on a terminator inside
        // the record.
        copy_definition_text(definition->name, sizeof definition->name, static_cast<char*>(out), size);
    } else {
        copy_definition_text(definition->types, sizeof definition->types, static_cast<char*>(out), size);
    }
    return OIF_OK;
}

int32_t OIF_CALL item_get_attribute_info(oif_handle, void* data, const char* name, oif_attribute_info* out) {
    const oif_definition* definition = item_definition(data);
    // Cleared before the name is looked at, so out is changed even when the answer is
    // OIF_NO_ATTRIBUTE.
    std::memset(out, 0, sizeof *out);
    if (is_name(name, "OFS")) {
        std::strcpy(out->name, "OFS");
        out->type = OIF_TYPE_UNSIGNED;
        out->current_size = 4;
        return OIF_OK;
    }
    const bool want_name = is_name(name, "NAME");
    if (!want_name && !is_name(name, "TYPE")) return OIF_NO_ATTRIBUTE;
    if (!definition) return OIF_BAD_ARGUMENT;
    std::strcpy(out->name, want_name ? "NAME" : "TYPE");
    out->type = OIF_TYPE_TEXT;
    out->maximum_size = want_name ? 30 : 128;
    out->current_size = want_name ? definition_text_length(definition->name, sizeof definition->name)
                                  : definition_text_length(definition->types, sizeof definition->types);
    return OIF_OK;
}

int32_t OIF_CALL item_set_attribute(oif_handle, void* data, const char* name, const void* value, int32_t size) {
    if (!is_name(name, "OFS")) return OIF_REFUSED;
    if (!value || size < 4) return OIF_BAD_ARGUMENT;
    // Points the item at another definition. The index is stored unchecked; NAME, TYPE and NEW
    // report an error later if it has no definition.
    std::memcpy(data, value, sizeof(uint32_t));
    return OIF_OK;
}

int32_t OIF_CALL item_do_method(oif_handle, void* data, const char* method, void* creation_data, int32_t,
                                void* out, int32_t out_size) {
    // Tested before the method name, so an unknown method without a 4-byte buffer gets
    // OIF_BAD_ARGUMENT, not OIF_NO_METHOD.
    if (!out || out_size < 4) return OIF_BAD_ARGUMENT;
    if (!is_name(method, "NEW")) return OIF_NO_METHOD;
    const oif_definition* definition = item_definition(data);
    if (!definition) return OIF_FAILED;
    // One byte more than the field, so that a name filling it completely still has room for a
    // terminator.
    char name[sizeof definition->name + 1];
    copy_definition_text(definition->name, sizeof definition->name, name, sizeof name);
    static char no_creation_data[] = "";
    oif_handle created = 0;
    // The instance is made by the definition's name, not its index. Null creation_data is replaced
    // by an empty string, so oif_new gets a pointer either way. Whatever the failure, the caller
    // sees OIF_FAILED and out is left untouched.
    if (oif_new(name, creation_data ? creation_data : no_creation_data, &created, 0) != OIF_OK) return OIF_FAILED;
    std::memcpy(out, &created, sizeof created);
    return OIF_OK;
}

}  // namespace

// Makes new_item, which is private to its unnamed namespace, available to the scans and searches
// of "_global".
int32_t make_global_item(uint32_t definition_index, oif_handle* item_out) {
    return new_item(definition_index, item_out);
}

oif_definition global_item_definition() {
    oif_definition definition = definition_record("_global_item", "GLOBAL_ITEM");
    definition.new_object = item_new;
    definition.dispose = item_dispose;
    definition.get_attribute = item_get_attribute;
    definition.get_attribute_info = item_get_attribute_info;
    definition.set_attribute = item_set_attribute;
    definition.do_method = item_do_method;
    return definition;
}
