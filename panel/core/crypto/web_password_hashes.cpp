/*
 * Derives the text forms of a password from MD5 and SHA-1 digests. Digests stay raw while they are
 * fed into further phpass rounds and become text only at the end, through hex or encode64. Each
 * salted form carries its salt in the result, because a login check needs it to repeat the
 * computation. Apart from PhpassHash, which is given its salt, the salted forms draw a new one per
 * call through RandomText.
 */
#include "panel/core/crypto/web_password_hashes.h"

#include <stdexcept>

#include "common/crypto/md5.h"
#include "panel/core/crypto/random_password.h"
#include "panel/core/crypto/sha1.h"

namespace panel {
namespace {

constexpr const char* kItoa64 = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr const char* kSaltCharacters = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

std::string md5_raw(const std::string& bytes) {
    md5_context context;
    md5_init(&context);
    md5_update(&context, bytes.data(), static_cast<uint32_t>(bytes.size()));
    std::uint8_t digest[16];
    md5_final(digest, &context);
    return std::string(reinterpret_cast<const char*>(digest), 16);
}

std::string hex(const std::string& raw) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : raw) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// phpass's own base-64 order: least significant bits first.
std::string encode64(const std::string& raw) {
    // Three bytes become four characters without padding, so a 16-byte digest gives 22; a lone
    // 0xFF gives "z1". The first byte is read before any test, so raw must not be empty.
    std::string out;
    std::size_t i = 0;
    const std::size_t count = raw.size();
    auto byte = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(raw[k])); };
    do {
        unsigned value = byte(i++);
        out += kItoa64[value & 0x3f];
        if (i < count) value |= byte(i) << 8;
        out += kItoa64[(value >> 6) & 0x3f];
        // Leaves when the byte just asked for did not exist, as its bits are already out as zeros.
        if (i++ >= count) break;
        if (i < count) value |= byte(i) << 16;
        out += kItoa64[(value >> 12) & 0x3f];
        if (i++ >= count) break;
        out += kItoa64[(value >> 18) & 0x3f];
    } while (i < count);
    return out;
}

}  // namespace

std::string Md5Hex(const std::string& bytes) { return hex(md5_raw(bytes)); }

std::string Sha1Hex(const std::string& bytes) {
    const Sha1Digest digest = Sha1(bytes);
    return hex(std::string(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::string PhpassHash(const std::string& password, const std::string& salt, int rounds_log2, char marker) {
    // The salt has no length mark in the result, so it must have eight characters; 30 is the
    // largest shift that a signed 32-bit long can hold.
    if (salt.size() != 8 || rounds_log2 < 7 || rounds_log2 > 30)
        throw std::invalid_argument("a phpass hash needs eight salt characters and 7 to 30 rounds (log2)");
    std::string digest = md5_raw(salt + password);
    // Each round hashes the raw digest followed by the password; 13 means 8192 rounds after the
    // first hash.
    for (long rounds = 1L << rounds_log2; rounds > 0; --rounds) digest = md5_raw(digest + password);
    // The round count is a single character: 13 is written as 'B', and the whole text has 34
    // characters.
    return std::string("$") + marker + "$" + kItoa64[rounds_log2] + salt + encode64(digest);
}

std::string NewPhpassHash(const std::string& password, char marker) {
    // 2^13 rounds: what the applications themselves use by default.
    return PhpassHash(password, RandomText(8, kItoa64), 13, marker);
}

std::string SaltedMd5After(const std::string& password, int salt_length) {
    const std::string salt = RandomText(salt_length, kSaltCharacters);
    // The salt alphabet has no colon, so the separator cannot be mistaken for part of the salt.
    return Md5Hex(password + salt) + ":" + salt;
}

std::string SaltedMd5Before(const std::string& password, int salt_length) {
    const std::string salt = RandomText(salt_length, kSaltCharacters);
    return Md5Hex(salt + password) + ":" + salt;
}

std::string MediaWikiHash(const std::string& password) {
    const std::string salt = RandomText(8, "0123456789abcdef");
    // The inner digest enters the outer hash as 32 hex characters, not as raw bytes.
    return ":B:" + salt + ":" + Md5Hex(salt + "-" + Md5Hex(password));
}

}  // namespace panel
