// Attributes by name or by name and index, and named methods.
#include <cstring>

#include "mailcore/engine/objects/dispatch.h"
#include "mailcore/engine/objects/object_interface.h"

namespace {

// Case is ignored, so "_name" and "_NAME" are the same attribute.
bool is_name(const char* name, const char* wanted) { return _stricmp(name, wanted) == 0; }

// Gives the caller's buffer a defined value before any check can fail. Four bytes are zeroed
// whole, which suits an integer or a handle and also reads as empty text. Any other positive size
// is taken as text and gets just a terminating null; a zero or negative size writes nothing.
void clear_output(void* out, int32_t size) {
    if (!out) return;
    if (size == 4) {
        std::memset(out, 0, 4);
    } else if (size > 0) {
        static_cast<char*>(out)[0] = '\0';
    }
}

// The container an item belongs to, as a handle whose release calls no
// dispose method.
int32_t container_of(const instance_entry* entry, void* out, int32_t size) {
    // A definition of 0 marks an instance that belongs to no container. This is tested before the
    // buffer, so such an instance gives OIF_NO_CONTAINER even when out is null.
    if (entry->container_definition == 0) return OIF_NO_CONTAINER;
    if (!out) return OIF_BAD_ARGUMENT;
    if (size < 4) return OIF_BUFFER_TOO_SMALL;
    // Made in a local variable and then copied as bytes, so out need not be aligned and keeps its
    // cleared value when no handle could be made.
    oif_handle container = 0;
    int32_t result = oif_make_handle_ex(entry->container_definition, entry->container_data,
                                        &container, ENTRY_NO_DISPOSE);
    if (result == OIF_OK) std::memcpy(out, &container, sizeof container);
    return result;
}

// "_NAME" and "_TYPE" are the definition's own when its methods do not know
// them.
int32_t answer_definition_text(const instance_entry* entry, const char* name, void* out,
                               int32_t size, int32_t result) {
    // The type's own methods have the first word: the definition's text is used only after they
    // failed, so a type can answer "_NAME" or "_TYPE" in its own way.
    if (result == OIF_OK) return result;
    const oif_definition* definition = definition_at(entry->definitions[0]);
    if (is_name(name, "_NAME")) {
        copy_definition_text(definition->name, sizeof definition->name, static_cast<char*>(out), size);
        return OIF_OK;
    }
    if (is_name(name, "_TYPE")) {
        copy_definition_text(definition->types, sizeof definition->types, static_cast<char*>(out), size);
        return OIF_OK;
    }
    // For any other name the error from the dispatch is passed on unchanged.
    return result;
}

// A named operation on an instance, by the dispatch rule.
template <typename Call>
int32_t call_named(oif_handle handle, const char* name, int slot, Call call) {
    instance_entry* entry = instance_lookup(handle);
    // The handle is judged before the name, so a call with both wrong reports OIF_INVALID_HANDLE.
    if (!entry) return OIF_INVALID_HANDLE;
    if (!name) return OIF_BAD_ARGUMENT;
    // The method reaches the callback as an untyped pointer, which the callback casts to the
    // function type of its slot. Slot and cast must be changed together, since the compiler cannot
    // check that they agree.
    return dispatch(entry, slot, name, call);
}

// A read of an attribute, with the names the interface answers itself.
template <typename Call>
int32_t read_named(oif_handle handle, const char* name, int slot, void* out, int32_t size, Call call) {
    clear_output(out, size);
    instance_entry* entry = instance_lookup(handle);
    if (!entry) return OIF_INVALID_HANDLE;
    if (!name) return OIF_BAD_ARGUMENT;
    // "_CONTAINER" is answered before the dispatch, so a type's methods never see it here; "_NAME"
    // and "_TYPE" are offered to them first.
    if (is_name(name, "_CONTAINER")) return container_of(entry, out, size);
    return answer_definition_text(entry, name, out, size, dispatch(entry, slot, name, call));
}

}  // namespace

extern "C" int32_t OIF_CALL oif_get_attribute(oif_handle handle, const char* name, void* out,
                                              int32_t size) {
    return read_named(handle, name, OIF_M_GET_ATTRIBUTE, out, size, [&](void* method, void* data, const char* visible) {
        return reinterpret_cast<oif_get_attribute_method>(method)(handle, data, visible, out, size);
    });
}

// The index is handed on as given, without a range check; what counts as valid is for the type's
// method to decide.
extern "C" int32_t OIF_CALL oif_get_nth_attribute(oif_handle handle, const char* name, int32_t index,
                                                  void* out, int32_t size) {
    return read_named(handle, name, OIF_M_GET_NTH_ATTRIBUTE, out, size, [&](void* method, void* data, const char* visible) {
        return reinterpret_cast<oif_get_nth_attribute_method>(method)(handle, data, visible, index, out, size);
    });
}

// Returns 0 both for a failed read and for an attribute whose value is 0. A caller that must tell
// them apart needs oif_get_attribute() and its result code.
extern "C" int32_t OIF_CALL oif_get_attribute_int(oif_handle handle, const char* name) {
    int32_t value = 0;
    // The result is tested as well, because a method may have written to value before it failed.
    return oif_get_attribute(handle, name, &value, sizeof value) == OIF_OK ? value : 0;
}

