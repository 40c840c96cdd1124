// Printing a text of any length on a console object (MCONSOLE), whose
// "Print" takes at most 1,024 bytes at a time.
#pragma once

#include <cstddef>

#include "mailcore/engine/objects/oif_records.h"

// Prints in pieces cut after a line end where one lies in the second half of
// a piece, so lines stay whole; 1 when every piece was taken.
int print_on_console(oif_handle console, const char* text, size_t length);
