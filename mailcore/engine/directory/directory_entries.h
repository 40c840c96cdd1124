// The entry points of a directory-service module (QN_*.DLL) as the core
// calls them through GetProcAddress. Declared here once, with their calling
// convention: a module built from this tree checks its exports against them
// (static_assert on std::is_same), which on the 32-bit target, where stdcall
// is part of a function's type, catches a module whose entry would unbalance
// the stack.
#pragma once

#include <windows.h>

#include <cstdint>

#include "mailcore/engine/dates/packed_date.h"
#include "mailcore/engine/directory/directory_module.h"

namespace directory_entry {

typedef int16_t(WINAPI* init_fn)(directory_init_record*);
typedef int16_t(WINAPI* mailbox_fn)(const char*, const char*, char*);
typedef int16_t(WINAPI* is_local_fn)(const char*, const char*, char*);
typedef int16_t(WINAPI* user_begin_fn)(const char*, const char*, char*, int, char*, int, char*, int, void**);
typedef int16_t(WINAPI* user_next_fn)(char*, int, char*, int, char*, int, void*);
typedef void(WINAPI* context_fn)(void*);
typedef void(WINAPI* user_info_fn)(const char*, const char*, char*, int, char*, int, char*, int, uint32_t*);
typedef int16_t(WINAPI* group_begin_fn)(const char*, const char*, char*, uint16_t, void**);
typedef int16_t(WINAPI* group_next_fn)(char*, uint16_t, void*);
typedef int16_t(WINAPI* check_group_fn)(const char*, const char*, const char*);
typedef void(WINAPI* broadcast_fn)(const char*, const char*, const char*);
typedef int16_t(WINAPI* check_password_fn)(const char*, const char*, char*, int);
typedef int16_t(WINAPI* notify_fn)(const char*, const char*, const char*);
typedef int16_t(WINAPI* date_fn)(packed_date*);
typedef int16_t(WINAPI* void_int_fn)();
typedef void(WINAPI* void_fn)();
typedef int16_t(WINAPI* access_begin_fn)(const char*, const char*, void**);
typedef int16_t(WINAPI* info_fn)(char*, int);
typedef int32_t(WINAPI* set_password_fn)(const char*, const char*, const char*, const char*, int);
typedef int32_t(WINAPI* synonym_fn)(char*, const char*);
typedef int32_t(WINAPI* network_fn)(int);

}  // namespace directory_entry
