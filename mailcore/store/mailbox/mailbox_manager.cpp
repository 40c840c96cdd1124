/*
 * Keeps two lists of mailbox records, open and idle, and moves records between them by user name
 * and reference count. A first open takes the lock file and lists a record marked as opening under
 * the global lock, then fills it without that lock. Later openers of the same user share the
 * record or wait on its event. The last close either parks the record in the idle list, from which
 * a reopen takes it back unchanged, or frees it. Freeing has two steps: free_mailbox writes out
 * and releases the contents, then destroy_record releases the record itself.
 */
#include "mailcore/store/mailbox/mailbox_manager.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "mailcore/engine/directory/directory_module.h"
#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/random/core_random.h"
#include "mailcore/engine/scan/dir_scan.h"
#include "mailcore/store/folders/folder_operations.h"
#include "mailcore/store/formats/format_table.h"
#include "mailcore/store/formats/new_mail/new_mail_module.h"
#include "mailcore/store/formats/single_file/single_file_module.h"
#include "mailcore/store/formats/systemwide/systemwide_module.h"
#include "mailcore/store/formats/unix_mailbox/unix_mailbox_module.h"
#include "mailcore/store/formats/version2/version2_module.h"
#include "mailcore/store/hierarchy/folder_hierarchy.h"
#include "mailcore/store/mailbox/mailbox_internal.h"
#include "mailcore/store/mailbox/state_profile.h"

