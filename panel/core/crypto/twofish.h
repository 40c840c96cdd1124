// The Twofish block cipher (128-bit blocks, keys of up to 256 bits).
//
// The panel's stored passwords are keyed with a 160-bit SHA-1 digest. Twofish
// defines keys of any length up to 256 bits by padding with zero bytes to the
// next of 128, 192 or 256 bits; libraries that take only 128 or 256-bit keys
// cannot read those passwords, so the cipher is ours.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace panel {

class Twofish {
public:
    static constexpr std::size_t kBlockSize = 16;
    using Block = std::array<std::uint8_t, kBlockSize>;

    // key_len is 1 to 32 bytes; shorter keys are padded with zero bytes.
    Twofish(const std::uint8_t* key, std::size_t key_len);
    ~Twofish();
    Twofish(const Twofish&) = delete;
    Twofish& operator=(const Twofish&) = delete;

    Block EncryptBlock(const Block& plain) const;

    // Overwrites the key material; the object encrypts nothing useful after.
    void Wipe();

private:
    std::uint32_t g(std::uint32_t x) const;

    std::uint32_t subkeys_[40];
    std::uint32_t sbox_key_[4];
    int key_words_;  // k: 2, 3 or 4 words of 64 bits
};

}  // namespace panel
