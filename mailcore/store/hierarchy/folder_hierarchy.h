// The folder hierarchy of a mailbox: one tree of trays and folders over all
// formats and locations, kept in HIERARCH.ZF in the mailbox directory, and
// its view, the flattened list of the entries below expanded trays that
// outside modules walk by position. Each location has a top tray; location
// 0's is "My Mailbox". Callers hold the mailbox's lock.
#pragma once

#include <cstdint>

#include "common/record_layout.h"
#include "mailcore/store/mailbox/mailbox_record.h"
#include "sdk/tolvane_module.h"

enum hierarchy_kind : int16_t {
    HIERARCHY_FOLDER = 0,
    HIERARCHY_TRAY = 1,
    HIERARCHY_LOCATION_TRAY = 2,
};

enum hierarchy_flag : uint32_t {
    HIERARCHY_EXPANDED = 0x01,
    HIERARCHY_UNREAD = 0x02,
    HIERARCHY_TRANSIENT = 0x04,  // never written to HIERARCH.ZF
    HIERARCHY_REMOVE = 0x08,
    HIERARCHY_FOLDER_TRAY = 0x10,  // a tray that is also a folder
    HIERARCHY_HIDDEN = 0x40,
    HIERARCHY_ROLES = 0xFFFFFF00u,  // 0x100: "Deleted Messages"
};

// Kind codes handed to callers.
enum hierarchy_kind_code : int32_t {
    HIERARCHY_CODE_LOCATION = 0,
    HIERARCHY_CODE_FOLDER = 1,
    HIERARCHY_CODE_TRAY = 2,
    HIERARCHY_CODE_FOLDER_TRAY = 3,
};

#pragma pack(push, 1)
struct hierarchy_entry {
    int16_t kind;
    int16_t depth;  // in the view
    uint32_t flags;
    int32_t value;  // given by a tray's creator
    char id[34];
    char parent[34];
    folder_record* folder;  // null while unmatched
    char* name;             // trays and location trays
};

struct hierarchy_entry_info {
    void* object;  // the folder, or the tray's name
    int32_t kind;
    const char* id;
    const char* parent;
    folder_record* folder;
};
#pragma pack(pop)
ASSERT_RECORD_SIZE(hierarchy_entry, 88);
ASSERT_RECORD_OFFSET(hierarchy_entry, id, 12);
ASSERT_RECORD_OFFSET(hierarchy_entry, parent, 46);
ASSERT_RECORD_OFFSET(hierarchy_entry, folder, 80);
ASSERT_RECORD_OFFSET(hierarchy_entry, name, 84);
ASSERT_RECORD_SIZE(hierarchy_entry_info, 20);

constexpr const char* kHierarchyFile = "HIERARCH.ZF";
// Where a HIERARCH.ZF with unreadable lines is kept before it is rewritten.
constexpr const char* kDamagedHierarchyFile = "HIERARCH.BAD";

void SERVICE_CALL load_hierarchy(mailbox_record* mailbox);
// Writes HIERARCH.ZF and frees the tree and its view.
void SERVICE_CALL save_hierarchy(mailbox_record* mailbox);
// Writes HIERARCH.ZF and keeps the tree (a mailbox going idle). 1/0.
int write_hierarchy_file(mailbox_record* mailbox);

int32_t SERVICE_CALL hierarchy_place_folder(mailbox_record* mailbox, uint32_t role_bits, folder_record* folder);
int32_t SERVICE_CALL hierarchy_find_tray(mailbox_record* mailbox, const char* entry_id);
int32_t SERVICE_CALL hierarchy_get_entry(mailbox_record* mailbox, int32_t location, int32_t position,
                                         hierarchy_entry_info* out);
int32_t SERVICE_CALL hierarchy_find_entry(mailbox_record* mailbox, const char* entry_id, hierarchy_entry_info* out);
int32_t SERVICE_CALL hierarchy_create_entry(mailbox_record* mailbox, int32_t kind, const char* name, int32_t ignored,
                                            const char* parent_id, hierarchy_entry_info* out);
int32_t SERVICE_CALL hierarchy_delete_entry(mailbox_record* mailbox, const char* entry_id);
int32_t SERVICE_CALL hierarchy_move_entry(mailbox_record* mailbox, const char* entry_id, const char* parent_id);
int32_t SERVICE_CALL hierarchy_rename_entry(mailbox_record* mailbox, const char* entry_id, const char* new_name);

// A folder leaves the mailbox: entries that pointed at it become unmatched.
void hierarchy_forget_folder(mailbox_record* mailbox, const folder_record* folder);

// What the hierarchy's files share (hierarchy_tree.cpp).
hierarchy_entry* hierarchy_entry_at(mailbox_record* mailbox, list_node* node);
hierarchy_entry* find_hierarchy_entry(mailbox_record* mailbox, const char* id);  // exact id
hierarchy_entry* location_tray(mailbox_record* mailbox, int index);
hierarchy_entry* first_location_tray(mailbox_record* mailbox);
// Appends a copy of the entry (name copied) to the tree; the stored entry.
hierarchy_entry* append_hierarchy_entry(mailbox_record* mailbox, const hierarchy_entry& entry, const char* name);
// Adds a tray or a folder entry under the parent (null: the first location
// tray), asking an added location's control module when ask is set. The new
// entry, or null when refused.
hierarchy_entry* add_hierarchy_entry(mailbox_record* mailbox, int16_t kind, const char* name, folder_record* folder,
                                     hierarchy_entry* parent, bool ask);
// Location trays for every location, the locations' folders entered.
void synchronise_hierarchy(mailbox_record* mailbox);
// The view rebuilt from the tree: location trays in index order, below each
// the entries of its expanded trays sorted by name; unread marks set.
void build_hierarchy_view(mailbox_record* mailbox);
void free_hierarchy(mailbox_record* mailbox);
const char* hierarchy_entry_name(const hierarchy_entry* entry);