namespace {

constexpr source_id kSource = 13200;
constexpr alloc_id kMailboxId = 2302;
constexpr alloc_id kNewMailFolderId = 2200;
constexpr alloc_id kListedFolderId = 2308;
constexpr const char* kOwnLock = "MAILBOXM.LCK";

// Changed only under the global lock. A record in MAILBOX_OPENING belongs to the thread filling
// it, so close_mailbox and close_all_mailboxes leave it alone.
enum open_state : int32_t { MAILBOX_OPENING = 0, MAILBOX_READY = 1, MAILBOX_FAILED = -1 };

// The global lock over the open list and the idle cache, and the registry
// lock; both made on first use, so a program that never starts the reaper
// can still open mailboxes.
struct manager_locks {
    CRITICAL_SECTION global;
    CRITICAL_SECTION registry;
    manager_locks() {
        InitializeCriticalSection(&global);
        InitializeCriticalSection(&registry);
    }
};

// A function-local static is constructed once even when several threads make the first call
// together, so no caller can enter a critical section that is not yet initialized.
manager_locks& locks() {
    static manager_locks instance;
    return instance;
}

// Scoped hold on the global lock, so the many early returns in open_mailbox and close_mailbox
// release it too. Critical sections are recursive, so a nested guard on the same thread does not
// block.
struct global_guard {
    global_guard() { EnterCriticalSection(&locks().global); }
    ~global_guard() { LeaveCriticalSection(&locks().global); }
    global_guard(const global_guard&) = delete;
    global_guard& operator=(const global_guard&) = delete;
};

// Both lists hold record pointers; a record moves between them unchanged.
list_header g_open{};
list_header g_idle{};
bool g_lists_ready = false;
bool g_lingering = false;
// Seconds a mailbox may stay idle before a reaper pass closes it. Read and changed under the
// global lock.
int32_t g_timeout = 60;
HANDLE g_reaper = nullptr;
HANDLE g_reaper_stop = nullptr;

// Callers hold the global lock, which is why a plain flag is enough to make the set-up happen
// once. Every entry point that touches the lists calls this first, as no other start-up step is
// required.
void prepare_lists() {
    if (g_lists_ready) return;
    dlist_init(&g_open, sizeof(mailbox_record*), LIST_KEEP_POINTER, 0);
    dlist_init(&g_idle, sizeof(mailbox_record*), LIST_KEEP_POINTER, 0);
    g_lists_ready = true;
}

mailbox_record* record_of(list_header* list, list_node* node) {
    return static_cast<mailbox_record*>(dlist_element(list, node));
}

// User names are compared without regard to case, so "Anna" and "ANNA" share one record, one lock
// file and one reference count.
list_node* find_node(list_header* list, const char* user) {
    for (list_node* node = list->first; node; node = node->next)
        if (lstrcmpiA(record_of(list, node)->user, user) == 0) return node;
    return nullptr;
}

// Compares addresses only and never reads through the given pointer, so close_mailbox can pass in
// a pointer whose record may already be gone.
list_node* node_of(list_header* list, const mailbox_record* mailbox) {
    for (list_node* node = list->first; node; node = node->next)
        if (record_of(list, node) == mailbox) return node;
    return nullptr;
}

// Last step in a record's life. The record must be out of both lists, its contents released by
// free_mailbox, its lock initialized and no reference left.
void destroy_record(mailbox_record* mailbox) {
    DeleteCriticalSection(&mailbox->lock);
    if (mailbox->opened_event) CloseHandle(mailbox->opened_event);
    tracked_free(mailbox);
}

// Step 4 of an open: our own stale lock goes, anybody else's refuses the
// open, and ours is made.
bool take_lock_file(const char* directory, const char* user) {
    // The file's existence is the lock, not an open handle: the handle is closed as soon as the
    // file is made, and the file stays until free_mailbox deletes it.
    char path[MAX_PATH], pattern[MAX_PATH];
    if (!join_path(path, sizeof path, directory, kOwnLock) || !join_path(pattern, sizeof pattern, directory,
                                                                         "MAILBOX?.LCK"))
        return false;
    // Our own file also matches the pattern "MAILBOX?.LCK", so it has to go before the scan. If
    // the delete fails, the scan finds the file and the open is refused.
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) DeleteFileA(path);
    dir_scan_record scan{};
    if (dir_scan_first(pattern, &scan, 0, 0) == 0) {
        write_system_message_fmt(kSource, MSG_INFORMATIONAL, "FOLDER: User '%.25s', mailbox locked by %.20s", user,
                                 scan.name);
        dir_scan_close(&scan);
        return false;
    }
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

// Closes a folder whatever its number of openings and leaves it marked closed, with no owner
// window. Used both when a mailbox is freed and when it goes idle.
void close_folder_for_owner(folder_record* folder) {
    if (folder->owner_window) {
        HWND owner = reinterpret_cast<HWND>(static_cast<uintptr_t>(folder->owner_window));
        // Posted, never sent: the caller may hold the global lock, and the
        // window's thread may be waiting for it.
        PostMessageA(owner, WM_CLOSE, 0, 0);
    }
    // Every opening ends here at once.
    folder->open_count = 1;
    // When folder_close reports failure, the module is asked directly to close the folder, but
    // only if a file is still open. The flag, count and window are reset in either case.
    if (!folder_close(folder)) {
        void* instance = nullptr;
        format_module* module = get_folder_format_module(folder, &instance);
        if (module && module->close_folder && folder->open_file) module->close_folder(instance, folder);
    }
    folder->flags &= ~FOLDER_OPEN;
    folder->open_count = 0;
    folder->owner_window = 0;
}

// Looks through both lists, because an idle mailbox still holds module instances. The given
// mailbox is skipped, so the answer is the same whether or not it has been unlinked yet.
bool no_other_mailbox(const mailbox_record* mailbox) {
    for (list_header* list : {&g_open, &g_idle})
        for (list_node* node = list->first; node; node = node->next)
            if (record_of(list, node) != mailbox) return false;
    return true;
}

// Closing for good: folders released, the new-mail cache written, module
// instances released, the lock file removed. Called under the global lock.
void free_mailbox(mailbox_record* mailbox, bool discard) {
    // The hierarchy is saved first, while the folders and locations it describes still exist.
    save_hierarchy(mailbox);
    for (list_node* node = mailbox->folders.first; node; node = node->next) {
        auto* folder = static_cast<folder_record*>(dlist_element(&mailbox->folders, node));
        if (folder->flags & FOLDER_OPEN) close_folder_for_owner(folder);
        void* instance = nullptr;
        // The folder's module and instance are looked up here because release_folder needs a live
        // instance; the instances themselves are released further down, after the last folder.
        format_module* module = get_folder_format_module(folder, &instance);
        if (module && module->release_folder) module->release_folder(instance, folder);
        if (folder->summaries) dlist_clear(folder->summaries);
    }
    if (folder_record* new_mail = mailbox->new_mail) {
        // The listing of the new-mail folder is kept for the next open.
        void* instance = nullptr;
        format_module* module = get_folder_format_module(new_mail, &instance);
        // reserved2[0] is set by refresh_new_mail. Without a refresh in this session the list was
        // never filled, and closing the folder would write a cache from an empty listing.
        if (new_mail->reserved2[0] && module && module->close_folder) module->close_folder(instance, new_mail);
    }
    // Another thread may be registering formats in fill_mailbox without the global lock, so the
    // registry lock is what keeps that apart from this release. In this file it is taken either
    // alone or after the global lock; taking the two the other way round could deadlock.
    lock_format_registry();
    for (int index = MAILBOX_LOCATIONS - 1; index >= 0; --index) release_location_instances(mailbox, index);
    if (discard && no_other_mailbox(mailbox)) discard_format_module_blocks();
    unlock_format_registry();
    dlist_clear(&mailbox->folders);
    for (location_record*& location : mailbox->locations) {
        tracked_free(location);
        location = nullptr;
    }
    if (folder_record* new_mail = mailbox->new_mail) {
        dlist_clear(&new_mail->summary_list);
        tracked_free(new_mail);
        mailbox->new_mail = nullptr;
    }
    char path[MAX_PATH];
    // The lock file goes last, after everything has been written, so that nobody else can open the
    // directory while it is still changing.
    if (join_path(path, sizeof path, mailbox->directory, kOwnLock)) DeleteFileA(path);
    write_system_message_fmt(kSource, MSG_INFORMATIONAL, "FOLDER: User '%.25s', mailbox closed and unlocked",
                             mailbox->user);
}

// Makes the new-mail folder as a separate record outside mailbox->folders, so free_mailbox has to
// release it on its own. Its summaries pointer refers to a list inside the same record, so the
// record must not be copied or moved. Null when memory runs out.
folder_record* new_mail_folder(mailbox_record* mailbox) {
    auto* folder = static_cast<folder_record*>(tracked_calloc(sizeof(folder_record), kNewMailFolderId));
    if (!folder) return nullptr;
    folder->module_slot = FORMAT_SLOT_NEW_MAIL;
    folder->location = 0;
    folder->mailbox = mailbox;
    dlist_init(&folder->summary_list, sizeof(message_summary), LIST_COPY_BLOCK, 0);
    folder->summaries = &folder->summary_list;
    return folder;
}

// Steps 6 to 10 of an open, outside the global lock: the mailbox is in the
// open list already, marked as opening, so nobody else touches it.
bool fill_mailbox(mailbox_record* mailbox, int32_t flags) {
    // False may leave the record half filled. Nothing is undone here: the caller passes the record
    // to free_mailbox, which releases whatever was set up.
    location_record* home = new_location(mailbox->directory, "My Mailbox", 0);
    if (!home) return false;
    mailbox->locations[0] = home;
    // An id is reused only if the stored entry has all five fields and a non-empty text. Otherwise
    // a new one is made and written at once, with four zeros before it, so that the next open
    // finds the same id.
    if (!state_profile_read(mailbox->directory, kStateSection, nullptr, nullptr, home->id, sizeof home->id) ||
        !home->id[0]) {
        make_location_id(home->id, sizeof home->id, "My Mailbox");
        state_profile_write(mailbox->directory, kStateSection, nullptr, nullptr, home->id);
    }
    mailbox->new_mail = new_mail_folder(mailbox);
    if (!mailbox->new_mail) return false;

    lock_format_registry();
    format_module_host* host = format_host();
    bool registered = host != nullptr;
    // The host has to point at this mailbox before the first module registers. The registry lock
    // is held throughout, so a second open cannot change the pointer between two registrations.
    if (host) host->mailbox = mailbox;
    for (int slot = 0; registered && slot <= FORMAT_SLOT_UNIX_MAILBOX; ++slot) {
        format_module_register registration = builtin_registration(slot);
        if (!registration) continue;
        // The systemwide folders live in the configured shared directory,
        // not in the mailbox.
        const char* directory = slot == FORMAT_SLOT_SYSTEMWIDE ? nullptr : mailbox->directory;
        int done = register_format_module(slot, registration, directory, 0, &home->instances[slot]);
        // Only the single-file format is essential: its failure ends the loop and fails the open.
        // Other formats may fail to register and the mailbox opens without them.
        if (slot == FORMAT_SLOT_SINGLE_FILE && !done) registered = false;
    }
    unlock_format_registry();
    if (!registered) return false;
    // Listing the folders needs the instances registered above, and the hierarchy is loaded once
    // the folders are known.
    list_location_folders(mailbox, 0, flags, kListedFolderId);
    load_hierarchy(mailbox);
    return true;
}

DWORD WINAPI mailbox_reaper_thread(void*) {
    // The stop event doubles as the timer. A timeout means one more pass; a set event, or a failed
    // wait, ends the thread without waiting out the period.
    while (WaitForSingleObject(g_reaper_stop, MAILBOX_REAPER_PERIOD * 1000) == WAIT_TIMEOUT)
        reap_idle_mailboxes(static_cast<int32_t>(time(nullptr)));
    return 0;
}

}  // namespace

