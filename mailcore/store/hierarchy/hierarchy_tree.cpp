// The tree of trays and folders and its view.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <string>
#include <vector>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/store/formats/format_table.h"
#include "mailcore/store/hierarchy/folder_hierarchy.h"
#include "mailcore/store/mailbox/mailbox_internal.h"
#include "mailcore/store/mailbox/mailbox_manager.h"

namespace {

// Keeps the tree as a flat list of entries linked by parent id, and derives the view from it.
// Entries enter through append_hierarchy_entry, usually by way of add_hierarchy_entry, which
// chooses the parent and id. Synchronising first gives each location a tray and then ties folders
// to entries; the view is built after that, since it leaves out folder entries without a folder.
// The view only borrows the tree's entries, so it must be cleared or rebuilt whenever an entry is
// removed.
constexpr alloc_id kEntryId = 2310;
constexpr alloc_id kNameId = 2311;
constexpr alloc_id kViewId = 2312;

// The element size doubles as the sign that a list is initialised, so repeated calls change
// nothing. The tree holds copies of entries, the view only pointers to them.
void prepare_lists(mailbox_record* mailbox) {
    if (mailbox->hierarchy.element_size != sizeof(hierarchy_entry))
        dlist_init(&mailbox->hierarchy, sizeof(hierarchy_entry), LIST_COPY_BLOCK, 0);
    if (mailbox->hierarchy_view.element_size != sizeof(hierarchy_entry*))
        dlist_init(&mailbox->hierarchy_view, sizeof(hierarchy_entry*), LIST_KEEP_POINTER, 0);
}

// A tray that is also a folder passes, because its kind is HIERARCHY_TRAY and only a flag tells it
// apart.
bool is_tray(const hierarchy_entry* entry) {
    return entry->kind == HIERARCHY_TRAY || entry->kind == HIERARCHY_LOCATION_TRAY;
}

// The location index of a location tray, -1 when its id names none.
int location_of_tray(mailbox_record* mailbox, const hierarchy_entry* tray) {
    return find_location_by_id(mailbox, tray->id);
}

// The location tray above an entry (the entry itself for one), or null.
hierarchy_entry* top_tray(mailbox_record* mailbox, hierarchy_entry* entry) {
    // The limit ends the climb when parent ids form a loop; the result is then null, as for an
    // entry with no location tray above it.
    for (int steps = 0; entry && steps < 1000; ++steps) {
        if (entry->kind == HIERARCHY_LOCATION_TRAY) return entry;
        entry = entry->parent[0] ? find_hierarchy_entry(mailbox, entry->parent) : nullptr;
    }
    return nullptr;
}

// Returns 0 when there is nobody to ask, which both callers take as consent to go on as usual.
int ask_control_module(mailbox_record* mailbox, hierarchy_entry* parent, int code) {
    hierarchy_entry* top = top_tray(mailbox, parent);
    int index = top ? location_of_tray(mailbox, top) : -1;
    // Location 0 is never asked; only added locations with a control module are.
    location_record* location = index >= 1 ? mailbox_location(mailbox, index) : nullptr;
    if (!location || !location->control_module) return 0;
    // The module number indexes the slot table, so it is checked against the table's size first.
    format_module* module =
        location->control_module < FORMAT_SLOT_COUNT ? format_module_table()->slots[location->control_module] : nullptr;
    if (!module || !module->control) return 0;
    // The request record: which tray of which location.
    uint8_t request[36] = {};
    // At most 33 of the id's 34 bytes are copied into the zeroed record, so the id there always
    // ends in a null byte.
    memcpy(request, parent->id, sizeof parent->id - 1);
    return module->control(code, location->instances[location->control_module], index, request);
}

}  // namespace

hierarchy_entry* hierarchy_entry_at(mailbox_record* mailbox, list_node* node) {
    return static_cast<hierarchy_entry*>(dlist_element(&mailbox->hierarchy, node));
}

