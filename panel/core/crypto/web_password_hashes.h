// The stored forms of a login password that the web applications of the
// one-click catalogue accept, so that the panel can give each installed
// site an administrator password of its own without storing it in clear.
// Salts are drawn from the system's cryptographic random source.
#pragma once

#include <string>

namespace panel {

// Lower-case hexadecimal MD5 and SHA-1 digests of bytes.
std::string Md5Hex(const std::string& bytes);
std::string Sha1Hex(const std::string& bytes);

// The portable password hash of phpass (iterated MD5): marker "$P$" or
// "$H$" (phpBB's name for the same form), one character for log2 of the
// rounds, eight salt characters, 22 characters of digest.
std::string PhpassHash(const std::string& password, const std::string& salt, int rounds_log2, char marker = 'P');
std::string NewPhpassHash(const std::string& password, char marker = 'P');

// md5(password + salt) ":" salt, with a salt of salt_length characters.
std::string SaltedMd5After(const std::string& password, int salt_length);
// md5(salt + password) ":" salt.
std::string SaltedMd5Before(const std::string& password, int salt_length);

// ":B:" salt ":" md5(salt "-" md5(password)).
std::string MediaWikiHash(const std::string& password);

}  // namespace panel
