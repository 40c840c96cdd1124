// Address classification: what the core does with an address it routes.
#pragma once

enum address_class : int {
    ADDRESS_LOCAL = 1,       // user_out: the local target
    ADDRESS_ALIASED = 2,     // an alias to a non-local address, or "<>"
    ADDRESS_NON_LOCAL = 0,
    ADDRESS_REFUSED = -1,    // unparsable, a special target given directly, unknown user
    ADDRESS_TRY_LATER = -255,
};

constexpr int kResolvedUserSize = 1024;
constexpr int kResolvedHostSize = 128;

// resolve_address at depth 0. user_out holds 1024 bytes, host_out 128.
int classify_address(const char* address, char* user_out, char* host_out);
// depth counts alias steps; above 4 the chain is broken off.
int resolve_address(const char* address, char* user_out, char* host_out, int* depth);

// 1 when text (leading blanks and a double quote skipped) begins with one
// of "file:", "tfile:", "public:", "daemon:", "filter:", ignoring case.
int is_special_target(const char* text);