void lock_format_registry() { EnterCriticalSection(&locks().registry); }
void unlock_format_registry() { LeaveCriticalSection(&locks().registry); }

// Null for a slot without a built-in format; fill_mailbox skips such slots.
format_module_register builtin_registration(int slot) {
    switch (slot) {
    case FORMAT_SLOT_SINGLE_FILE: return single_file_register;
    case FORMAT_SLOT_VERSION2: return fpv2_register;
    case FORMAT_SLOT_NEW_MAIL: return fpln_register;
    case FORMAT_SLOT_SYSTEMWIDE: return fpsw_register;
    case FORMAT_SLOT_UNIX_MAILBOX: return fpux_register;
    default: return nullptr;
    }
}

// Returns the record with one reference added, to be given back through close_mailbox, or null.
// The user and directory checks come before the global lock is taken, so a refused name changes no
// list and no file.
mailbox_record* SERVICE_CALL open_mailbox(const char* user, const char*, int32_t flags) {
    seed_random_from_clock();
    if (!user || !*user) return nullptr;
    char name[sizeof mailbox_record{}.user];
    // Names longer than 47 characters are cut here, before any lookup, so that the list search and
    // the stored user field use the same text.
    lstrcpynA(name, user, sizeof name);
    char answer[260] = "";
    if (is_local_user("", name, answer) <= 0) return nullptr;
    char directory[260];
    if (get_mailbox_path(directory, name, "") != 1 || !directory[0]) return nullptr;
    // A longer path is refused rather than cut, since a shortened one would name a different
    // directory. The field holds 128 bytes, so 127 characters is the longest accepted.
    if (strlen(directory) >= sizeof mailbox_record{}.directory) return nullptr;

    mailbox_record* mailbox = nullptr;
    bool opening_elsewhere = false;
    {
        global_guard guard;
        prepare_lists();
        if (list_node* node = find_node(&g_open, name)) {
            mailbox = record_of(&g_open, node);
            if ((flags & OPEN_MAILBOX_REFUSE_OPEN) || (mailbox->flags & MAILBOX_EXCLUSIVE)) return nullptr;
            // The reference is counted before the wait, so that the record outlives a failed open
            // until this thread has read the result.
            ++mailbox->references;
            if (mailbox->open_state == MAILBOX_READY) return mailbox;
            opening_elsewhere = true;
        } else if (list_node* idle = find_node(&g_idle, name)) {
            // Re-opening an idle mailbox touches no file.
            mailbox = record_of(&g_idle, idle);
            // The record is in neither list between these two calls. If the append fails, nothing
            // would lead to it any more, so it is closed for good.
            dlist_remove(&g_idle, idle);
            if (!dlist_append(&g_open, mailbox, kMailboxId)) {
                free_mailbox(mailbox, false);
                destroy_record(mailbox);
                return nullptr;
            }
            mailbox->idle_since = 0;
            mailbox->references = 1;
            return mailbox;
        } else {
            if (!take_lock_file(directory, name)) return nullptr;
            mailbox = static_cast<mailbox_record*>(tracked_calloc(sizeof(mailbox_record), kMailboxId));
            // A manual-reset event stays set once signalled, so any number of waiting openers
            // pass, including one that starts waiting after the open has finished.
            HANDLE event = mailbox ? CreateEventA(nullptr, TRUE, FALSE, nullptr) : nullptr;
            if (!mailbox || !event || !dlist_append(&g_open, mailbox, kMailboxId)) {
                // The critical section is not initialized yet, so destroy_record must not be used
                // here. The parts are released singly, and the lock file just made is removed.
                if (event) CloseHandle(event);
                tracked_free(mailbox);
                char path[MAX_PATH];
                if (join_path(path, sizeof path, directory, kOwnLock)) DeleteFileA(path);
                return nullptr;
            }
            InitializeCriticalSection(&mailbox->lock);
            mailbox->opened_event = event;
            mailbox->open_state = MAILBOX_OPENING;
            // The record is already in the list while its fields are filled. That works because
            // the global lock is still held, so no search can see an empty user name.
            lstrcpynA(mailbox->user, name, sizeof mailbox->user);
            lstrcpynA(mailbox->directory, directory, sizeof mailbox->directory);
            mailbox->references = 1;
            dlist_init(&mailbox->folders, sizeof(folder_record), LIST_COPY_BLOCK, 0);
        }
    }
    if (opening_elsewhere) {
        // Another thread is opening this mailbox: wait for that open, not
        // for the global lock.
        WaitForSingleObject(mailbox->opened_event, INFINITE);
        global_guard guard;
        if (mailbox->open_state == MAILBOX_READY) return mailbox;
        // Whoever drops the last reference destroys the record. With an opener and two waiters the
        // count is 3: each of them takes one off, and the one that reaches 0 frees it.
        if (--mailbox->references == 0) destroy_record(mailbox);
        return nullptr;
    }

    bool filled = fill_mailbox(mailbox, flags);

    global_guard guard;
    if (filled) {
        mailbox->open_state = MAILBOX_READY;
        SetEvent(mailbox->opened_event);
        return mailbox;
    }
    // The contents and the lock file are released while the record is still listed. Once it is
    // unlinked and the lock is let go, another open of this user starts from the beginning.
    free_mailbox(mailbox, false);
    mailbox->open_state = MAILBOX_FAILED;
    if (list_node* node = node_of(&g_open, mailbox)) dlist_remove(&g_open, node);
    // Signalled only after the state is set and the record is unlinked. Waiters then need the
    // global lock before they can read the state, so they see the finished result.
    SetEvent(mailbox->opened_event);
    if (--mailbox->references == 0) destroy_record(mailbox);
    return nullptr;
}

