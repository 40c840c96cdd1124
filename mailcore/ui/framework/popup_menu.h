// Pop-up menus described in the resource data file.
#pragma once

#include <windows.h>

// A new pop-up menu from the pop-up menu item list of that item number, or
// null when the item is missing. The caller destroys it.
HMENU show_popup_menu_resource(int item);
