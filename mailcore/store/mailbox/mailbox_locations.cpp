// Folder locations of a mailbox: location 0 is the mailbox directory, 1 to
// 9 are directories added by callers (shared folders). Each has an id kept
// in the mailbox's STATE.ZFJ and an instance of every format module.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <mutex>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/random/core_random.h"
#include "mailcore/store/formats/format_table.h"
#include "mailcore/store/hierarchy/folder_hierarchy.h"
#include "mailcore/store/mailbox/mailbox_internal.h"
#include "mailcore/store/mailbox/mailbox_manager.h"
#include "mailcore/store/mailbox/state_profile.h"

namespace {

constexpr alloc_id kLocationId = 12704;
constexpr alloc_id kAddedFolderId = 2300;

// Guards the two values below, which are shared by all mailboxes.
std::mutex g_id_lock;
bool g_id_started = false;
unsigned g_id_number = 0;

// Location 0 is refused, so the mailbox's own directory cannot be removed as if it had been added.
bool valid_added(const mailbox_record* mailbox, int index) {
    return mailbox && index >= 1 && index < MAILBOX_LOCATIONS && mailbox->locations[index];
}

}  // namespace

// With the random number 0x1A2B, running number 512 and text "C:\MAIL\SHARED\SALES" the id is
// "1A2B512:C:\MAIL\SHARED\S", as only 16 characters of the text are used. A smaller buffer cuts it
// further.
void make_location_id(char* out, size_t size, const char* text) {
    unsigned number;
    {
        std::lock_guard<std::mutex> guard(g_id_lock);
        // The start is drawn once and then counted up under the lock, so two ids made in one run
        // differ in this number even if their random parts agree.
        if (!g_id_started) {
            g_id_number = random_below(8000);
            g_id_started = true;
        }
        number = g_id_number++;
    }
    snprintf(out, size, "%04X%u:%.16s", random_below(0x7FFF), number, text ? text : "");
}

// The zeroed memory leaves every instance null and no control module set. Names too long for their
// fields are cut. The record is released with tracked_free.
location_record* new_location(const char* directory, const char* name, uint32_t flags) {
    auto* location = static_cast<location_record*>(tracked_calloc(sizeof(location_record), kLocationId));
    if (!location) return nullptr;
    location->flags = flags;
    lstrcpynA(location->name, name ? name : "", sizeof location->name);
    lstrcpynA(location->directory, directory ? directory : "", sizeof location->directory);
    return location;
}

// The location must exist, as it is not checked here. Its instances must be filled in before the
// call, since a slot without an instance lists nothing.
void list_location_folders(mailbox_record* mailbox, int index, int open_flags, alloc_id id) {
    location_record* location = mailbox->locations[index];
    format_module_table_record* table = format_module_table();
    // An empty slot (the systemwide folders without a shared directory) is
    // passed over: the formats after it still list their folders.
    for (int slot = 0; slot < FORMAT_SLOT_COUNT; ++slot) {
        format_module* module = table->slots[slot];
        void* instance = location->instances[slot];
        if (!module || !module->find_first_folder || !instance) continue;
        void* search = nullptr;
        folder_record found{};
        // A result of 0 or less ends the search. A module without find_next_folder therefore lists
        // one folder at most.
        for (int16_t more = module->find_first_folder(instance, &found, &search); more > 0;
             more = module->find_next_folder ? module->find_next_folder(instance, &found, search) : 0) {
            found.module_slot = static_cast<uint16_t>(slot);
            found.mailbox = mailbox;
            // A location number set by the module itself is kept. mailbox_remove_location picks
            // the folders to drop by this number.
            if (index != 0 && found.location == 0) found.location = static_cast<uint16_t>(index);
            if (open_flags & OPEN_MAILBOX_SANITIZE_NAMES) sanitize_folder_name(found.name);
            found.summaries = nullptr;
            found.summary_list = list_header{};
            list_node* node = dlist_append(&mailbox->folders, &found, id);
            if (node) {
                // The summary list is set up in the stored record and not in found, because
                // summaries must point into the record that stays; found is wiped for the next
                // folder.
                auto* listed = static_cast<folder_record*>(dlist_element(&mailbox->folders, node));
                dlist_init(&listed->summary_list, sizeof(message_summary), LIST_COPY_BLOCK, 0);
                listed->summaries = &listed->summary_list;
            }
            found = folder_record{};
        }
        if (module->end_finding_folders) module->end_finding_folders(instance, &search);
    }
}

