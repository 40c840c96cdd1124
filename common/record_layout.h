// Records that cross into separately built modules (the services table, job
// information, object definitions, the folder-format records ...) have fixed
// byte layouts on the 32-bit Windows target the system ships for. These
// checks hold there; a 64-bit build, made only to run the tests on hosts
// that cannot execute 32-bit code, widens pointers and skips them.
#pragma once

#include <cstddef>

#include "common/time_width.h"

#define VANTORA_TARGET_32 (sizeof(void*) == 4)

#define ASSERT_RECORD_SIZE(type, size)                            \
    static_assert(!VANTORA_TARGET_32 || sizeof(type) == (size), \
                  #type " is " #size " bytes on the 32-bit target")

#define ASSERT_RECORD_OFFSET(type, field, offset)                            \
    static_assert(!VANTORA_TARGET_32 || offsetof(type, field) == (offset), \
                  #type "." #field " is at byte " #offset " on the 32-bit target")
