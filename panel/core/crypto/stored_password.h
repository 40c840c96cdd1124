// The reversible cipher for the passwords the panel keeps in its settings
// database: Twofish keyed with the SHA-1 digest of a passphrase, the IV being
// that cipher's encryption of a zero block, CFB with 8-bit feedback, stored as
// Base64. Each call starts from the same IV, so equal passwords give equal
// stored texts; stored texts are only readable with the passphrase they were
// written under.
#pragma once

#include <optional>
#include <string>

namespace panel {

// The passphrase an installation uses unless its settings name another.
inline constexpr const char* kDefaultPasswordPassphrase = "trolfeqnab%%%/~886622";

std::string EncryptStoredPassword(const std::string& passphrase, const std::string& plain);

// Empty when the stored text is not Base64. A text written under another
// passphrase decrypts to bytes that are not the password; nothing can tell.
std::optional<std::string> DecryptStoredPassword(const std::string& passphrase, const std::string& stored);

}  // namespace panel