// A matched folder's current name wins over the stored one. An unmatched folder tray falls back on
// its stored copy, and an unmatched folder entry, which has none, gives an empty string.
const char* hierarchy_entry_name(const hierarchy_entry* entry) {
    if (entry->kind == HIERARCHY_FOLDER || (entry->flags & HIERARCHY_FOLDER_TRAY))
        if (entry->folder) return entry->folder->name;
    return entry->name ? entry->name : "";
}

// Case matters here, and the first entry in tree order wins if an id occurs twice. A null or empty
// id finds nothing.
hierarchy_entry* find_hierarchy_entry(mailbox_record* mailbox, const char* id) {
    if (!id || !*id) return nullptr;
    prepare_lists(mailbox);
    for (list_node* node = mailbox->hierarchy.first; node; node = node->next) {
        hierarchy_entry* entry = hierarchy_entry_at(mailbox, node);
        if (strcmp(entry->id, id) == 0) return entry;
    }
    return nullptr;
}

// Unlike find_hierarchy_entry, this ignores case when comparing ids, and it considers location
// trays only.
hierarchy_entry* location_tray(mailbox_record* mailbox, int index) {
    location_record* location = mailbox_location(mailbox, index);
    if (!location) return nullptr;
    prepare_lists(mailbox);
    for (list_node* node = mailbox->hierarchy.first; node; node = node->next) {
        hierarchy_entry* entry = hierarchy_entry_at(mailbox, node);
        if (entry->kind == HIERARCHY_LOCATION_TRAY && lstrcmpiA(entry->id, location->id) == 0) return entry;
    }
    return nullptr;
}

hierarchy_entry* first_location_tray(mailbox_record* mailbox) {
    prepare_lists(mailbox);
    for (list_node* node = mailbox->hierarchy.first; node; node = node->next) {
        hierarchy_entry* entry = hierarchy_entry_at(mailbox, node);
        if (entry->kind == HIERARCHY_LOCATION_TRAY) return entry;
    }
    return nullptr;
}

// The name pointer inside the given entry is ignored; only the name argument is copied, and the
// tree then owns that copy until the entry is removed or the tree is freed.
hierarchy_entry* append_hierarchy_entry(mailbox_record* mailbox, const hierarchy_entry& entry, const char* name) {
    prepare_lists(mailbox);
    hierarchy_entry copy = entry;
    copy.name = nullptr;
    if (name) {
        copy.name = tracked_strdup(name, kNameId);
        if (!copy.name) return nullptr;
    }
    // The caller gets the stored entry, not the local copy. If appending fails, the copied name
    // has no owner and is freed here.
    list_node* node = dlist_append(&mailbox->hierarchy, &copy, kEntryId);
    if (!node) {
        tracked_free(copy.name);
        return nullptr;
    }
    return hierarchy_entry_at(mailbox, node);
}

// Neither kind can be added before some location tray exists. Folder entries take the folder's id
// and need no name argument, while trays need a name and get an id of their own.
hierarchy_entry* add_hierarchy_entry(mailbox_record* mailbox, int16_t kind, const char* name, folder_record* folder,
                                     hierarchy_entry* parent, bool ask) {
    if (parent && !is_tray(parent)) return nullptr;
    if (!parent) parent = first_location_tray(mailbox);
    if (!parent) return nullptr;
    hierarchy_entry entry{};
    entry.kind = kind;
    lstrcpynA(entry.parent, parent->id, sizeof entry.parent);
    if (kind == HIERARCHY_FOLDER) {
        if (!folder) return nullptr;
        // Only the answer 1 asks for the extra tray. That tray is added without asking again, and
        // if it cannot be made the folder goes straight under the parent.
        if (ask && ask_control_module(mailbox, parent, FMCTL_TRAY_BEFORE_PLACING) == 1) {
            // The location wants every folder in a tray of its own.
            hierarchy_entry* tray = add_hierarchy_entry(mailbox, HIERARCHY_TRAY, folder->name, nullptr, parent, false);
            if (tray) lstrcpynA(entry.parent, tray->id, sizeof entry.parent);
        }
        lstrcpynA(entry.id, folder->id, sizeof entry.id);
        entry.folder = folder;
        // The transient flag keeps the entry out of HIERARCH.ZF.
        if (folder->flags & FOLDER_SHARED_UNSAVED) entry.flags |= HIERARCHY_TRANSIENT;
        // A linked folder is stored as a tray so that it can hold other entries. Its name is
        // copied as well, for use while the folder is unmatched.
        if (folder->flags & FOLDER_LINKED) {
            entry.kind = HIERARCHY_TRAY;
            entry.flags |= HIERARCHY_FOLDER_TRAY;
            return append_hierarchy_entry(mailbox, entry, folder->name);
        }
        return append_hierarchy_entry(mailbox, entry, nullptr);
    }
    if (!name || !*name) return nullptr;
    // Here any answer but 0 refuses the tray, unlike the question for folders above.
    if (ask && ask_control_module(mailbox, parent, FMCTL_REFUSE_SHARED_TRAY) != 0) return nullptr;
    make_location_id(entry.id, sizeof entry.id, name);
    return append_hierarchy_entry(mailbox, entry, name);
}

