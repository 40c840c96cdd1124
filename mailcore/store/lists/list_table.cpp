/*
 * Keeps the process-wide table of mailing lists, in which each entry holds a definition and its
 * own list of moderators. Start-up fills the table from the list file. Look-ups copy an entry out
 * under the table lock, so the caller's copy stays valid when the table changes later. Storing,
 * deleting and renaming change memory alone; save_lists must follow for a change to reach the
 * file.
 */
#include "mailcore/store/lists/list_table.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/core/core_output.h"
#include "mailcore/engine/messages/system_messages.h"
#include "common/text/case_fold.h"
#include "mailcore/store/lists/list_definition_file.h"
#include "mailcore/store/lists/list_file_writer.h"
#include "mailcore/store/lists/list_table_internal.h"

namespace {

constexpr alloc_id ALLOC_LIST_TABLE = 1202;
constexpr alloc_id ALLOC_LIST_MODERATORS = 1201;

// The lock guards both the entries and the unloaded lines.
struct table_state {
    CRITICAL_SECTION lock;
    list_header lists;
    std::vector<std::vector<std::string>> unloaded;
};

// Made on the first call; the language lets one thread run the initialiser while others wait, so
// the lock is ready before anyone can enter it. It is never deleted and stays usable until the
// process ends.
table_state& state() {
    static table_state* s = [] {
        auto* created = new table_state;
        InitializeCriticalSection(&created->lock);
        dlist_init(&created->lists, sizeof(list_table_entry), LIST_COPY_BLOCK, kMaxLists);
        return created;
    }();
    return *s;
}

list_table_entry* entry_of(list_node* node) {
    return static_cast<list_table_entry*>(dlist_element(&state().lists, node));
}

// The moderators go first, because their lists can be reached only through the entries. The caller
// holds the lock.
void clear_table() {
    for (list_node* n = state().lists.first; n; n = n->next) dlist_clear(&entry_of(n)->moderators);
    dlist_clear(&state().lists);
    state().unloaded.clear();
}

int32_t highest_list_id() {
    int32_t highest = 0;
    for (list_node* n = state().lists.first; n; n = n->next)
        if (entry_of(n)->definition.list_id > highest) highest = entry_of(n)->definition.list_id;
    return highest;
}

// With a highest number of 0 or 57 the result is 100, with 240 it is 241. The table is scanned
// afresh on each call, so a number must be stored in its entry before the next one is asked for.
int32_t next_list_id() {
    int32_t next = highest_list_id() + 1;
    return next < 100 ? 100 : next;
}

// Sets up the target anew, so a list that already holds elements has to be cleared before the
// call. A null source leaves the target set up and empty.
void copy_moderators(list_header* to, const list_header* from) {
    init_moderator_list(to);
    for (list_node* n = from ? from->first : nullptr; n; n = n->next)
        dlist_append(to, dlist_element(from, n), ALLOC_LIST_MODERATORS);
}

void fill_from_entry(const list_table_entry* entry, list_definition* definition_out, const char* address,
                     list_header* moderators_out) {
    if (definition_out) {
        *definition_out = entry->definition;
        int count = 0;
        if (address && *address) {
            for (list_node* n = entry->moderators.first; n; n = n->next)
                count += compare_text_nocase(static_cast<const char*>(dlist_element(&entry->moderators, n)),
                                             address) == 0;
        }
        // Held at 255 because the field is one byte: a count of 256 would wrap to 0 and read as no
        // moderator.
        definition_out->is_moderator = static_cast<uint8_t>(count > 255 ? 255 : count);
    }
    if (moderators_out) copy_moderators(moderators_out, &entry->moderators);
}

}  // namespace

// A thread may enter again while inside, but each enter needs its own leave.
void lock_list_table(int32_t enter) {
    if (enter) EnterCriticalSection(&state().lock);
    else LeaveCriticalSection(&state().lock);
}

list_header* list_table() { return &state().lists; }

const std::vector<std::vector<std::string>>& unloaded_list_entries() { return state().unloaded; }

// The pointer leads into the table itself, so the caller must hold the lock for as long as it uses
// the entry.
list_table_entry* find_list_entry(const char* name) {
    if (!name) return nullptr;
    for (list_node* n = state().lists.first; n; n = n->next)
        if (compare_text_nocase(entry_of(n)->definition.name, name) == 0) return entry_of(n);
    return nullptr;
}

int lists_startup() {
    lock_list_table(1);
    // Reloading drops the old entries together with their lock owners.
    clear_table();
    const std::string path = local_mail_config().list_file;
    bool numbered = false;
    if (!path.empty()) {
        for_each_list_entry(path.c_str(), [&](list_file_entry& entry) {
            if (!entry.has_file || state().lists.count >= kMaxLists) {
                const char* why = entry.has_file ? "the table is full" : "it names no FILE";
                write_system_message_fmt(kListSource, MSG_SIGNIFICANT,
                                         "Lists: list '%.47s' in %.150s not loaded: %s.", entry.definition.name,
                                         path.c_str(), why);
                core_output("Lists: list '%.47s' not loaded: %s.\n", entry.definition.name, why);
                state().unloaded.push_back(entry.lines);
                return true;
            }
            list_table_entry added{};
            added.definition = entry.definition;
            list_node* node = dlist_append(&state().lists, &added, ALLOC_LIST_TABLE);
            if (!node) return true;
            list_table_entry* stored = entry_of(node);
            // The moderator list is set up in the stored entry, since added is gone when this
            // callback returns.
            init_moderator_list(&stored->moderators);
            for (const std::string& m : entry.moderators) {
                // The elements have a fixed size and dlist_append is told no length, so each text
                // is first put in a buffer of the full size.
                char copy[sizeof(list_definition::moderator)];
                std::snprintf(copy, sizeof copy, "%s", m.c_str());
                dlist_append(&stored->moderators, copy, ALLOC_LIST_MODERATORS);
            }
            return true;
        });
        // Numbering waits until the whole file is loaded, so that numbers further down count too:
        // entries with 0, 150, 0 become 151, 150, 152.
        for (list_node* n = state().lists.first; n; n = n->next) {
            if (entry_of(n)->definition.list_id != 0) continue;
            entry_of(n)->definition.list_id = next_list_id();
            numbered = true;
        }
    }
    lock_list_table(0);
    // Saved at once, so the lists keep the new numbers at the next start.
    if (numbered && !write_list_file(path.c_str())) {
        write_system_message_fmt(kListSource, MSG_SIGNIFICANT, "Lists: unable to write the list file %.200s.",
                                 path.c_str());
    }
    return 1;
}

