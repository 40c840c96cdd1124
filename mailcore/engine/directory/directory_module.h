// The directory-service module: the first "QN_*.DLL" of the program
// directory, which, once it accepts its initialisation, answers every user
// question of the core. Without one (or with -N) the core is standalone and
// the built-in user database answers. Each wrapper below calls the module's
// entry when it has one and otherwise takes the built-in answer.
//
// Entries are looked up by the names of string list 8 of TOLVANE.DAT; their
// types (sdk/tolvane_module.h) carry the one calling convention of every
// loaded-code entry and return signed 16-bit results unless noted.
#pragma once

#include <cstdint>

#include "sdk/tolvane_module.h"

struct list_header;

// directory_init_record, user_info and the entry types belong to the
// interface for loaded code (sdk/tolvane_module.h).

// Loading ----------------------------------------------------------------------
// Once, while the configuration is read: unless forbidden (-N), loads the
// first QN_*.DLL of the program directory and offers it the initialisation;
// when none accepts, loads the built-in users. Always 1. Later calls do
// nothing.
int load_directory_module(bool forbidden);
void unload_directory_module();
// 1 while the core answers from its own user database.
int directory_standalone();

int directory_module_configure(int query);
int directory_module_info(char* out, int size);
int directory_poll_begin();
void directory_poll_end();
// Non-zero when the module resolved the address (result_out 1024 bytes).
int directory_lookup_synonym(char* result_out, const char* address);

// Users and mailboxes -----------------------------------------------------------
// 1 with the mailbox directory, 0 unknown, -255 the directory cannot answer
// now. path_out holds 260 bytes and is emptied first.
int get_mailbox_path(char* path_out, const char* user, const char* host);
// > 0 local; -255 transient. With the sub-address option the user name is
// cut at its first "+" (in the caller's buffer).
int is_local_user(const char* host, char* user, char* out);
int begin_user_enumeration(const char* host, const char* pattern, char* name_out, int name_size,
                           char* address_out, int address_size, char* full_name_out, int full_name_size,
                           void** context_out);
int next_user(char* name_out, int name_size, char* address_out, int address_size, char* full_name_out,
              int full_name_size, void* context);
int end_user_enumeration(void* context);
// 1 at the first user whose name equals user (ignoring case); the outs may
// be null.
int find_user(const char* host, const char* user, char* name_out, int name_size, char* address_out,
              int address_size, char* full_name_out, int full_name_size);
void get_user_info(const char* user, const char* host, user_info* out);
int begin_group_enumeration(const char* group, const char* host, char* entry_out, int size, void** context_out);
int next_group_member(char* entry_out, int size, void* context);
int end_group_enumeration(void* context);
// Positive: member; -1 without a module (no group restriction).
int check_user_group(const char* host, const char* user, const char* group);
void send_user_broadcast(const char* user, const char* host, const char* text);
// mode 1: 1 when text is the user's password; mode 2: copies the APOP
// secret into text (80 bytes) and answers 1, or empties it and answers 0.
int check_user_password(const char* user, const char* reserved, char* text, int mode);
int set_user_password(const char* user, const char* reserved, const char* text, const char* reserved2, int mode);
int notify_new_mail(const char* message, const char* user, const char* host);
// Non-zero to go on with a delivery; end_user_access always follows one.
int begin_user_access(const char* user, const char* host, void** context);
void end_user_access(void* context);
int network_available(int flag);
// In standalone mode adds a user to the built-in database; 0 while a module
// is active.
int add_builtin_user(const char* user, int kind, const char* full_name, const void* reserved);