// Trays come first because a folder without an entry is put under its location's tray. Existing
// entries keep their place, so a user's arrangement survives.
void synchronise_hierarchy(mailbox_record* mailbox) {
    prepare_lists(mailbox);
    for (int index = 0; index < MAILBOX_LOCATIONS; ++index) {
        location_record* location = mailbox->locations[index];
        if (!location || location_tray(mailbox, index)) {
            if (location) location->flags |= LOCATION_IN_HIERARCHY;
            continue;
        }
        hierarchy_entry tray{};
        tray.kind = HIERARCHY_LOCATION_TRAY;
        tray.flags = HIERARCHY_EXPANDED;
        // The tray of a location whose id is not kept is left out of the saved file.
        if (location->flags & LOCATION_ID_NOT_KEPT) tray.flags |= HIERARCHY_TRANSIENT;
        lstrcpynA(tray.id, location->id, sizeof tray.id);
        append_hierarchy_entry(mailbox, tray, location->name[0] ? location->name : "My Mailbox");
        location->flags |= LOCATION_IN_HIERARCHY;
    }
    // Every folder gets the entry carrying its id, or a new one under its
    // location's tray; one index of the entries keeps this linear.
    std::unordered_map<std::string, hierarchy_entry*> by_id;
    // Keys are in upper case so that ids match regardless of case, and the first of several equal
    // ids is kept. Clearing the folder pointers here leaves entries whose folder has gone
    // unmatched.
    for (list_node* node = mailbox->hierarchy.first; node; node = node->next) {
        hierarchy_entry* entry = hierarchy_entry_at(mailbox, node);
        if (entry->kind == HIERARCHY_FOLDER || (entry->flags & HIERARCHY_FOLDER_TRAY)) {
            std::string key = entry->id;
            CharUpperBuffA(key.data(), static_cast<DWORD>(key.size()));
            by_id.emplace(key, entry);
            entry->folder = nullptr;
        }
    }
    for (list_node* node = mailbox->folders.first; node; node = node->next) {
        auto* folder = static_cast<folder_record*>(dlist_element(&mailbox->folders, node));
        char id[sizeof folder->id + 1];
        memcpy(id, folder->id, sizeof folder->id);
        id[sizeof folder->id] = '\0';
        std::string key = id;
        CharUpperBuffA(key.data(), static_cast<DWORD>(key.size()));
        auto found = by_id.find(key);
        // A folder with an empty id never matches an entry; it gets a new one.
        if (found != by_id.end() && !key.empty()) {
            found->second->folder = folder;
            continue;
        }
        // A location without a tray gives null here, and the entry then goes under the first
        // location tray.
        hierarchy_entry* parent = location_tray(mailbox, folder->location);
        add_hierarchy_entry(mailbox, HIERARCHY_FOLDER, nullptr, folder, parent, false);
    }
}