int32_t find_list(list_definition* definition_out, const char* name, int32_t ordinal, const char* address,
                  char* error_out, void* moderators_out) {
    lock_list_table(1);
    const list_table_entry* entry = nullptr;
    if (name) {
        entry = find_list_entry(name);
    } else if (list_node* node = dlist_at(&state().lists, ordinal)) {
        entry = entry_of(node);
    }
    if (entry) fill_from_entry(entry, definition_out, address, static_cast<list_header*>(moderators_out));
    lock_list_table(0);
    // With the lock released, entry may be compared with null but no longer followed.
    if (!entry) {
        list_not_found_text(error_out, name, ordinal);
        return -1;
    }
    return 0;
}

int find_list_by_id(list_definition* definition_out, int32_t list_id, list_header* moderators_out) {
    lock_list_table(1);
    const list_table_entry* entry = nullptr;
    for (list_node* n = state().lists.first; n && !entry; n = n->next)
        if (entry_of(n)->definition.list_id == list_id) entry = entry_of(n);
    if (entry) fill_from_entry(entry, definition_out, nullptr, moderators_out);
    lock_list_table(0);
    return entry != nullptr;
}

int32_t count_lists(int32_t flag) {
    if (flag != 0) return 0;
    lock_list_table(1);
    int32_t count = state().lists.count;
    lock_list_table(0);
    return count;
}

// moderators must not be the entry's own list, which is cleared before the copying. When it is
// null, the existing moderators stay; if there are none, the definition's MODERATOR becomes the
// first.
int store_list_definition(const list_definition* definition, const list_header* moderators) {
    if (!definition || !definition->name[0] || !definition->file[0]) return 0;
    lock_list_table(1);
    list_table_entry* entry = find_list_entry(definition->name);
    if (!entry) {
        list_table_entry added{};
        list_node* node = dlist_append(&state().lists, &added, ALLOC_LIST_TABLE);
        if (!node) {
            lock_list_table(0);
            return 0;
        }
        entry = entry_of(node);
        init_moderator_list(&entry->moderators);
    }
    // The assignment below overwrites the whole definition, so the lock owner is saved around it;
    // is_moderator is reset because it answers a single look-up and is no setting.
    uint32_t owner = entry->definition.lock_owner;
    entry->definition = *definition;
    entry->definition.lock_owner = owner;
    entry->definition.is_moderator = 0;
    if (moderators) {
        dlist_clear(&entry->moderators);
        copy_moderators(&entry->moderators, moderators);
    } else if (!entry->moderators.first && definition->moderator[0]) {
        dlist_append(&entry->moderators, definition->moderator, ALLOC_LIST_MODERATORS);
    }
    // MODERATOR always repeats the first element of the moderator list, and is empty when the list
    // is.
    entry->definition.moderator[0] = '\0';
    if (entry->moderators.first)
        std::snprintf(entry->definition.moderator, sizeof entry->definition.moderator, "%s",
                      static_cast<const char*>(dlist_element(&entry->moderators, entry->moderators.first)));
    if (entry->definition.list_id == 0) entry->definition.list_id = next_list_id();
    lock_list_table(0);
    return 1;
}

int delete_list_definition(const char* name) {
    lock_list_table(1);
    int removed = 0;
    for (list_node* n = state().lists.first; n; n = n->next) {
        list_table_entry* entry = entry_of(n);
        if (compare_text_nocase(entry->definition.name, name) != 0) continue;
        // A list locked by the calling thread itself may be deleted; another thread's lock ends
        // the search with 0.
        if (entry->definition.lock_owner && entry->definition.lock_owner != GetCurrentThreadId()) break;
        dlist_clear(&entry->moderators);
        dlist_remove(&state().lists, n);
        removed = 1;
        // Leaving the loop here matters: the node is gone, and its next pointer must not be read.
        break;
    }
    lock_list_table(0);
    return removed;
}

int rename_list_definition(const char* name, const char* new_name, const char* file) {
    if (!name || !new_name || !new_name[0] || !file || !file[0]) return 0;
    lock_list_table(1);
    list_table_entry* entry = find_list_entry(name);
    list_table_entry* holder = find_list_entry(new_name);
    int renamed = 0;
    // The new name may belong to the entry itself, which allows changing just the file or the case
    // of letters, as from "News" to "NEWS". The entry keeps its place and its LIST_ID.
    if (entry && (!holder || holder == entry) &&
        (!entry->definition.lock_owner || entry->definition.lock_owner == GetCurrentThreadId())) {
        std::snprintf(entry->definition.name, sizeof entry->definition.name, "%s", new_name);
        std::snprintf(entry->definition.file, sizeof entry->definition.file, "%s", file);
        renamed = 1;
    }
    lock_list_table(0);
    return renamed;
}

int save_lists() {
    const std::string path = local_mail_config().list_file;
    if (path.empty()) return 0;
    return write_list_file(path.c_str());
}
