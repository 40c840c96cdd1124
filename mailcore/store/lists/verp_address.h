// VERP return addresses of list copies: "verp.<member>.<list id>.<hash>@host"
// with the member's address in BASE64 and a keyed hash of the list id and
// the member's address. Only the server can make the hash, so a bounce
// addressed to a made-up VERP address cannot count against anyone. A local
// part may hold 64 characters at most: for a member address too long for
// that, the form is "verp.-<hash>.<list id>@host", and the bounce finds its
// member by the hash.
#pragma once

#include <cstdint>
#include <string>

constexpr size_t kVerpHashDigits = 16;

// The return address for the member's copies of the list (empty when the
// lists' key is not available).
std::string make_verp_address(const char* member_address, int32_t list_id, const char* host);

constexpr size_t kMaxLocalPart = 64;

struct verp_fields {
    std::string member;  // the decoded member address; "" in the short form
    std::string member_key;  // the short form's hash: the member is the one it names
    int32_t list_id = 0;
    std::string hash;
};

enum verp_parse_result {
    VERP_NOT_VERP,   // not "verp." with its fields: not ours to handle
    VERP_NO_LIST,    // a list id of 0
    VERP_FORGED,     // bad BASE64, or a hash this server did not make
    VERP_GENUINE,
};

// Splits a local part or whole address beginning with "verp." (any case)
// and checks its hash.
verp_parse_result parse_verp_address(const char* address, verp_fields* out);

// The keyed hash of a member for the list, as the short form carries it.
std::string verp_member_key(const char* member_address, int32_t list_id);