// Instances are not counted: sharing is found by comparing pointers across the locations. If
// locations 0 and 3 hold the same instance, removing 3 only clears its pointer, and the module
// releases the instance when the last holder goes.
void release_location_instances(mailbox_record* mailbox, int index) {
    location_record* location = mailbox->locations[index];
    if (!location) return;
    format_module_table_record* table = format_module_table();
    for (int slot = 0; slot < FORMAT_SLOT_COUNT; ++slot) {
        void* instance = location->instances[slot];
        if (!instance) continue;
        location->instances[slot] = nullptr;
        bool shared = false;
        for (int other = 0; other < MAILBOX_LOCATIONS; ++other)
            if (other != index && mailbox->locations[other] && mailbox->locations[other]->instances[slot] == instance)
                shared = true;
        if (shared) continue;  // the other location releases it
        format_module* module = table->slots[slot];
        // The instance is dropped as a default before the module releases it, while the pointer is
        // still valid.
        forget_default_instance(slot, instance);
        if (module && module->release_instance) module->release_instance(instance);
    }
}

// Returns the new index, 1 to 9, or 0 when nothing was added. Results of the module registrations
// are not looked at, so a location can be added although a format has no instance in it.
int32_t SERVICE_CALL mailbox_add_location(mailbox_record* mailbox, const char* directory, const char* name,
                                          int32_t flags) {
    if (!mailbox || !directory || !*directory) return 0;
    // The lowest free index is taken, so the number of a removed location is used again.
    int index = 1;
    while (index < MAILBOX_LOCATIONS && mailbox->locations[index]) ++index;
    if (index >= MAILBOX_LOCATIONS) return 0;
    location_record* location = new_location(directory, name, static_cast<uint32_t>(flags));
    if (!location) return 0;
    // An id that is not kept is made anew each time and never reaches the state file.
    if (flags & ADD_LOCATION_ID_NOT_KEPT) {
        make_location_id(location->id, sizeof location->id, directory);
        location->flags = LOCATION_ID_NOT_KEPT;
    } else if (!state_profile_read(mailbox->directory, kStateSection, directory, nullptr, location->id,
                                   sizeof location->id) ||
               !location->id[0]) {
        // The directory is the key of the entry, so the same directory gets the same id when it is
        // added again. A missing or empty entry is filled in here.
        make_location_id(location->id, sizeof location->id, directory);
        state_profile_write(mailbox->directory, kStateSection, directory, nullptr, location->id);
    }
    // The record must be in its place before the folders are listed, because list_location_folders
    // finds it by index.
    mailbox->locations[index] = location;
    lock_format_registry();
    // The host has a single mailbox field for all registrations. Setting it and registering under
    // one lock keeps another caller that takes the lock from changing the mailbox in between.
    if (format_module_host* host = format_host()) host->mailbox = mailbox;
    if (!(flags & ADD_LOCATION_RECORD_ONLY)) {
        // Only these formats get an instance of their own here. The other slots stay null unless
        // location_share_instance fills them.
        for (int slot : {FORMAT_SLOT_SINGLE_FILE, FORMAT_SLOT_VERSION2, FORMAT_SLOT_NEW_MAIL,
                         FORMAT_SLOT_UNIX_MAILBOX}) {
            format_module_register registration = builtin_registration(slot);
            if (registration)
                register_format_module(slot, registration, directory, index, &location->instances[slot]);
        }
    }
    unlock_format_registry();
    if (!(flags & (ADD_LOCATION_RECORD_ONLY | ADD_LOCATION_NO_FOLDERS)))
        list_location_folders(mailbox, index, 0, kAddedFolderId);
    return index;
}

