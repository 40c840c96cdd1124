/*
 * Routes questions about users, groups, mailboxes and passwords through a table of function
 * pointers taken from one loaded DLL, with the built-in users behind some of them.
 * load_directory_module either fills that table or loads the built-in users, and records the
 * choice in standalone. A wrapper fetches its slot by index; when the slot is null it returns a
 * fixed default or, for the mailbox, local-user, enumeration and password calls, may turn to the
 * built-in users. The table is plain shared memory without a lock, so loading and unloading must
 * not overlap with calls to the wrappers.
 */
#include "mailcore/engine/directory/directory_module.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/dates/packed_date.h"
#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/resource/resource_file.h"
#include "mailcore/engine/scan/find_files.h"
#include "mailcore/engine/services/services_table.h"
#include "common/text/case_fold.h"
#include "mailcore/engine/users/builtin_users.h"

namespace {

constexpr int kEntryNamesItem = 8;
constexpr int kEntryCount = 25;

// Each value is both a slot in entries and the position of the entry's name in the string list, so
// the order here must match that list. Members without a number count on from the one before:
// E_IS_LOCAL is 3 and E_NETWORK is 24, the last slot kEntryCount allows.
enum entry : int {
    E_INIT = 0, E_MAILBOX = 2, E_IS_LOCAL, E_USER_BEGIN, E_USER_NEXT, E_USER_END, E_USER_INFO,
    E_GROUP_BEGIN, E_GROUP_NEXT, E_GROUP_END, E_CHECK_GROUP, E_BROADCAST, E_CHECK_PASSWORD,
    E_NOTIFY, E_DATE, E_POLL_BEGIN, E_POLL_END, E_ACCESS_BEGIN, E_ACCESS_END, E_CONFIGURE,
    E_INFO, E_SET_PASSWORD, E_SYNONYM, E_NETWORK,
};

HMODULE module = nullptr;
// A null slot means that the module lacks the entry or that no module is loaded. Slot 0 stays
// null, because try_module fetches and calls the init entry directly.
FARPROC entries[kEntryCount] = {};
// True from the start, so that calls made before loading do not count on a module.
std::atomic<bool> standalone{true};
std::atomic<bool> loaded_once{false};

// The cast checks nothing: T must have the exact parameters and calling convention of the entry at
// index. A null slot comes back as a null T, which callers test before the call.
template <typename T>
T entry_of(int index) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(entries[index]));
}

// The module's clock as the source of get_packed_date, which ignores an
// answer with an impossible date.
int module_date_source(packed_date* out) {
    auto get_date = entry_of<directory_date_entry>(E_DATE);
    return get_date ? get_date(out) : 0;
}

// Loads the DLL found and offers it the initialisation; true when accepted.
bool try_module(const char* dll_name) {
    char path[MAX_PATH];
    if (!program_dir_path(path, sizeof path, dll_name)) return false;
    HMODULE dll = LoadLibraryA(path);
    if (!dll) return false;
    resource_string_list* names = load_resource_string_list(kEntryNamesItem, nullptr);
    bool accepted = false;
    // Without the name list no entry can be found, so the DLL is turned down and freed below.
    if (names && names->count > 0) {
        directory_init_record record{};
        record.one = 1;
        std::snprintf(record.base_directory, sizeof record.base_directory, "%s", base_directory());
        record.domains = local_mail_config().domain_list;
        record.groups = local_mail_config().group_list;
        services_table table;
        build_services_table(&table);
        record.services = &table;
        auto init = reinterpret_cast<directory_init_entry>(reinterpret_cast<void*>(GetProcAddress(dll, names->strings[0])));
        // A missing init entry counts as a refusal, just like a result of 0. The handle and the
        // table are set only after acceptance, so a refused DLL leaves no pointers behind.
        if (init && init(&record) != 0) {
            accepted = true;
            module = dll;
            // An export that is not found stores null, and a list shorter than kEntryCount leaves
            // the remaining slots null. Both cases lead the wrappers to their fallback.
            for (int i = 1; i < kEntryCount && i < names->count; i++) entries[i] = GetProcAddress(dll, names->strings[i]);
        }
    }
    if (names) tracked_free(names);
    if (!accepted) FreeLibrary(dll);
    return accepted;
}

// Gives a built-in user the same three texts a module would deliver. Each output is optional (null
// or a size of 0 skips it) and is cut to its size: user "anna" at "example.org" with an
// address_size of 8 yields "anna@ex".
void fill_from_builtin(const builtin_user& user, char* name_out, int name_size, char* address_out,
                       int address_size, char* full_name_out, int full_name_size) {
    if (name_out && name_size > 0) std::snprintf(name_out, static_cast<size_t>(name_size), "%s", user.name);
    if (address_out && address_size > 0)
        std::snprintf(address_out, static_cast<size_t>(address_size), "%s@%s", user.name,
                      local_mail_config().myname.c_str());
    if (full_name_out && full_name_size > 0)
        std::snprintf(full_name_out, static_cast<size_t>(full_name_size), "%s", user.full_name);
}

}  // namespace