void SERVICE_CALL close_mailbox(mailbox_record* mailbox, int32_t discard) {
    if (!mailbox) return;
    global_guard guard;
    prepare_lists();
    list_node* node = node_of(&g_open, mailbox);
    // A pointer not in the open list is ignored before anything is read through it, so closing an
    // idle mailbox again does nothing.
    if (!node || mailbox->open_state != MAILBOX_READY) return;
    if (--mailbox->references > 0) return;
    if (g_lingering) {
        mailbox->idle_since = static_cast<int32_t>(time(nullptr));
        // Appended to the idle list before leaving the open list, so a failed append loses
        // nothing: the code falls through to a full close. Locations, module instances and the
        // lock file stay in place while idle; only the open folders are closed. The discard
        // argument has no effect on this path.
        if (dlist_append(&g_idle, mailbox, kMailboxId)) {
            write_hierarchy_file(mailbox);
            for (list_node* at = mailbox->folders.first; at; at = at->next) {
                auto* folder = static_cast<folder_record*>(dlist_element(&mailbox->folders, at));
                if (folder->flags & FOLDER_OPEN) close_folder_for_owner(folder);
            }
            dlist_remove(&g_open, node);
            return;
        }
        mailbox->idle_since = 0;
    }
    dlist_remove(&g_open, node);
    free_mailbox(mailbox, discard != 0);
    destroy_record(mailbox);
}

