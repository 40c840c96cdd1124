/*
 * Chains SHA-1, Twofish, CFB and Base64 to store a password and to read it back. Both directions
 * get their stream from with_cipher, which keeps key and IV derivation identical; a change there
 * makes existing stored texts unreadable.
 */
#include "panel/core/crypto/stored_password.h"

#include "panel/core/crypto/base64.h"
#include "panel/core/crypto/cfb8.h"
#include "panel/core/crypto/sha1.h"
#include "panel/core/crypto/twofish.h"

namespace panel {
namespace {

template <typename Work>
std::string with_cipher(const std::string& passphrase, Work work) {
    Sha1Digest key = Sha1(passphrase);
    Twofish cipher(key.data(), key.size());
    // The cipher has expanded the digest into its own key words by now, so this copy is no longer
    // needed.
    key.fill(0);
    // The stream keeps a reference to cipher, so work must use it only during the call and return
    // plain data.
    Cfb8 stream(cipher, cipher.EncryptBlock(Twofish::Block{}));
    return work(stream);  // the cipher's key material is wiped when it goes
}

}  // namespace

std::string EncryptStoredPassword(const std::string& passphrase, const std::string& plain) {
    return Base64Encode(with_cipher(passphrase, [&](Cfb8& s) { return s.Encrypt(plain); }));
}

std::optional<std::string> DecryptStoredPassword(const std::string& passphrase, const std::string& stored) {
    std::optional<std::string> bytes = Base64Decode(stored);
    if (!bytes) return std::nullopt;
    return with_cipher(passphrase, [&](Cfb8& s) { return s.Decrypt(*bytes); });
}

}  // namespace panel
