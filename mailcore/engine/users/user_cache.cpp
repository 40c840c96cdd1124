/*
 * Keeps the user database in memory as immutable snapshots and scans users from a snapshot or,
 * when none is loaded, from the files. A writer takes the writer lock, builds a complete new list
 * from the files or from a copy of the current one, and swaps it in; the index by name is built
 * just before that. Readers take a shared pointer under a short lock and then work without
 * locking. The pointer lock is taken inside the writer lock, not the other way round. Without a
 * cache the update functions do nothing, as the files are then the only source.
 */
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/lists/dlist.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/scan/find_files.h"
#include "common/text/case_fold.h"
#include "common/text/text_lines.h"
#include "mailcore/engine/threads/process_lock.h"
#include "mailcore/engine/users/builtin_users.h"
#include "mailcore/engine/users/user_cache_internal.h"

namespace {

// The key for the name index. Building and look-up must fold alike, or a user would be missed;
// "Ann" and "ANN" give the same key.
std::string folded(const char* name) {
    std::string key;
    for (const char* p = name; *p; ++p) key += static_cast<char>(upcase_char_ext(static_cast<unsigned char>(*p)));
    return key;
}

// One snapshot. The index points into the records of its own list, so the type is not copyable and
// the list must outlive the index's use.
struct user_cache {
    list_header list;
    // By user name (case folded), the first record of each name: a look-up
    // by name costs the same for 3 users as for 3,000. Built before the
    // snapshot is published, read-only afterwards.
    mutable std::unordered_map<std::string, const builtin_user*> by_name;
    explicit user_cache(uint16_t) { dlist_init(&list, sizeof(builtin_user), LIST_COPY_BLOCK, 0); }
    void build_index() const {
        by_name.clear();
        by_name.reserve(static_cast<size_t>(list.count));
        for (list_node* n = list.first; n; n = n->next) {
            auto* user = static_cast<const builtin_user*>(dlist_element(&list, n));
            // emplace leaves an existing key alone, so of two records with the same folded name
            // the earlier one is found, as in a walk from the front.
            by_name.emplace(folded(user->name), user);
        }
    }
    ~user_cache() { dlist_clear(&list); }
    user_cache(const user_cache&) = delete;
    user_cache& operator=(const user_cache&) = delete;
};

using cache_ptr = std::shared_ptr<const user_cache>;

// Guards only the pointer itself; readers copy it and walk their snapshot.
process_lock& pointer_lock() {
    static process_lock lock;
    return lock;
}
// Serialises the writers, which copy the current snapshot and swap.
process_lock& writer_lock() {
    static process_lock lock;
    return lock;
}
cache_ptr& current_slot() {
    static cache_ptr slot;
    return slot;
}

// The returned copy holds a reference, so the snapshot stays valid for as long as the caller keeps
// it, even if it is replaced meanwhile.
cache_ptr current_cache() {
    lock_scope guard(pointer_lock());
    return current_slot();
}

void swap_cache(cache_ptr replacement) {
    // The index has to be complete before the pointer becomes visible, because readers search it
    // without a lock. A null replacement, used for unloading, has none.
    if (replacement) replacement->build_index();
    cache_ptr old;
    {
        lock_scope guard(pointer_lock());
        old = current_slot();
        current_slot() = std::move(replacement);
    }
    // old is released here, outside the lock: a reader still holding it keeps it alive.
}

}  // namespace

// State of one scan, in one of three modes: a snapshot, the open user list, or the directory
// search. With none of them set the scan simply yields no user. The flag first serves both the
// snapshot and the directory mode.
struct builtin_user_scan {
    cache_ptr cache;          // scanning a snapshot
    list_node* node = nullptr;
    FILE* user_list = nullptr;  // scanning ZEPHML.USR
    find_record directories{};  // scanning the mailbox root
    bool scanning_directories = false;
    bool first = true;
    char root[MAX_PATH] = "";
};

