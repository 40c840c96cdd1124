// Changes to the loaded cache, made copy-on-write by the user database's own
// units; no-ops while no cache is loaded.
#pragma once

#include "mailcore/engine/users/builtin_users.h"

// Replaces the cached record of the same name (ignoring case).
void update_cached_user(const builtin_user& user);
void append_cached_user(const builtin_user& user);
// 1 with the cached user of that name (ignoring case), 0 when there is
// none, -1 while no cache is loaded.
int find_cached_user_by_name(const char* name, builtin_user* out);
