// Comparing two instances, as a whole or by one attribute.
#include <windows.h>

#include <cstring>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/objects/definition_table.h"
#include "mailcore/engine/objects/instance_table.h"
#include "mailcore/engine/objects/object_ids.h"
#include "mailcore/engine/objects/object_interface.h"

namespace {

// Values announced below this many bytes stay in the inline buffer: 1008 bytes need 1016 with the
// 8 spare ones, and small_ holds 1017.
constexpr int32_t small_value_limit = 1009;
// Text buffers of oif_compare_str are one byte larger than this, so that a terminator fits behind
// the last compared byte.
constexpr int32_t text_compare_limit = 4080;

// Callers get exactly -1, 0 or 1, while memcmp promises no more than the sign of its result.
int32_t order_of(int difference) { return difference < 0 ? -1 : difference > 0 ? 1 : 0; }

// An attribute value read into a buffer of its announced size plus 8 bytes,
// always terminated so that text reads stop inside it.
class attribute_value {
public:
    explicit attribute_value(uint32_t current_size) {
        // The cap keeps the sum inside int32_t: the largest size is 0x7FFFFF00 + 8. An announced
        // size of 10 gives a buffer of 18.
        size_ = static_cast<int32_t>(current_size < 0x7FFFFF00u ? current_size : 0x7FFFFF00u) + 8;
        if (current_size < small_value_limit) {
            bytes_ = small_;
        } else {
            // A constructor has no result to fail with, so a null pointer is kept here and read
            // reports it as OIF_NO_MEMORY.
            bytes_ = static_cast<char*>(tracked_malloc(size_, ID_COMPARE_BUFFER));
        }
        if (bytes_) std::memset(bytes_, 0, size_);
    }
    ~attribute_value() {
        // The inline buffer is part of the object and must not reach tracked_free.
        if (bytes_ != small_) tracked_free(bytes_);
    }
    // A copied object would point into the other one's small_, or free the same heap block a
    // second time.
    attribute_value(const attribute_value&) = delete;
    attribute_value& operator=(const attribute_value&) = delete;

    int32_t read(oif_handle handle, const char* name) {
        if (!bytes_) return OIF_NO_MEMORY;
        int32_t result = oif_get_attribute(handle, name, bytes_, size_);
        // Set whatever the read returned; a text that filled the whole buffer loses its last byte
        // to the terminator.
        bytes_[size_ - 1] = '\0';
        return result;
    }
    const char* bytes() const { return bytes_; }
    // The bytes a binary value holds: its announced size, never beyond what
    // was read.
    int32_t length(uint32_t current_size) const {
        // Compared as unsigned, so a size above 0x7FFFFFFF is capped and does not turn negative.
        // size_ - 8 is the announced size after the constructor's cap.
        return current_size < static_cast<uint32_t>(size_ - 8) ? static_cast<int32_t>(current_size) : size_ - 8;
    }

private:
    char small_[small_value_limit + 8];
    char* bytes_ = nullptr;
    int32_t size_ = 0;
};

int32_t compare_texts(const char* a, const char* b, DWORD flags, int32_t* result_out) {
    int order = CompareStringA(LOCALE_USER_DEFAULT, flags, a, -1, b, -1);
    // CompareStringA returns 0 for failure and 1, 2 or 3 for less, equal and greater; taking away
    // CSTR_EQUAL (2) gives -1, 0 or 1. On failure the caller's result is left as it was.
    if (order == 0) return OIF_FAILED;
    *result_out = order - CSTR_EQUAL;
    return OIF_OK;
}

// Works through the attribute interface alone, so the two instances may have different definitions
// as long as both have the attribute with the same type.
int32_t compare_by_attribute_values(oif_handle a, oif_handle b, const char* name, int32_t* result_out) {
    oif_attribute_info info_a;
    oif_attribute_info info_b;
    if (oif_get_attribute_info(a, name, &info_a) != OIF_OK || oif_get_attribute_info(b, name, &info_b) != OIF_OK) {
        return OIF_NO_ATTRIBUTE;
    }
    // The types must be identical: OIF_TYPE_TEXT against OIF_TYPE_TEXT_ALT is a mismatch too,
    // although both are compared the same way below.
    if (info_a.type != info_b.type) return OIF_TYPE_MISMATCH;
    switch (info_a.type) {
    case OIF_TYPE_TEXT:
    case OIF_TYPE_TEXT_ALT:
    case OIF_TYPE_BINARY: {
        attribute_value value_a(info_a.current_size);
        attribute_value value_b(info_b.current_size);
        int32_t result = value_a.read(a, name);
        if (result == OIF_OK) result = value_b.read(b, name);
        if (result != OIF_OK) return result;
        if (info_a.type != OIF_TYPE_BINARY) {
            return compare_texts(value_a.bytes(), value_b.bytes(), NORM_IGNORECASE, result_out);
        }
        // Over the shorter value only; a value that is a prefix of the other
        // orders first.
        int32_t length_a = value_a.length(info_a.current_size);
        int32_t length_b = value_b.length(info_b.current_size);
        // Bytes 1 2 3 against 1 2: the first two are equal, so the length difference of 1 decides
        // and the result is 1.
        int order = std::memcmp(value_a.bytes(), value_b.bytes(), length_a < length_b ? length_a : length_b);
        *result_out = order != 0 ? order_of(order) : order_of(length_a - length_b);
        return OIF_OK;
    }
    case OIF_TYPE_UNSIGNED:
    case OIF_TYPE_UNSIGNED_ALT: {
        // The cast decides the order of large values: 0xFFFFFFFF ranks above 1 here, but would be
        // -1 and rank below it as a signed number.
        uint32_t value_a = static_cast<uint32_t>(oif_get_attribute_int(a, name));
        uint32_t value_b = static_cast<uint32_t>(oif_get_attribute_int(b, name));
        *result_out = value_a < value_b ? -1 : value_a > value_b ? 1 : 0;
        return OIF_OK;
    }
    case OIF_TYPE_SIGNED: {
        // Compared directly and not by subtraction, because the difference of, say, 2000000000 and
        // -2000000000 does not fit in 32 bits.
        int32_t value_a = oif_get_attribute_int(a, name);
        int32_t value_b = oif_get_attribute_int(b, name);
        *result_out = value_a < value_b ? -1 : value_a > value_b ? 1 : 0;
        return OIF_OK;
    }
    default:
        return OIF_NOT_IMPLEMENTED;
    }
}

}  // namespace