// A folder takes precedence over the mailbox when both are given; -1 means neither was. The count
// is read without a lock, so it may be out of date when the caller uses it.
int32_t SERVICE_CALL get_use_count(mailbox_record* mailbox, folder_record* folder) {
    if (folder) return folder->open_count;
    if (mailbox) return mailbox->references;
    return -1;
}

// Guards the contents of one mailbox, separately from the global lock. The same thread may lock
// repeatedly, but each success needs its own unlock_mailbox.
int32_t SERVICE_CALL lock_mailbox(mailbox_record* mailbox) {
    if (!mailbox) return 0;
    EnterCriticalSection(&mailbox->lock);
    return 1;
}

int32_t SERVICE_CALL unlock_mailbox(mailbox_record* mailbox) {
    if (!mailbox) return 0;
    LeaveCriticalSection(&mailbox->lock);
    return 1;
}

char* mailbox_file_path(mailbox_record* mailbox, char* out, size_t size, const char* name) {
    if (!mailbox || !out) return nullptr;
    return join_path(out, size, mailbox->directory, name);
}

// Turning lingering off does not empty the idle list. Mailboxes already there remain until the
// reaper, a reopen or close_all_mailboxes takes them.
int mailbox_cache_setting(int mode, int32_t* value) {
    global_guard guard;
    int previous = g_lingering ? 1 : 0;
    if (mode == 0) {
        if (value) *value = g_timeout;
        g_lingering = false;
    } else if (mode == 1) {
        if (value) g_timeout = *value;
        g_lingering = true;
    } else if (value) {
        *value = g_timeout;
    }
    return previous;
}