void build_hierarchy_view(mailbox_record* mailbox) {
    prepare_lists(mailbox);
    dlist_clear(&mailbox->hierarchy_view);
    // Children by parent id, each run sorted by name ignoring case.
    std::unordered_map<std::string, std::vector<hierarchy_entry*>> children;
    for (list_node* node = mailbox->hierarchy.first; node; node = node->next) {
        hierarchy_entry* entry = hierarchy_entry_at(mailbox, node);
        if (entry->kind == HIERARCHY_LOCATION_TRAY) continue;
        // An entry whose parent id names no tray lands in a run that is never visited, so it stays
        // in the tree but not in the view.
        children[entry->parent].push_back(entry);
    }
    // The stable sort keeps entries with equal names in tree order, so their positions do not
    // change between rebuilds.
    for (auto& run : children)
        std::stable_sort(run.second.begin(), run.second.end(), [](hierarchy_entry* a, hierarchy_entry* b) {
            return lstrcmpiA(hierarchy_entry_name(a), hierarchy_entry_name(b)) < 0;
        });
    // Unread marks: a tray holds unread mail when any folder below it does.
    auto visit = [&](auto& self, hierarchy_entry* entry, int depth, bool in_view) -> bool {
        entry->depth = static_cast<int16_t>(depth);
        bool unread = entry->folder && entry->folder->unread > 0;
        auto found = children.find(entry->id);
        bool open = in_view && ((entry->flags & HIERARCHY_EXPANDED) || entry->kind == HIERARCHY_LOCATION_TRAY);
        // The depth limit bounds the recursion: a tray at depth 64 may be listed, but its children
        // are not visited.
        if (found != children.end() && is_tray(entry) && depth < 64)
            for (hierarchy_entry* child : found->second) {
                // A folder entry is shown only with its folder present and
                // not hidden.
                bool shown = open && !(child->kind == HIERARCHY_FOLDER &&
                                       (!child->folder || (child->flags & HIERARCHY_HIDDEN)));
                // A child is appended before its own children, giving an order such as My Mailbox,
                // Archive, Old when Old lies in Archive.
                if (shown) dlist_append(&mailbox->hierarchy_view, child, kViewId);
                if (self(self, child, depth + 1, shown)) unread = true;
            }
        if (is_tray(entry)) {
            // The mark is cleared as well as set, so a tray whose mail has been read loses it at
            // the next rebuild.
            if (unread)
                entry->flags |= HIERARCHY_UNREAD;
            else
                entry->flags &= ~HIERARCHY_UNREAD;
        }
        return unread;
    };
    for (int index = 0; index < MAILBOX_LOCATIONS; ++index) {
        hierarchy_entry* tray = location_tray(mailbox, index);
        if (!tray) continue;
        // Location trays are always open, whatever flags were loaded for them.
        tray->flags |= HIERARCHY_EXPANDED;
        dlist_append(&mailbox->hierarchy_view, tray, kViewId);
        visit(visit, tray, 0, true);
    }
}

// The entry stays with its id and place, so synchronise_hierarchy can match it again if a folder
// with that id returns.
void hierarchy_forget_folder(mailbox_record* mailbox, const folder_record* folder) {
    if (!mailbox || mailbox->hierarchy.element_size != sizeof(hierarchy_entry)) return;
    bool shown = false;
    for (list_node* node = mailbox->hierarchy.first; node; node = node->next) {
        hierarchy_entry* entry = hierarchy_entry_at(mailbox, node);
        if (entry->folder == folder) {
            entry->folder = nullptr;
            shown = true;
        }
    }
    // The rebuild drops the unmatched folder entries from the view and is skipped when no entry
    // pointed at the folder.
    if (shown && mailbox->hierarchy_view.count > 0) build_hierarchy_view(mailbox);
}

// The view goes first because it points into the tree, and the names are freed one by one before
// the list that holds them is cleared. Both lists stay initialised, so the tree can be filled
// again at once, as load_hierarchy does.
void free_hierarchy(mailbox_record* mailbox) {
    prepare_lists(mailbox);
    dlist_clear(&mailbox->hierarchy_view);
    for (list_node* node = mailbox->hierarchy.first; node; node = node->next) {
        hierarchy_entry* entry = hierarchy_entry_at(mailbox, node);
        tracked_free(entry->name);
        entry->name = nullptr;
    }
    dlist_clear(&mailbox->hierarchy);
}
