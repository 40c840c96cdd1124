// The local-user manager "UADMIN" (frame command 158): the users of the
// built-in database, sorted by name, with Add, Delete and Change. Every
// change is written through to ZEPHML.USR and the users' PASSWD.ZF and the
// core's user cache is reloaded, so the road delivers to a new user at once.
#pragma once

#include <windows.h>

void show_local_users_dialog(HWND frame);
