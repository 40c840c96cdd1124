// A definition's type list: comma-separated type names such as
// "_CONTAINER,GLOBAL".
#pragma once

#include <cstddef>

// Whether one element of the list, without surrounding blanks, tabs and line
// ends, equals the name without regard to case. The list is read up to its
// terminator or width characters.
bool type_list_has(const char* types, size_t width, const char* name);