int load_directory_module(bool forbidden) {
    // The exchange lets exactly one caller through, even when two arrive together. The other
    // returns at once, possibly before the first has finished loading.
    if (loaded_once.exchange(true)) return 1;
    standalone = true;
    if (!forbidden) {
        char pattern[MAX_PATH];
        find_record found{};
        if (program_dir_path(pattern, sizeof pattern, "QN_*.DLL") && find_first_file(pattern, &found, 0) == 0) {
            // Only the first match is tried. If it refuses, standalone stays true and the built-in
            // users are loaded below; no second DLL is looked for.
            if (try_module(found.name)) standalone = false;
            find_close(&found);
        }
    }
    if (standalone) {
        load_builtin_users();
    } else if (entries[E_DATE]) {
        set_packed_date_source(module_date_source);
    }
    return 1;
}

void unload_directory_module() {
    if (module) {
        // The date source calls into the DLL, so it is taken out before the library is freed;
        // otherwise the next date query could jump into unmapped code.
        set_packed_date_source(nullptr);
        FreeLibrary(module);
    }
    module = nullptr;
    std::memset(entries, 0, sizeof entries);
    standalone = true;
    // Allows load_directory_module to run in full again after an unload.
    loaded_once = false;
    unload_builtin_users();
}

int directory_standalone() { return standalone ? 1 : 0; }

int directory_module_configure(int query) {
    // Query 1 only asks whether the module can be configured. Any other value runs the entry, and
    // 0 then means that there was none to run.
    if (query == 1) return entries[E_CONFIGURE] ? 1 : 0;
    if (!entries[E_CONFIGURE]) return 0;
    entry_of<directory_void_entry>(E_CONFIGURE)();
    return 1;
}

int directory_module_info(char* out, int size) {
    if (size > 0) out[0] = '\0';
    auto info = entry_of<directory_info_entry>(E_INFO);
    return info ? info(out, size) : 0;
}

// Answers 1 without an entry, so a missing module does not hold up polling.
int directory_poll_begin() {
    auto begin = entry_of<directory_query_entry>(E_POLL_BEGIN);
    return begin ? begin() : 1;
}

void directory_poll_end() {
    if (auto end = entry_of<directory_void_entry>(E_POLL_END)) end();
}

int directory_lookup_synonym(char* result_out, const char* address) {
    auto lookup = entry_of<directory_synonym_entry>(E_SYNONYM);
    return lookup ? lookup(result_out, address) : 0;
}

int get_mailbox_path(char* path_out, const char* user, const char* host) {
    path_out[0] = '\0';
    if (auto mailbox = entry_of<directory_mailbox_entry>(E_MAILBOX)) return mailbox(user, host, path_out);
    builtin_user found;
    // The built-in users are asked only in standalone mode. A loaded module without this entry
    // makes every user unknown, so the two user sets never mix here.
    if (!standalone || !find_builtin_user(user, &found)) return 0;
    std::snprintf(path_out, 260, "%s", found.mailbox);
    return 1;
}

int is_local_user(const char* host, char* user, char* out) {
    if (local_mail_config().autoaddress & AUTOADDRESS_SUBADDRESS) {
        // The cut comes before either lookup, so the module and the built-in users both see the
        // short name: "bob+lists" is looked up as "bob".
        if (char* plus = std::strchr(user, '+')) *plus = '\0';
    }
    if (auto is_local = entry_of<directory_is_local_entry>(E_IS_LOCAL)) return is_local(host, user, out);
    builtin_user found;
    return standalone ? find_builtin_user(user, &found) : 0;
}

// Starts a listing and delivers its first user at once; next_user goes on from the context, and
// end_user_enumeration finishes it. The built-in scan takes neither host nor pattern, so it is not
// narrowed by them.
int begin_user_enumeration(const char* host, const char* pattern, char* name_out, int name_size, char* address_out,
                           int address_size, char* full_name_out, int full_name_size, void** context_out) {
    if (auto begin = entry_of<directory_user_begin_entry>(E_USER_BEGIN))
        return begin(host, pattern, name_out, name_size, address_out, address_size, full_name_out, full_name_size,
                     context_out);
    *context_out = nullptr;
    if (!standalone) return 0;  // a module without the entry: nobody to list
    builtin_user user;
    builtin_user_scan* scan;
    int found = begin_builtin_user_scan(&user, &scan);
    *context_out = scan;
    if (found) fill_from_builtin(user, name_out, name_size, address_out, address_size, full_name_out, full_name_size);
    return found;
}

int next_user(char* name_out, int name_size, char* address_out, int address_size, char* full_name_out,
              int full_name_size, void* context) {
    if (auto next = entry_of<directory_user_next_entry>(E_USER_NEXT))
        return next(name_out, name_size, address_out, address_size, full_name_out, full_name_size, context);
    builtin_user user;
    int found = next_builtin_user(&user, static_cast<builtin_user_scan*>(context));
    if (found) fill_from_builtin(user, name_out, name_size, address_out, address_size, full_name_out, full_name_size);
    return found;
}