// As in the form without an index, 0 may also mean that the read failed.
extern "C" int32_t OIF_CALL oif_get_nth_attribute_int(oif_handle handle, const char* name, int32_t index) {
    int32_t value = 0;
    return oif_get_nth_attribute(handle, name, index, &value, sizeof value) == OIF_OK ? value : 0;
}

extern "C" int32_t OIF_CALL oif_get_attribute_info(oif_handle handle, const char* name,
                                                   oif_attribute_info* info_out) {
    // Cleared before the checks, so a bad handle or a null name still leaves the caller an empty
    // record.
    if (info_out) std::memset(info_out, 0, sizeof *info_out);
    instance_entry* entry = instance_lookup(handle);
    if (!entry) return OIF_INVALID_HANDLE;
    if (!name || !info_out) return OIF_BAD_ARGUMENT;
    // Describes the attribute without asking whether this instance has a container; it is the read
    // that reports OIF_NO_CONTAINER.
    if (is_name(name, "_CONTAINER")) {
        std::strcpy(info_out->name, "_CONTAINER");
        info_out->type = OIF_TYPE_HANDLE;
        info_out->maximum_size = 4;
        info_out->current_size = 4;
        return OIF_OK;
    }
    int32_t result = dispatch(entry, OIF_M_GET_ATTRIBUTE_INFO, name, [&](void* method, void* data, const char* visible) {
        return reinterpret_cast<oif_get_attribute_info_method>(method)(handle, data, visible, info_out);
    });
    if (result == OIF_OK) return result;
    const oif_definition* definition = definition_at(entry->definitions[0]);
    const bool want_name = is_name(name, "_NAME");
    if (!want_name && !is_name(name, "_TYPE")) return result;
    // The method that failed may have filled in part of the record, so it is cleared again before
    // the definition's answer goes in.
    std::memset(info_out, 0, sizeof *info_out);
    std::strcpy(info_out->name, want_name ? "_NAME" : "_TYPE");
    info_out->type = OIF_TYPE_TEXT;
    // The maximum is the size of the whole field in the definition, while the current size is the
    // text plus its terminating null: a four-letter name gives 5.
    info_out->maximum_size = want_name ? sizeof definition->name : sizeof definition->types;
    info_out->current_size =
        want_name ? definition_text_length(definition->name, sizeof definition->name) + 1
                  : definition_text_length(definition->types, sizeof definition->types) + 1;
    return OIF_OK;
}

// Setting knows no reserved names: "_CONTAINER", "_NAME" and "_TYPE" go through the dispatch like
// any other.
extern "C" int32_t OIF_CALL oif_set_attribute(oif_handle handle, const char* name, const void* value,
                                              int32_t size) {
    return call_named(handle, name, OIF_M_SET_ATTRIBUTE, [&](void* method, void* data, const char* visible) {
        return reinterpret_cast<oif_set_attribute_method>(method)(handle, data, visible, value, size);
    });
}

extern "C" int32_t OIF_CALL oif_set_nth_attribute(oif_handle handle, const char* name, int32_t index,
                                                  const void* value, int32_t size) {
    return call_named(handle, name, OIF_M_SET_NTH_ATTRIBUTE, [&](void* method, void* data, const char* visible) {
        return reinterpret_cast<oif_set_nth_attribute_method>(method)(handle, data, visible, index, value, size);
    });
}

extern "C" int32_t OIF_CALL oif_set_attribute_int(oif_handle handle, const char* name, int32_t value) {
    // The method gets the address of this parameter, which is valid only during the call, so it
    // must copy the four bytes and not keep the pointer.
    return oif_set_attribute(handle, name, &value, sizeof value);
}

extern "C" int32_t OIF_CALL oif_set_nth_attribute_int(oif_handle handle, const char* name, int32_t index,
                                                      int32_t value) {
    return oif_set_nth_attribute(handle, name, index, &value, sizeof value);
}

// The size passed on includes the terminating null, so "abc" is sent as 4 bytes.
extern "C" int32_t OIF_CALL oif_set_attribute_str(oif_handle handle, const char* name, const char* text) {
    if (!text) return OIF_BAD_ARGUMENT;
    return oif_set_attribute(handle, name, text, static_cast<int32_t>(std::strlen(text) + 1));
}

extern "C" int32_t OIF_CALL oif_set_nth_attribute_str(oif_handle handle, const char* name, int32_t index,
                                                      const char* text) {
    // Refused before strlen could read it, and so before the handle is looked up: a null text with
    // a bad handle gives OIF_BAD_ARGUMENT.
    if (!text) return OIF_BAD_ARGUMENT;
    return oif_set_nth_attribute(handle, name, index, text, static_cast<int32_t>(std::strlen(text) + 1));
}

// Unlike the attribute reads, this does not clear out first. After a failure it holds whatever the
// caller or the method left there, so the result must be checked before it is used.
extern "C" int32_t OIF_CALL oif_do_method(oif_handle handle, const char* method_name, void* method_data,
                                          int32_t size, void* out, int32_t out_size) {
    return call_named(handle, method_name, OIF_M_DO_METHOD, [&](void* method, void* data, const char* visible) {
        return reinterpret_cast<oif_do_method_method>(method)(handle, data, visible, method_data, size, out,
                                                              out_size);
    });
}