int reap_idle_mailboxes(int32_t now) {
    global_guard guard;
    prepare_lists();
    int closed = 0;
    for (list_node* node = g_idle.first; node;) {
        mailbox_record* mailbox = record_of(&g_idle, node);
        // Read before the node is removed, as the node must not be used afterwards.
        list_node* next = node->next;
        // Strictly longer than the timeout: with 60 seconds and a mailbox idle since 1000, a pass
        // at 1060 keeps it and one at 1061 closes it.
        if (now - mailbox->idle_since > g_timeout) {
            dlist_remove(&g_idle, node);
            free_mailbox(mailbox, false);
            destroy_record(mailbox);
            ++closed;
        }
        node = next;
    }
    return closed;
}

int start_mailbox_reaper() {
    global_guard guard;
    prepare_lists();
    if (g_reaper) return 1;
    g_reaper_stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!g_reaper_stop) return 0;
    // 100,000 bytes committed; the reservation is the program's default (at
    // least 1 MB), which Windows, unlike Wine, would not give a thread that
    // reserved only what it committed.
    g_reaper = CreateThread(nullptr, 100000, mailbox_reaper_thread, nullptr, 0, nullptr);
    if (!g_reaper) {
        // Both globals are null again after a failure, so a later call can try afresh.
        CloseHandle(g_reaper_stop);
        g_reaper_stop = nullptr;
        return 0;
    }
    return 1;
}

// Open mailboxes are freed whatever their reference count, so callers must be finished with their
// pointers before this runs.
int close_all_mailboxes() {
    if (g_reaper) {
        // The reaper is stopped before the global lock is taken. Its pass needs that lock, so
        // waiting for the thread while holding it would block both until the wait timed out.
        SetEvent(g_reaper_stop);
        WaitForSingleObject(g_reaper, 30000);
        CloseHandle(g_reaper);
        CloseHandle(g_reaper_stop);
        g_reaper = nullptr;
        g_reaper_stop = nullptr;
    }
    global_guard guard;
    prepare_lists();
    while (list_node* node = g_idle.first) {
        mailbox_record* mailbox = record_of(&g_idle, node);
        dlist_remove(&g_idle, node);
        free_mailbox(mailbox, false);
        destroy_record(mailbox);
    }
    // A mailbox still opening is left to its opener.
    for (list_node* node = g_open.first; node;) {
        mailbox_record* mailbox = record_of(&g_open, node);
        if (mailbox->open_state != MAILBOX_READY) {
            node = node->next;
            continue;
        }
        list_node* next = node->next;
        dlist_remove(&g_open, node);
        free_mailbox(mailbox, false);
        destroy_record(mailbox);
        node = next;
    }
    // Nothing is left to use the format blocks: they go too, so that a clean
    // run leaves no allocation behind.
    if (g_open.count == 0 && g_idle.count == 0) {
        lock_format_registry();
        discard_format_modules();
        unlock_format_registry();
    }
    return 1;
}

// Replaces one character with one, so the length never changes: "R&D/Plans" becomes "R+D|Plans".
// Null is handed back as it is.
char* sanitize_folder_name(char* name) {
    if (!name) return name;
    for (char* at = name; *at; ++at) {
        if (*at == '/') *at = '|';
        else if (*at == '&') *at = '+';
    }
    return name;
}

// Mailboxes still being opened are counted too, since they enter the list before they are filled.
int open_mailbox_count() {
    global_guard guard;
    prepare_lists();
    return g_open.count;
}

int idle_mailbox_count() {
    global_guard guard;
    prepare_lists();
    return g_idle.count;
}