int end_user_enumeration(void* context) {
    if (auto end = entry_of<directory_context_entry>(E_USER_END)) {
        end(context);
        return 1;
    }
    end_builtin_user_scan(static_cast<builtin_user_scan*>(context));
    return 1;
}

int find_user(const char* host, const char* user, char* name_out, int name_size, char* address_out,
              int address_size, char* full_name_out, int full_name_size) {
    char scratch[256];
    // The comparison below needs the name, so a caller that does not want it gets a local buffer
    // instead.
    if (!name_out) {
        name_out = scratch;
        name_size = sizeof scratch;
    }
    void* context = nullptr;
    int found = 0;
    // The loop ends without another next_user call once a name matches, so the outputs still hold
    // that user. Without a match they may hold the last user listed. A negative result such as
    // -255 ends the search too and is reported as 0, the same as not found.
    for (int more = begin_user_enumeration(host, nullptr, name_out, name_size, address_out, address_size,
                                           full_name_out, full_name_size, &context);
         more > 0 && !found;) {
        if (compare_text_nocase(name_out, user) == 0) found = 1;
        else more = next_user(name_out, name_size, address_out, address_size, full_name_out, full_name_size, context);
    }
    end_user_enumeration(context);
    return found;
}

void get_user_info(const char* user, const char* host, user_info* out) {
    // Clearing first means that a caller gets empty texts and zero flags when there is no entry to
    // fill them.
    std::memset(out, 0, sizeof *out);
    if (auto info = entry_of<directory_user_info_entry>(E_USER_INFO))
        info(user, host, out->first_text, 60, out->forward_to, 60, out->third_text, 60, &out->flags);
}

int begin_group_enumeration(const char* group, const char* host, char* entry_out, int size, void** context_out) {
    auto begin = entry_of<directory_group_begin_entry>(E_GROUP_BEGIN);
    // The entry takes host before group, the reverse of this function. The size travels as 16
    // bits, so it must not exceed 65535. Without an entry context_out is not written.
    return begin ? begin(host, group, entry_out, static_cast<uint16_t>(size), context_out) : 0;
}

int next_group_member(char* entry_out, int size, void* context) {
    auto next = entry_of<directory_group_next_entry>(E_GROUP_NEXT);
    return next ? next(entry_out, static_cast<uint16_t>(size), context) : 0;
}

int end_group_enumeration(void* context) {
    if (auto end = entry_of<directory_context_entry>(E_GROUP_END)) end(context);
    return 0;
}

int check_user_group(const char* host, const char* user, const char* group) {
    auto check = entry_of<directory_check_group_entry>(E_CHECK_GROUP);
    // The entry expects group before user, so the last two arguments change places. The -1 also
    // covers a module that lacks this entry.
    return check ? check(host, group, user) : -1;
}

void send_user_broadcast(const char* user, const char* host, const char* text) {
    if (auto broadcast = entry_of<directory_broadcast_entry>(E_BROADCAST)) broadcast(user, host, text);
}

int check_user_password(const char* user, const char* reserved, char* text, int mode) {
    // Decided by standalone and not by the slot: a module without the entry answers 0, and the
    // built-in passwords are not consulted in its place.
    if (!standalone) {
        auto check = entry_of<directory_check_password_entry>(E_CHECK_PASSWORD);
        return check ? check(user, reserved, text, mode) : 0;
    }
    return check_builtin_password(user, text, mode);
}

int set_user_password(const char* user, const char* reserved, const char* text, const char* reserved2, int mode) {
    if (!standalone) {
        auto set = entry_of<directory_set_password_entry>(E_SET_PASSWORD);
        return set ? set(user, reserved, text, reserved2, mode) : 0;
    }
    // The built-in call takes the mode before the text and has no use for the two reserved
    // arguments.
    return set_builtin_password(user, mode, text);
}

int notify_new_mail(const char* message, const char* user, const char* host) {
    auto notify = entry_of<directory_notify_entry>(E_NOTIFY);
    return notify ? notify(message, user, host) : 0;
}

int begin_user_access(const char* user, const char* host, void** context) {
    auto begin = entry_of<directory_access_begin_entry>(E_ACCESS_BEGIN);
    // The default is 1, so delivery goes on when nobody controls access. The context is not
    // written in that case.
    return begin ? begin(user, host, context) : 1;
}

void end_user_access(void* context) {
    if (auto end = entry_of<directory_context_entry>(E_ACCESS_END)) end(context);
}

int network_available(int flag) {
    auto available = entry_of<directory_network_entry>(E_NETWORK);
    // Without an entry to ask, the network counts as available.
    return available ? available(flag) : 1;
}

int add_builtin_user(const char* user, int kind, const char* full_name, const void*) {
    // Refused while a module is active, since the lookups above would not consult the built-in
    // users then.
    return standalone ? add_builtin_user_entry(user, kind, full_name) : 0;
}