// The order matters: folders are released while their module instances still exist, then the
// control module is told, then the instances go, and the record is freed last.
int32_t SERVICE_CALL mailbox_remove_location(mailbox_record* mailbox, int32_t index) {
    if (!valid_added(mailbox, index)) return 0;
    for (list_node* node = mailbox->folders.first; node;) {
        auto* folder = static_cast<folder_record*>(dlist_element(&mailbox->folders, node));
        if (folder->location != index) {
            node = node->next;
            continue;
        }
        if (folder->owner_window) {
            HWND owner = reinterpret_cast<HWND>(static_cast<uintptr_t>(folder->owner_window));
            // The message is posted, so the removal does not wait for the window to close.
            if (HWND parent = GetParent(owner)) PostMessageA(parent, WM_CLOSE, 0, 0);
        }
        void* instance = nullptr;
        format_module* module = get_folder_format_module(folder, &instance);
        if (module && module->release_folder) module->release_folder(instance, folder);
        if (folder->summaries) dlist_clear(folder->summaries);
        hierarchy_forget_folder(mailbox, folder);
        // The next node is read before the removal, since this node can no longer be followed
        // afterwards.
        list_node* next = node->next;
        dlist_remove(&mailbox->folders, node);
        node = next;
    }
    location_record* location = mailbox->locations[index];
    // 0 means that no control module is set, so slot 0 cannot serve as one. A slot beyond the
    // table is passed over.
    if (int slot = location->control_module) {
        format_module* module = slot < FORMAT_SLOT_COUNT ? format_module_table()->slots[slot] : nullptr;
        if (module && module->control)
            module->control(FMCTL_LOCATION_REMOVED, location->instances[slot], index, nullptr);
    }
    lock_format_registry();
    release_location_instances(mailbox, index);
    unlock_format_registry();
    tracked_free(location);
    // The other locations keep their numbers, so the location numbers stored in their folders stay
    // right.
    mailbox->locations[index] = nullptr;
    return 1;
}

// The buffer must hold as many bytes as the id field of the record, since that size is the only
// limit on the copy.
int32_t SERVICE_CALL mailbox_get_location_id(mailbox_record* mailbox, int32_t index, char* out) {
    if (!mailbox || !out || index < 0 || index >= MAILBOX_LOCATIONS || !mailbox->locations[index]) return 0;
    lstrcpynA(out, mailbox->locations[index]->id, sizeof mailbox->locations[index]->id);
    return 1;
}

location_record* mailbox_location(mailbox_record* mailbox, int index) {
    if (!mailbox || index < 0 || index >= MAILBOX_LOCATIONS) return nullptr;
    return mailbox->locations[index];
}

// Case is ignored and the lowest matching index wins. Failure is -1 because 0 is the mailbox's own
// location.
int find_location_by_id(mailbox_record* mailbox, const char* id) {
    if (!mailbox || !id) return -1;
    for (int index = 0; index < MAILBOX_LOCATIONS; ++index)
        if (mailbox->locations[index] && lstrcmpiA(mailbox->locations[index]->id, id) == 0) return index;
    return -1;
}

// Copies only the pointer, which may be null. Both locations then hold the same instance, and
// release_location_instances sees to it that it is released once.
int location_share_instance(mailbox_record* mailbox, int slot, int to_index, int from_index) {
    location_record* to = mailbox_location(mailbox, to_index);
    location_record* from = mailbox_location(mailbox, from_index);
    if (!to || !from || slot < 0 || slot >= FORMAT_SLOT_COUNT) return 0;
    to->instances[slot] = from->instances[slot];
    return 1;
}

// Returns the slot set before, so a caller can put it back; 0 means either that none was set or
// that there is no such location.
int set_location_control_module(mailbox_record* mailbox, int index, int slot) {
    location_record* location = mailbox_location(mailbox, index);
    if (!location) return 0;
    int previous = location->control_module;
    location->control_module = static_cast<uint16_t>(slot);
    return previous;
}
