// The hierarchy operations outside modules call: placing a folder by role,
// walking and finding entries of the view, creating, deleting, moving and
// renaming entries.
#include <windows.h>

#include <cstring>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/store/folders/folder_operations.h"
#include "mailcore/store/hierarchy/folder_hierarchy.h"
#include "mailcore/store/mailbox/mailbox_manager.h"

namespace {

// Answers callers' questions about the hierarchy and carries out their changes to it. The tree is
// the lasting store, tied together by parent ids, while the view is a list of pointers to the same
// entries. Lookups by id for finding, deleting, moving and renaming go through the view, whereas
// parents are looked up in the tree. Each successful create, delete, move or rename ends by
// rebuilding the view, because its order and contents depend on names, parents and folders.
constexpr source_id kSource = 13200;
constexpr alloc_id kNameId = 2311;

// The view stores pointers, so this yields the tree's own entry and a change made through it
// changes the tree.
hierarchy_entry* view_entry(mailbox_record* mailbox, list_node* node) {
    return static_cast<hierarchy_entry*>(dlist_element(&mailbox->hierarchy_view, node));
}

// The element size is set when the list is initialised, so a mailbox whose hierarchy was never
// touched fails this test.
bool view_ready(mailbox_record* mailbox) {
    return mailbox->hierarchy_view.element_size == sizeof(hierarchy_entry*);
}

// The comparison is exact, including case. Hidden folders, unmatched folders and entries below
// collapsed trays are not in the view and so are not found.
hierarchy_entry* in_view(mailbox_record* mailbox, const char* id) {
    if (!id || !*id || !view_ready(mailbox)) return nullptr;
    for (list_node* node = mailbox->hierarchy_view.first; node; node = node->next)
        if (strcmp(view_entry(mailbox, node)->id, id) == 0) return view_entry(mailbox, node);
    return nullptr;
}

// The strings and pointers put in out belong to the entry or its folder and last only as long as
// they do. A location tray's code is 0, the same value hierarchy_find_entry returns for no match,
// but out is filled only for the tray.
int32_t describe(hierarchy_entry* entry, hierarchy_entry_info* out) {
    int32_t code = entry->kind == HIERARCHY_LOCATION_TRAY ? HIERARCHY_CODE_LOCATION
                   : entry->kind == HIERARCHY_FOLDER      ? HIERARCHY_CODE_FOLDER
                   : (entry->flags & HIERARCHY_FOLDER_TRAY) ? HIERARCHY_CODE_FOLDER_TRAY
                                                            : HIERARCHY_CODE_TRAY;
    if (out) {
        out->kind = code;
        out->folder = entry->folder;
        out->object = (code == HIERARCHY_CODE_FOLDER || code == HIERARCHY_CODE_FOLDER_TRAY)
                          ? static_cast<void*>(entry->folder)
                          : static_cast<void*>(entry->name);
        out->id = entry->id;
        out->parent = entry->parent;
    }
    return code;
}

// Searches the tree, not the view, so hidden and unmatched children also keep a tray from being
// deleted.
bool has_children(mailbox_record* mailbox, const hierarchy_entry* tray) {
    for (list_node* node = mailbox->hierarchy.first; node; node = node->next)
        if (strcmp(hierarchy_entry_at(mailbox, node)->parent, tray->id) == 0) return true;
    return false;
}

// The name is a separate allocation and is freed before its node goes. The view still points at
// the entry afterwards, so the caller must rebuild it before anything walks it.
void remove_entry(mailbox_record* mailbox, hierarchy_entry* entry) {
    for (list_node* node = mailbox->hierarchy.first; node; node = node->next)
        if (hierarchy_entry_at(mailbox, node) == entry) {
            tracked_free(entry->name);
            dlist_remove(&mailbox->hierarchy, node);
            return;
        }
}

// True when the entry lies below (or is) the ancestor.
bool lies_below(mailbox_record* mailbox, hierarchy_entry* entry, const hierarchy_entry* ancestor) {
    // Parent ids read from a file could form a loop, such as A under B and B under A; the step
    // limit ends such a walk.
    for (int steps = 0; entry && steps < 1000; ++steps) {
        if (entry == ancestor) return true;
        entry = entry->parent[0] ? find_hierarchy_entry(mailbox, entry->parent) : nullptr;
    }
    return false;
}

}  // namespace

