// Records and codes of the object interface that loaded modules compile
// against: the definition they register, the attribute information their
// methods fill, and the hub of entry points they may be handed. The layouts
// are fixed on the 32-bit target; a module built elsewhere reads them byte for
// byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/record_layout.h"

// Every entry point and every method of a definition uses the C calling
// convention, so the exported names are the plain names.
#define OIF_CALL __cdecl

// Low 22 bits: instance-table index; high 10 bits: sequence 1 .. 1021.
typedef uint32_t oif_handle;
// A scan or search position owned by the container; wide enough to hold
// either a small integer or a pointer the container allocates.
typedef intptr_t oif_context;

enum oif_result : int32_t {
    OIF_OK = 1,
    OIF_NO_DEFINITION = 0,  // oif_new: no definition of that name
    OIF_FAILED = -1,
    OIF_NO_MEMORY = -2,
    OIF_BAD_ARGUMENT = -3,
    OIF_NAME_EXISTS = -4,
    OIF_BAD_VERSION = -5,
    OIF_TABLE_FULL = -6,
    OIF_INVALID_HANDLE = -7,
    OIF_NOT_IMPLEMENTED = -8,
    OIF_NO_ATTRIBUTE = -9,
    OIF_NO_MORE_ITEMS = -10,
    OIF_REFUSED = -11,
    OIF_NO_METHOD = -12,
    OIF_NOT_FOUND = -13,
    OIF_TYPE_MISMATCH = -14,
    OIF_WRITE_FAILED = -16,
    OIF_READ_FAILED = -17,
    OIF_REPORT_NOT_CREATED = -18,
    OIF_OPEN_FAILED = -19,
    OIF_BUFFER_TOO_SMALL = -20,
    OIF_LIMIT_REACHED = -21,
    OIF_CHANGE_IN_PROGRESS = -22,
    OIF_NO_CHANGE = -23,
    OIF_NO_CONTAINER = -24,
    OIF_END_OF_FILE = -30,
    OIF_FILE_NOT_OPEN = -31,
    OIF_EMPTY_SLOT = -32,
    OIF_INDEX_OUT_OF_RANGE = -34,
    OIF_FILE_ALREADY_OPEN = -37,
    OIF_WRONG_ATTRIBUTE_FORM = -39,
    OIF_STOP_FORWARDING = -40,
};

constexpr uint32_t OIF_VERSION = 0x10005;
constexpr uint32_t OIF_VERSION_WITH_NTH = 0x10004;  // first layout whose nth methods are used
constexpr uint32_t OIF_VERSION_LIMIT = 0x1FFFF;

enum oif_definition_flags : uint8_t {
    OIF_DEF_RAW_NAMES = 0x01,          // names reach the methods with any "type::" prefix
    OIF_DEF_NO_COMPARE_ATTRIBUTE = 0x04,  // compare method not asked for attribute comparisons
    OIF_DEF_LIGHTWEIGHT = 0x10,
};

enum oif_attribute_type : uint32_t {
    OIF_TYPE_TEXT = 1,
    OIF_TYPE_TEXT_ALT = 3,
    OIF_TYPE_UNSIGNED = 4,
    OIF_TYPE_UNSIGNED_ALT = 5,
    OIF_TYPE_HANDLE_LIST = 6,
    OIF_TYPE_HANDLE = 7,
    OIF_TYPE_SIGNED = 8,
    OIF_TYPE_BINARY = 11,
};

#pragma pack(push, 1)
struct oif_attribute_info {
    char name[30];
    uint32_t type;
    uint32_t reserved;
    uint32_t maximum_size;
    uint32_t current_size;
};
#pragma pack(pop)
ASSERT_RECORD_SIZE(oif_attribute_info, 46);
ASSERT_RECORD_OFFSET(oif_attribute_info, type, 30);
ASSERT_RECORD_OFFSET(oif_attribute_info, maximum_size, 38);
ASSERT_RECORD_OFFSET(oif_attribute_info, current_size, 42);

