// The lists' secret: the key of the hashes that prove an address or an
// approval was made by this server (VERP return addresses, moderator
// approvals). It is the administrator's setting LISTKEY.DAT in the base
// directory: its first line, at least 16 characters. When the file is
// missing the server generates a random key and writes it there, readable
// only by the core's account and the administrators, so the key outlives
// restarts and no two installations share one.
#pragma once

#include <string>
#include <string_view>

constexpr const char* kListKeyFile = "LISTKEY.DAT";

// HMAC-SHA-256 of purpose and text under the key, as the first hex_digits
// lower-case hexadecimal digits (at most 64). Empty when there is no key
// (the file is unreadable, too short, or could not be made): the callers
// then trust nothing.
std::string list_keyed_hash(std::string_view purpose, std::string_view text, size_t hex_digits);

// Compares two hashes in time independent of where they differ, ignoring
// case; false when either is empty.
bool list_hashes_equal(std::string_view a, std::string_view b);