namespace {

bool mailbox_exists(const char* path) { return path_kind(path) == 2; }

int next_from_files(builtin_user* out, builtin_user_scan* scan) {
    if (scan->user_list) {
        char line[256];
        while (std::fgets(line, sizeof line, scan->user_list)) {
            strip_line_end(line);
            builtin_user user{};
            if (!parse_user_line(line, &user)) continue;
            // A listed user without an existing mailbox directory is skipped, not reported as an
            // error, and the scan goes on with the next line.
            if (!user_mailbox_directory(user.mailbox, sizeof user.mailbox, user.name) ||
                !mailbox_exists(user.mailbox))
                continue;
            read_password_file(user.mailbox, &user);
            *out = user;
            return 1;
        }
        return 0;
    }
    if (!scan->scanning_directories) return 0;
    while (true) {
        if (scan->first) {
            char pattern[MAX_PATH];
            scan->first = false;
            if (!join_path(pattern, sizeof pattern, scan->root, "*.*") ||
                find_first_file(pattern, &scan->directories, FA_DIRECTORY) != 0) {
                scan->scanning_directories = false;
                return 0;
            }
        } else if (find_next_file(&scan->directories) != 0) {
            scan->scanning_directories = false;
            return 0;
        }
        const char* name = scan->directories.name;
        // Plain files are passed over, and the test for a leading dot also drops the entries "."
        // and "..".
        if (!(scan->directories.attributes & FA_DIRECTORY) || name[0] == '.') continue;
        builtin_user user{};
        // Found by its directory alone, the user has ordinary rights: only
        // the user list can make an administrator.
        std::snprintf(user.name, sizeof user.name, "%s", name);
        // The mailbox is expanded from the template and not joined to the root, since the template
        // may go on after the user part: with "C:\MAIL\~N\IN", the directory "ann" counts only if
        // "C:\MAIL\ann\IN" exists.
        if (!user_mailbox_directory(user.mailbox, sizeof user.mailbox, user.name) || !mailbox_exists(user.mailbox))
            continue;
        read_password_file(user.mailbox, &user);
        *out = user;
        return 1;
    }
}

// Works for a scan in any mode and at any point, including one that never opened a file.
void close_files(builtin_user_scan* scan) {
    if (scan->user_list) counted_fclose(scan->user_list);
    scan->user_list = nullptr;
    if (scan->directories.state) find_close(&scan->directories);
    scan->scanning_directories = false;
}

void start_file_scan(builtin_user_scan* scan) {
    if (!mailbox_root(scan->root, sizeof scan->root)) return;
    char path[MAX_PATH];
    if (!join_path(path, sizeof path, scan->root, "ZEPHML.USR")) return;
    scan->user_list = counted_fopen(path, "r");
    // Directories are searched only if nothing exists at the list's path. A list that is present
    // but cannot be opened gives no users, so directories that it leaves out do not turn into
    // users.
    if (!scan->user_list) scan->scanning_directories = path_kind(path) == 0;
}

cache_ptr build_cache(uint16_t id) {
    auto cache = std::make_shared<user_cache>(id);
    builtin_user_scan scan;
    start_file_scan(&scan);
    builtin_user user;
    while (next_from_files(&user, &scan)) dlist_append(&cache->list, &user, id);
    close_files(&scan);
    return cache;
}

// A deep copy of the records. The name index is not carried over, because its pointers would lead
// into the old list; swap_cache builds a new one.
std::shared_ptr<user_cache> copy_cache(const cache_ptr& from, uint16_t id) {
    auto copy = std::make_shared<user_cache>(id);
    for (list_node* n = from->list.first; n; n = n->next) dlist_append(&copy->list, dlist_element(&from->list, n), id);
    return copy;
}

}  // namespace

// The context is handed out even when there is no first user, so the caller must end the scan
// after a result of 0 too.
int begin_builtin_user_scan(builtin_user* out, builtin_user_scan** context_out) {
    auto* scan = new builtin_user_scan;
    *context_out = scan;
    // The scan holds this snapshot until it ends, so changes made meanwhile do not show up in it.
    scan->cache = current_cache();
    if (!scan->cache) start_file_scan(scan);
    return next_builtin_user(out, scan);
}

int next_builtin_user(builtin_user* out, builtin_user_scan* scan) {
    if (!scan) return 0;
    if (scan->cache) {
        // After the last record node is null and first is false, so further calls keep returning 0
        // and do not start over.
        scan->node = scan->first ? scan->cache->list.first : (scan->node ? scan->node->next : nullptr);
        scan->first = false;
        if (!scan->node) return 0;
        *out = *static_cast<const builtin_user*>(dlist_element(&scan->cache->list, scan->node));
        return 1;
    }
    return next_from_files(out, scan);
}

void end_builtin_user_scan(builtin_user_scan* scan) {
    if (!scan) return;
    close_files(scan);
    delete scan;
}

void load_builtin_users() {
    lock_scope guard(writer_lock());
    // The files are read with the writer lock held, so a concurrent update waits and is applied to
    // the new snapshot. Readers carry on with the old one in the meantime.
    swap_cache(build_cache(ALLOC_USER_CACHE));
}

int reload_builtin_users() {
    lock_scope guard(writer_lock());
    swap_cache(build_cache(ALLOC_USER_RELOAD));
    return 1;
}

void unload_builtin_users() {
    lock_scope guard(writer_lock());
    swap_cache(nullptr);
}

int builtin_users_cached() { return current_cache() != nullptr; }

// Returns -1 when no cache is loaded, which is different from 0 for a name the cache does not
// hold, so the caller can turn to the files only in the first case.
int find_cached_user_by_name(const char* name, builtin_user* out) {
    cache_ptr cache = current_cache();
    if (!cache) return -1;
    auto found = cache->by_name.find(folded(name));
    if (found == cache->by_name.end()) return 0;
    *out = *found->second;
    return 1;
}

int copy_builtin_users(list_header* out, uint16_t id) {
    builtin_user_scan* scan;
    builtin_user user;
    for (int more = begin_builtin_user_scan(&user, &scan); more; more = next_builtin_user(&user, scan))
        dlist_append(out, &user, id);
    end_builtin_user_scan(scan);
    return 1;
}

void update_cached_user(const builtin_user& user) {
    // The lock spans reading, copying and swapping. Otherwise two writers could start from the
    // same snapshot, and the later swap would undo the earlier change.
    lock_scope guard(writer_lock());
    cache_ptr now = current_cache();
    if (!now) return;
    auto copy = copy_cache(now, ALLOC_USER_CACHE);
    for (list_node* n = copy->list.first; n; n = n->next) {
        auto* cached = static_cast<builtin_user*>(dlist_element(&copy->list, n));
        // Only the first match is replaced, the same record that the name index returns. If no
        // name matches, an unchanged copy is swapped in.
        if (compare_text_nocase(cached->name, user.name) == 0) {
            *cached = user;
            break;
        }
    }
    swap_cache(copy);
}

void append_cached_user(const builtin_user& user) {
    lock_scope guard(writer_lock());
    cache_ptr now = current_cache();
    if (!now) return;
    auto copy = copy_cache(now, ALLOC_USER_CACHE);
    // Appending at the end means that an existing record of the same name still wins in the index.
    dlist_append(&copy->list, &user, ALLOC_USER_CACHE);
    swap_cache(copy);
}