// Returns 1 when an entry already holding the role took the folder, 2 when a new entry was added,
// and 0 on failure.
int32_t SERVICE_CALL hierarchy_place_folder(mailbox_record* mailbox, uint32_t role_bits, folder_record* folder) {
    if (!mailbox || !folder || !role_bits) return 0;
    for (list_node* node = mailbox->hierarchy.first; node; node = node->next) {
        hierarchy_entry* entry = hierarchy_entry_at(mailbox, node);
        // One common bit is enough: flags 0x101 match role 0x100. The first match in tree order
        // wins.
        if (!(entry->flags & role_bits)) continue;
        entry->folder = folder;
        lstrcpynA(entry->id, folder->id, sizeof entry->id);
        // An entry whose parent id names nothing would never be reached by the view, so it is hung
        // under the tree's first entry.
        if (!find_hierarchy_entry(mailbox, entry->parent))
            lstrcpynA(entry->parent, hierarchy_entry_at(mailbox, mailbox->hierarchy.first)->id, sizeof entry->parent);
        if (view_ready(mailbox) && mailbox->hierarchy_view.count > 0) build_hierarchy_view(mailbox);
        return 1;
    }
    hierarchy_entry* entry = add_hierarchy_entry(mailbox, HIERARCHY_FOLDER, nullptr, folder, nullptr, false);
    if (!entry) return 0;
    // The mask keeps callers from setting state flags in the low byte: 0x101 becomes 0x100.
    entry->flags |= role_bits & HIERARCHY_ROLES;
    if (view_ready(mailbox) && mailbox->hierarchy_view.count > 0) build_hierarchy_view(mailbox);
    return 2;
}

// Climbs from the entry to its location tray and returns that location's index. An unknown id
// gives 0, which is also the index of the first location.
int32_t SERVICE_CALL hierarchy_find_tray(mailbox_record* mailbox, const char* entry_id) {
    if (!mailbox) return 0;
    hierarchy_entry* entry = find_hierarchy_entry(mailbox, entry_id);
    for (int steps = 0; entry && steps < 1000; ++steps) {
        if (entry->kind == HIERARCHY_LOCATION_TRAY) return find_location_by_id(mailbox, entry->id);
        entry = entry->parent[0] ? find_hierarchy_entry(mailbox, entry->parent) : nullptr;
    }
    return 0;
}

int32_t SERVICE_CALL hierarchy_get_entry(mailbox_record* mailbox, int32_t location, int32_t position,
                                         hierarchy_entry_info* out) {
    if (!mailbox) return -2;
    if (!mailbox_location(mailbox, location)) return -1;
    // Position -1 asks for the new mail folder and needs no view. The folder code is returned even
    // when there is no such folder; out then holds null pointers.
    if (position == -1) {
        folder_record* new_mail = mailbox->new_mail;
        if (out) {
            out->object = new_mail;
            out->kind = HIERARCHY_CODE_FOLDER;
            out->id = new_mail ? new_mail->id : nullptr;
            out->parent = nullptr;
            out->folder = new_mail;
        }
        return HIERARCHY_CODE_FOLDER;
    }
    if (!view_ready(mailbox) || mailbox->hierarchy_view.count == 0 || position < 0) return 0;
    int trays = -1;
    list_node* node = mailbox->hierarchy_view.first;
    for (; node; node = node->next)
        if (view_entry(mailbox, node)->kind == HIERARCHY_LOCATION_TRAY && ++trays == location) break;
    if (!node) return -1;
    // Positions count from 0 just after the location tray. With the view T0, a, b, T1, position 1
    // under T0 is b, and position 2 meets T1 and gives 0.
    for (node = node->next; node; node = node->next) {
        hierarchy_entry* entry = view_entry(mailbox, node);
        if (entry->kind == HIERARCHY_LOCATION_TRAY) return 0;
        if (position-- == 0) return describe(entry, out);
    }
    return 0;
}

int32_t SERVICE_CALL hierarchy_find_entry(mailbox_record* mailbox, const char* entry_id, hierarchy_entry_info* out) {
    if (!mailbox) return -2;
    hierarchy_entry* entry = in_view(mailbox, entry_id);
    return entry ? describe(entry, out) : 0;
}