// The methods a definition may implement, in their slot order.
extern "C" {
typedef int32_t(OIF_CALL* oif_new_method)(const char* definition_name, void* creation_data,
                                          oif_handle* handle_out, uint32_t flags);
typedef int32_t(OIF_CALL* oif_dispose_method)(oif_handle handle, void* data);
typedef int32_t(OIF_CALL* oif_compare_method)(oif_handle handle, void* data, oif_handle other,
                                              void* other_data, const char* attribute,
                                              int32_t* result_out);
typedef int32_t(OIF_CALL* oif_get_attribute_method)(oif_handle handle, void* data,
                                                    const char* name, void* out, int32_t size);
typedef int32_t(OIF_CALL* oif_get_attribute_info_method)(oif_handle handle, void* data,
                                                         const char* name,
                                                         oif_attribute_info* out);
typedef int32_t(OIF_CALL* oif_set_attribute_method)(oif_handle handle, void* data,
                                                    const char* name, const void* value,
                                                    int32_t size);
// The two further arguments are, for every built-in type, an output buffer
// and its size.
typedef int32_t(OIF_CALL* oif_do_method_method)(oif_handle handle, void* data,
                                                const char* method, void* method_data,
                                                int32_t size, void* out, int32_t out_size);
typedef int32_t(OIF_CALL* oif_scan_method)(oif_handle container, void* data,
                                           oif_handle* item_out, oif_context* context);
typedef int32_t(OIF_CALL* oif_end_scan_method)(oif_handle container, void* data,
                                               oif_context* context);
typedef int32_t(OIF_CALL* oif_search_first_method)(oif_handle container, void* data,
                                                   const void* key, int32_t key_length,
                                                   oif_handle* item_out, oif_context* context);
typedef int32_t(OIF_CALL* oif_add_method)(oif_handle container, void* data, void* item_data,
                                          const char* item_name, oif_handle* item_out,
                                          uint32_t flags);
typedef int32_t(OIF_CALL* oif_addto_method)(oif_handle container, void* data, oif_handle item,
                                            void* item_data, oif_handle* out);
typedef int32_t(OIF_CALL* oif_delete_method)(void* container_data, oif_handle item,
                                             void* item_data);
typedef int32_t(OIF_CALL* oif_change_method)(void* container_data, oif_handle item,
                                             void* item_data, oif_handle* change_out);
typedef int32_t(OIF_CALL* oif_commit_method)(void* container_data, oif_handle item,
                                             void* item_data, oif_handle change,
                                             void* change_data);
typedef int32_t(OIF_CALL* oif_get_nth_attribute_method)(oif_handle handle, void* data,
                                                        const char* name, int32_t index,
                                                        void* out, int32_t size);
typedef int32_t(OIF_CALL* oif_set_nth_attribute_method)(oif_handle handle, void* data,
                                                        const char* name, int32_t index,
                                                        const void* value, int32_t size);
typedef int32_t(OIF_CALL* oif_unused_method)();
}

enum oif_method_slot : int {
    OIF_M_NEW = 0,
    OIF_M_DISPOSE = 1,
    OIF_M_COMPARE = 3,
    OIF_M_GET_ATTRIBUTE = 6,
    OIF_M_GET_ATTRIBUTE_INFO = 7,
    OIF_M_SET_ATTRIBUTE = 8,
    OIF_M_DO_METHOD = 9,
    OIF_M_SCAN_FIRST = 10,
    OIF_M_SCAN_LAST = 11,
    OIF_M_SCAN_NEXT = 12,
    OIF_M_SCAN_PREV = 13,
    OIF_M_END_SCAN = 14,
    OIF_M_SEARCH_FIRST = 15,
    OIF_M_SEARCH_NEXT = 16,
    OIF_M_END_SEARCH = 17,
    OIF_M_ADD = 18,
    OIF_M_ADDTO = 19,
    OIF_M_DELETE = 20,
    OIF_M_CHANGE = 21,
    OIF_M_COMMIT = 22,
    OIF_M_CANCEL = 23,
    OIF_M_GET_NTH_ATTRIBUTE = 25,
    OIF_M_SET_NTH_ATTRIBUTE = 26,
    OIF_METHOD_COUNT = 27,
};

#pragma pack(push, 1)
struct oif_definition {
    // 0x10005 for this layout. In the stored copy of a lightweight
    // definition: its count of live instances (0 = slot free).
    uint32_t version;
    uint8_t flags;
    uint8_t unused1[3];
    char name[30];
    char types[256];  // comma-separated type names
    uint8_t unused2[24];
    oif_new_method new_object;
    oif_dispose_method dispose;
    oif_unused_method reserved2;
    oif_compare_method compare;
    oif_unused_method reserved4;
    oif_unused_method reserved5;
    oif_get_attribute_method get_attribute;
    oif_get_attribute_info_method get_attribute_info;
    oif_set_attribute_method set_attribute;
    oif_do_method_method do_method;
    oif_scan_method scan_first;
    oif_scan_method scan_last;
    oif_scan_method scan_next;
    oif_scan_method scan_prev;
    oif_end_scan_method end_scan;
    oif_search_first_method search_first;
    oif_scan_method search_next;
    oif_end_scan_method end_search;
    oif_add_method add;
    oif_addto_method addto;
    oif_delete_method delete_item;
    oif_change_method change;
    oif_commit_method commit_changes;
    oif_commit_method cancel_changes;
    oif_unused_method reserved24;
    oif_get_nth_attribute_method get_nth_attribute;
    oif_set_nth_attribute_method set_nth_attribute;
};
#pragma pack(pop)
ASSERT_RECORD_SIZE(oif_definition, 426);
ASSERT_RECORD_OFFSET(oif_definition, flags, 4);
ASSERT_RECORD_OFFSET(oif_definition, name, 8);
ASSERT_RECORD_OFFSET(oif_definition, types, 38);
ASSERT_RECORD_OFFSET(oif_definition, new_object, 318);
ASSERT_RECORD_OFFSET(oif_definition, get_attribute, 318 + 4 * OIF_M_GET_ATTRIBUTE);
ASSERT_RECORD_OFFSET(oif_definition, do_method, 318 + 4 * OIF_M_DO_METHOD);
ASSERT_RECORD_OFFSET(oif_definition, delete_item, 318 + 4 * OIF_M_DELETE);
ASSERT_RECORD_OFFSET(oif_definition, set_nth_attribute, 318 + 4 * OIF_M_SET_NTH_ATTRIBUTE);

// The method in a given slot, as an untyped address (null = not implemented).
inline void* oif_method_at(const oif_definition* definition, int slot) {
    void* method;
    std::memcpy(&method,
                reinterpret_cast<const char*>(definition) + offsetof(oif_definition, new_object) +
                    slot * sizeof(void*),
                sizeof method);
    return method;
}
