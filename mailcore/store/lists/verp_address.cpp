/*
 * Builds return addresses that carry a member and a list id under a keyed hash, and takes them
 * apart again. Writing and checking both go through member_hash, so the two sides hash the same
 * text. The long form is verified here, by hashing the decoded member again. The short form names
 * its member only by the hash, so parsing checks its shape and leaves the match to a caller that
 * compares the key with verp_member_key of the list's members.
 */
#include "mailcore/store/lists/verp_address.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/text/case_fold.h"
#include "mailcore/store/lists/list_secret.h"
#include "mailcore/store/mime/base64.h"

namespace {

constexpr const char* kVerpPurpose = "verp";

std::string lower(const char* text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The list id stands in the hashed text, so a hash made for one list does not fit another. Lower
// case keeps it the same when a mail system changes the capitals of the address.
std::string member_hash(const std::string& member, int32_t list_id) {
    return list_keyed_hash(kVerpPurpose, std::to_string(list_id) + "\n" + lower(member.c_str()), kVerpHashDigits);
}

}  // namespace

std::string make_verp_address(const char* member_address, int32_t list_id, const char* host) {
    std::string member = member_address ? member_address : "";
    std::string hash = member_hash(member, list_id);
    if (hash.empty()) return "";
    // BASE64 writes 4 characters for each started group of 3 bytes: a 20-byte address takes 4 * 7
    // = 28, and one more for the terminator.
    std::vector<char> encoded(4 * ((member.size() + 2) / 3) + 1);
    encode_base64(encoded.data(), member.data(), static_cast<int>(member.size()));
    std::string local = std::string("verp.") + encoded.data() + "." + std::to_string(list_id) + "." + hash;
    // Prefix, dots and hash take 23 characters. With a 4-digit list id 37 are left, enough for 36
    // of BASE64 or a 27-byte address; 28 bytes need 40 and get the short form.
    if (local.size() > kMaxLocalPart) local = "verp.-" + hash + "." + std::to_string(list_id);
    return local + "@" + host;
}

std::string verp_member_key(const char* member_address, int32_t list_id) {
    return member_hash(member_address ? member_address : "", list_id);
}

verp_parse_result parse_verp_address(const char* address, verp_fields* out) {
    if (!address || !starts_with_nocase(address, "verp.")) return VERP_NOT_VERP;
    std::string local = address + 5;
    local = local.substr(0, local.find('@'));
    size_t dot = local.find('.');
    if (dot == std::string::npos || dot == 0) return VERP_NOT_VERP;
    std::string encoded = local.substr(0, dot);
    std::string rest = local.substr(dot + 1);
    size_t id_end = rest.find('.');
    std::string id_text = rest.substr(0, id_end);
    if (id_text.empty()) return VERP_NOT_VERP;
    out->list_id = static_cast<int32_t>(std::strtol(id_text.c_str(), nullptr, 10));
    if (out->list_id == 0) return VERP_NO_LIST;
    out->hash = id_end == std::string::npos ? "" : rest.substr(id_end + 1);
    // A hyphen is not in the standard BASE64 alphabet, so it tells the short form from an encoded
    // member.
    if (encoded[0] == '-') {
        out->member_key = encoded.substr(1);
        if (out->member_key.size() != kVerpHashDigits || !out->hash.empty()) return VERP_FORGED;
        for (char c : out->member_key)
            if (!std::isxdigit(static_cast<unsigned char>(c))) return VERP_FORGED;
        return VERP_GENUINE;
    }
    if (encoded.size() % 4 != 0 || encoded.size() > 1024) return VERP_FORGED;
    std::vector<char> decoded(encoded.size() + 1);
    int length = 0;
    if (decode_base64_text(decoded.data(), encoded.c_str(), nullptr, &length) != 1) return VERP_FORGED;
    out->member.assign(decoded.data(), static_cast<size_t>(length));
    // A NUL inside the member would end it early wherever it is used as a C string, member_hash
    // included.
    if (out->member.empty() || out->member.find('\0') != std::string::npos) return VERP_FORGED;
    std::string expected = member_hash(out->member, out->list_id);
    return list_hashes_equal(expected, out->hash) ? VERP_GENUINE : VERP_FORGED;
}