int32_t SERVICE_CALL hierarchy_create_entry(mailbox_record* mailbox, int32_t kind, const char* name, int32_t,
                                            const char* parent_id, hierarchy_entry_info* out) {
    if (!mailbox) return 0;
    hierarchy_entry* parent = parent_id && *parent_id ? find_hierarchy_entry(mailbox, parent_id) : nullptr;
    hierarchy_entry* entry = nullptr;
    // An empty parent id means the default parent, but a given id that matches nothing is refused
    // rather than replaced by the default.
    if ((!parent_id || !*parent_id || parent) && name && *name) {
        if (kind == HIERARCHY_TRAY) {
            entry = add_hierarchy_entry(mailbox, HIERARCHY_TRAY, name, nullptr, parent, true);
            if (entry) entry->flags |= HIERARCHY_EXPANDED;
        } else if (kind == HIERARCHY_FOLDER) {
            // The folder must exist first because its entry takes its id. If the hierarchy then
            // refuses the entry, the folder is deleted again.
            if (folder_record* folder = folder_create(mailbox, nullptr, name)) {
                entry = add_hierarchy_entry(mailbox, HIERARCHY_FOLDER, nullptr, folder, parent, true);
                if (!entry) folder_delete(folder);
            }
        }
    }
    if (!entry) {
        write_system_message(kSource, MSG_INFORMATIONAL, "FOLDER: Attempt to create invalid folder type.");
        return 0;
    }
    build_hierarchy_view(mailbox);
    describe(entry, out);
    return 1;
}

int32_t SERVICE_CALL hierarchy_delete_entry(mailbox_record* mailbox, const char* entry_id) {
    if (!mailbox) return 0;
    hierarchy_entry* entry = in_view(mailbox, entry_id);
    if (!entry || entry->kind == HIERARCHY_LOCATION_TRAY || has_children(mailbox, entry)) return 0;
    if (entry->kind == HIERARCHY_FOLDER || (entry->flags & HIERARCHY_FOLDER_TRAY)) {
        // The folder goes before its entry, so a missing, open or undeletable folder leaves the
        // hierarchy as it was.
        if (!entry->folder || (entry->folder->flags & FOLDER_OPEN) || !folder_delete(entry->folder)) return 0;
    }
    remove_entry(mailbox, entry);
    build_hierarchy_view(mailbox);
    return 1;
}

int32_t SERVICE_CALL hierarchy_move_entry(mailbox_record* mailbox, const char* entry_id, const char* parent_id) {
    if (!mailbox) return 0;
    hierarchy_entry* entry = in_view(mailbox, entry_id);
    // The new parent may lie in a collapsed tray, since the tree is searched. Without an id it is
    // location 0's tray.
    hierarchy_entry* parent =
        parent_id && *parent_id ? find_hierarchy_entry(mailbox, parent_id) : location_tray(mailbox, 0);
    if (!entry || !parent || entry->kind == HIERARCHY_LOCATION_TRAY) return 0;
    if (!(parent->kind == HIERARCHY_TRAY || parent->kind == HIERARCHY_LOCATION_TRAY)) return 0;
    // The walk climbs from the new parent: with B inside A, moving A into B goes from B to A and
    // is refused. Such a loop would cut both off from the view.
    if (lies_below(mailbox, parent, entry)) return 0;  // a tray never goes inside itself
    // Only this link changes; anything below the entry follows, because it refers to the entry's
    // unchanged id.
    lstrcpynA(entry->parent, parent->id, sizeof entry->parent);
    build_hierarchy_view(mailbox);
    return 1;
}

int32_t SERVICE_CALL hierarchy_rename_entry(mailbox_record* mailbox, const char* entry_id, const char* new_name) {
    if (!mailbox || !new_name || !*new_name) return 0;
    hierarchy_entry* entry = in_view(mailbox, entry_id);
    if (!entry || entry->kind == HIERARCHY_LOCATION_TRAY) return 0;
    if (entry->kind == HIERARCHY_FOLDER || (entry->flags & HIERARCHY_FOLDER_TRAY)) {
        if (!entry->folder || !folder_rename(entry->folder, new_name)) return 0;
    }
    if (entry->kind == HIERARCHY_TRAY) {
        // The copy is made before the old name is freed, so a failed allocation never leaves the
        // tray with a dangling name.
        char* name = tracked_strdup(new_name, kNameId);
        if (!name) return 0;
        tracked_free(entry->name);
        entry->name = name;
    }
    build_hierarchy_view(mailbox);
    return 1;
}
