// GNU libiconv's entry points as the charset layer calls them through
// GetProcAddress: plain C functions (cdecl). Declared here once; a module
// built from this tree that stands in for the library checks its exports
// against them with static_assert, which on the 32-bit target, where the
// calling convention is part of a function's type, catches a stdcall slip.
#pragma once

#include <cstddef>

namespace iconv_entry {

using OpenFn = void*(__cdecl*)(const char* tocode, const char* fromcode);
using ConvertFn = size_t(__cdecl*)(void* cd, const char** inbuf, size_t* inleft, char** outbuf,
                                   size_t* outleft);
using CloseFn = int(__cdecl*)(void* cd);
using ControlFn = int(__cdecl*)(void* cd, int request, void* argument);

}  // namespace iconv_entry
