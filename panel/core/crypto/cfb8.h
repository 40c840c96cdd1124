// Cipher feedback mode with 8-bit feedback: a byte stream cipher over a block
// cipher, so the output is exactly as long as the input.
#pragma once

#include <string>

#include "panel/core/crypto/twofish.h"

namespace panel {

class Cfb8 {
public:
    Cfb8(const Twofish& cipher, const Twofish::Block& iv) : cipher_(cipher), register_(iv) {}

    std::string Encrypt(const std::string& plain);
    std::string Decrypt(const std::string& cipher_bytes);

private:
    std::uint8_t Keystream() const { return cipher_.EncryptBlock(register_)[0]; }
    void Shift(std::uint8_t cipher_byte);

    const Twofish& cipher_;
    Twofish::Block register_;
};

}  // namespace panel
