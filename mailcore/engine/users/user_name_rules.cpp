#include <cstring>

#include "mailcore/engine/users/builtin_users.h"

namespace {

// A name lands in a path (the mailbox template) and in a field of
// ZEPHML.USR, so it may hold no path or field separator, no wildcard or
// template escape and no line break.
constexpr const char kRefusedInUserName[] = "?*% \t~<>,./\\;";

bool has_control_character(const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++)
        if (*p < 0x20 || *p == 0x7f) return true;
    return false;
}

}  // namespace

int builtin_user_name_allowed(const char* name) {
    if (!name || !*name || std::strlen(name) >= sizeof builtin_user{}.name) return 0;
    if (std::strpbrk(name, kRefusedInUserName) || has_control_character(name)) return 0;
    return 1;
}

int builtin_full_name_allowed(const char* full_name) {
    if (!full_name) return 1;
    if (std::strlen(full_name) >= sizeof builtin_user{}.full_name) return 0;
    return std::strchr(full_name, ';') || has_control_character(full_name) ? 0 : 1;
}
