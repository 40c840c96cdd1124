/*
 * XORs each byte with the first byte of the encrypted register, then shifts the ciphertext byte
 * into that register. Both directions therefore need only the block cipher's encryption. The
 * register is not reset between calls, so a further call continues the stream instead of starting
 * again at the IV.
 */
#include "panel/core/crypto/cfb8.h"

#include <algorithm>

namespace panel {

void Cfb8::Shift(std::uint8_t cipher_byte) {
    std::copy(register_.begin() + 1, register_.end(), register_.begin());
    register_.back() = cipher_byte;
}

std::string Cfb8::Encrypt(const std::string& plain) {
    std::string out(plain.size(), '\0');
    for (std::size_t i = 0; i < plain.size(); ++i) {
        auto c = static_cast<std::uint8_t>(static_cast<std::uint8_t>(plain[i]) ^ Keystream());
        out[i] = static_cast<char>(c);
        Shift(c);
    }
    return out;
}

std::string Cfb8::Decrypt(const std::string& cipher_bytes) {
    std::string out(cipher_bytes.size(), '\0');
    for (std::size_t i = 0; i < cipher_bytes.size(); ++i) {
        auto c = static_cast<std::uint8_t>(cipher_bytes[i]);
        out[i] = static_cast<char>(c ^ Keystream());
        // The incoming ciphertext byte is fed back, not the plain one, so that the register
        // follows the same states as in Encrypt.
        Shift(c);
    }
    return out;
}

}  // namespace panel