extern "C" int32_t OIF_CALL oif_compare(oif_handle a, oif_handle b, const char* name, int32_t* result_out) {
    if (!result_out) return OIF_BAD_ARGUMENT;
    *result_out = 0;
    instance_entry* entry_a = instance_lookup(a);
    instance_entry* entry_b = instance_lookup(b);
    if (!entry_a || !entry_b) return OIF_INVALID_HANDLE;
    // Only the base definition at position 0 counts here; definitions stacked over it are neither
    // compared nor asked for a compare method.
    const bool same_definition = entry_a->definitions[0] == entry_b->definitions[0];
    const oif_definition* definition = definition_at(entry_a->definitions[0]);
    auto compare = reinterpret_cast<oif_compare_method>(definition_method(definition, OIF_M_COMPARE));
    if (!name || !*name) {
        if (!same_definition) return OIF_OK;
        if (!compare) return OIF_NOT_IMPLEMENTED;
        // An empty name reaches the method as null, so it has one form of "whole instance" to test
        // for.
        return compare(a, entry_a->data[0], b, entry_b->data[0], nullptr, result_out);
    }
    // The definition's own method goes first, unless its flags say that it does not compare by
    // attribute. Any result but OIF_OK falls through to the generic comparison, after clearing
    // what the method may have written.
    if (same_definition && compare && !(definition->flags & OIF_DEF_NO_COMPARE_ATTRIBUTE)) {
        if (compare(a, entry_a->data[0], b, entry_b->data[0], name, result_out) == OIF_OK) return OIF_OK;
        *result_out = 0;
    }
    return compare_by_attribute_values(a, b, name, result_out);
}

// Unlike oif_compare, this neither calls a compare method nor checks that the attribute types
// agree; both values are read into text buffers and compared under the caller's flags.
extern "C" int32_t OIF_CALL oif_compare_str(oif_handle a, oif_handle b, const char* name, uint32_t flags,
                                            int32_t* result_out) {
    if (!name || !*name || !result_out) return OIF_BAD_ARGUMENT;
    *result_out = 0;
    if (!instance_lookup(a) || !instance_lookup(b)) return OIF_INVALID_HANDLE;
    char text_a[text_compare_limit + 1];
    char text_b[text_compare_limit + 1];
    if (oif_get_attribute(a, name, text_a, sizeof text_a) != OIF_OK ||
        oif_get_attribute(b, name, text_b, sizeof text_b) != OIF_OK) {
        return OIF_NO_ATTRIBUTE;
    }
    // The buffers start uninitialised and CompareStringA looks for a terminator, so the last byte
    // is set to keep it inside them.
    text_a[text_compare_limit] = '\0';
    text_b[text_compare_limit] = '\0';
    DWORD compare_flags = 0;
    // Bit 1 is inverted: flags 0 ignores case, flags 1 respects it, and flags 3 respects case but
    // ignores symbols.
    if (!(flags & 1)) compare_flags |= NORM_IGNORECASE;
    if (flags & 2) compare_flags |= NORM_IGNORESYMBOLS;
    if (flags & 4) compare_flags |= SORT_STRINGSORT;
    return compare_texts(text_a, text_b, compare_flags, result_out);
}
