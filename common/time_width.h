// time_t is 64 bits on every target. mingw-w64 with msvcrt makes it 32 bits
// in a 32-bit build unless __MINGW_USE_VC2005_COMPAT is defined (the top-level
// CMakeLists.txt does): past January 2038 localtime() would then return null
// and mktime() -1. With the definition, time(), localtime(), mktime() and
// their kin call msvcrt's 64-bit functions.
#pragma once

#include <ctime>

static_assert(sizeof(std::time_t) == 8, "time_t must be 64 bits (define __MINGW_USE_VC2005_COMPAT)");
