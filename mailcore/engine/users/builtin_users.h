// The built-in user database of standalone mode: the user list ZEPHML.USR in
// the mailbox root, a PASSWD.ZF in each user's mailbox directory, and the
// mailbox directories themselves (NEWMAIL_PATH expanded with the user name).
// The control panel and the protocol modules read and write the same files.
//
// The core keeps the database in a cache that any thread may read without
// waiting: readers hold a snapshot of it, and every change or reload builds
// a new snapshot and swaps it in, so a snapshot being walked is never freed
// or changed under its reader.
#pragma once

#include <cstddef>
#include <cstdint>

struct list_header;

enum builtin_user_flags : uint32_t { BUILTIN_ADMINISTRATOR = 1 };

// The cache's record. It stays inside the core (no module and no file sees
// it), so the mailbox directory holds a whole Windows path: a base
// directory deep in the file system must not make its users unknown.
struct builtin_user {
    uint32_t flags;  // BUILTIN_ADMINISTRATOR, written as "A"
    char name[48];
    char mailbox[260];
    char full_name[50];
    char password[48];
    char apop_secret[80];
};

enum : uint16_t {
    ALLOC_USER_SCAN = 13400,
    ALLOC_USER_DIALOG_REBUILD = 13402,
    ALLOC_USER_DIALOG_LIST = 13403,
    ALLOC_USER_DIALOG_ADD = 13404,
    ALLOC_USER_RELOAD = 13405,
    ALLOC_USER_CACHE = 13406,
};

// Mailbox directories ------------------------------------------------------------
// The template up to the separator before its first "~8", "~n" or "~N"
// (one at the very start does not count), expanded ("~~" gives "~"). 0 with
// out empty when the template has no user part: there are then no users.
int mailbox_root(char* out, size_t size);
// The template expanded with the user name; 0 when it does not fit.
int user_mailbox_directory(char* out, size_t size, const char* user);

// Names ---------------------------------------------------------------------------------
// 1 when name may be a user of the built-in database: 1 to 47 characters,
// none of ? * % blank tab ~ < > , . / \ ; and no control character.
int builtin_user_name_allowed(const char* name);
// 1 when the full name fits its field (at most 49 characters) and holds no
// ";" or control character; null (no full name) is allowed.
int builtin_full_name_allowed(const char* full_name);

// Scans -----------------------------------------------------------------------------
struct builtin_user_scan;
// First user, 1/0. From the cache when it is loaded, else from the files:
// the lines of ZEPHML.USR whose mailbox directory exists, or without that
// file the subdirectories of the mailbox root (not beginning with ".").
int begin_builtin_user_scan(builtin_user* out, builtin_user_scan** context_out);
int next_builtin_user(builtin_user* out, builtin_user_scan* context);
void end_builtin_user_scan(builtin_user_scan* context);

// 1 when a user is called name (ignoring case) or, with AUTOADDRESS bits 1
// and 2, when name is a form made from the full name.
int find_builtin_user(const char* name, builtin_user* out);

// The user list file ----------------------------------------------------------------
// Parses one line of ZEPHML.USR; 1 for a user line.
int parse_user_line(const char* line, builtin_user* out);
// Appends the user (kind 1 user, 2 administrator) to ZEPHML.USR and the
// cache. 0 when the file cannot be opened for update or the name exists.
int add_builtin_user_entry(const char* name, int kind, const char* full_name);
// Rewrites ZEPHML.USR and every user's PASSWD.ZF from the list of
// builtin_user records. 0 when the user list cannot be written.
int write_builtin_users(const list_header* users);
// The full name written for a user who has none (item 11 of TOLVANE.DAT).
const char* default_full_name();

// Passwords -----------------------------------------------------------------------------
// Reads PASSWD.ZF of a mailbox directory into the record (missing file:
// empty password and secret).
void read_password_file(const char* mailbox, builtin_user* user);
// Writes PASSWD.ZF of the user whole (header, password and secret lines).
int write_password_file(const builtin_user* user);
// key 1 the password (47 characters), 2 the APOP secret (79). 1/0.
int set_builtin_password(const char* user, int key, const char* value);
// mode 1: 1 when text equals the stored password exactly; an empty stored
// password never matches. mode 2: the APOP secret into text (80 bytes).
int check_builtin_password(const char* user, char* text, int mode);

// The cache ------------------------------------------------------------------------------
void load_builtin_users();
// Builds a new cache from the files and swaps it in; 1/0.
int reload_builtin_users();
// Drops the cache (shut-down, tests).
void unload_builtin_users();
int builtin_users_cached();
// A copy of the cached records (or of the files' users when no cache is
// loaded) as a list of builtin_user blocks under the given alloc_id.
int copy_builtin_users(list_header* out, uint16_t id);

// Welcome messages --------------------------------------------------------------------------
// Copies every "*.DMI" of the base directory into the mailbox as
// "D" + 7 characters + ".CNM". The number copied.
int copy_welcome_messages(const char* mailbox);
