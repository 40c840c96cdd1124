// htpasswd as the web server ships it, for the options the panel uses:
// -c (create or replace the file), -b (password as the last argument),
// -i (password from standard input, one line), -s (SHA-1, the only hash
// this stand-in writes; the real tool defaults to MD5), -v (verify).
// Lines are "user:{SHA}base64" with CR LF, as the Windows tool writes them.
#include <windows.h>
#include <wincrypt.h>

#include <string>
#include <vector>

#include "standins/tools/tools.h"

namespace standin {
namespace {

// Turns the 20 bytes of the SHA-1 digest into 28 base64 characters. CRYPT_STRING_NOCRLF is needed
// because the text becomes part of a single line of the password file.
std::string sha1_base64(const std::string& password) {
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    BYTE digest[20] = {};
    DWORD size = sizeof digest;
    CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT);
    CryptCreateHash(provider, CALG_SHA1, 0, 0, &hash);
    CryptHashData(hash, reinterpret_cast<const BYTE*>(password.data()), static_cast<DWORD>(password.size()), 0);
    CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0);
    CryptDestroyHash(hash);
    CryptReleaseContext(provider, 0);
    char text[64] = {};
    DWORD length = sizeof text;
    CryptBinaryToStringA(digest, sizeof digest, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, text, &length);
    return text;
}

}  // namespace

// Works in the order flags, argument count, user name, password, file. Each check that fails
// writes its message and finishes at once, so the file is written only after all of them have
// passed.
int RunHtpasswd(CallRecord& call) {
    bool create = false, batch = false, from_stdin = false, verify = false;
    std::vector<std::string> rest;
    for (const std::string& a : call.arguments()) {
        // Flags end at the first other argument, so in "-b users.txt anna -x1" the password "-x1"
        // is not taken for options.
        if (a.size() > 1 && a[0] == '-' && rest.empty()) {
            // Letters may be joined: "-cb" sets create and batch. 's' and 'm' are accepted but
            // change nothing, as the hash is SHA-1 either way.
            for (char flag : a.substr(1)) {
                if (flag == 'c') create = true;
                else if (flag == 'b') batch = true;
                else if (flag == 'i') from_stdin = true;
                else if (flag == 'v') verify = true;
                else if (flag != 's' && flag != 'm') {
                    call.err(std::string("htpasswd: illegal option -- ") + flag + "\n");
                    return call.finish(1);
                }
            }
        } else {
            rest.push_back(a);
        }
    }
    // File and user make two; -b adds the password as the third.
    if (rest.size() != (batch ? 3u : 2u)) {
        call.err("Usage:\n\thtpasswd [-cimBdpsDv] [-C cost] [-r rounds] passwordfile username\n");
        return call.finish(1);
    }
    const std::string& file = rest[0];
    const std::string& user = rest[1];
    // The first ':' of a line ends the user name, so a name holding one could not be found again.
    if (user.find(':') != std::string::npos) {
        call.err("htpasswd: username contains illegal character ':'\n");
        return call.finish(6);
    }
    std::string password;
    if (batch) {
        password = rest[2];
    } else if (from_stdin) {
        password = call.input();
        // Keeps the first line alone; input without a line break is taken whole, since npos then
        // serves as the length.
        password = password.substr(0, password.find_first_of("\r\n"));
    } else {
        call.err("htpasswd: no password given (a console nobody watches cannot be asked)\n");
        return call.finish(3);
    }
    auto existing = ReadWholeFile(Wide(file));
    // Without -c the file has to exist already, for -v as well.
    if (!create && !existing) {
        call.err("htpasswd: cannot modify file " + file + "; use '-c' to create it\n");
        return call.finish(1);
    }
    // With -c the old lines are not looked at, so the other users in an existing file are dropped.
    std::string lines = create ? std::string() : existing.value_or("");
    std::string kept;
    bool found = false;
    std::size_t start = 0;
    while (start < lines.size()) {
        std::size_t end = lines.find('\n', start);
        if (end == std::string::npos) end = lines.size();
        std::string line = lines.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        // The whole name before ':' has to match, so "ann" does not hit the line of "anna".
        if (line.substr(0, line.find(':')) == user) {
            found = true;
            if (verify) {
                bool match = line.substr(line.find(':') + 1) == "{SHA}" + sha1_base64(password);
                call.err(match ? "Password for user " + user + " correct.\n" : "password verification failed\n");
                return call.finish(match ? 0 : 3);
            }
            // Leaves the old line out of kept; the new one is added after the loop, so an updated
            // user moves to the end of the file.
            continue;
        }
        kept += line + "\r\n";
    }
    // A matching line has already returned from the loop, so reaching this point with -v means
    // that the user is not in the file.
    if (verify) {
        call.err("User " + user + " not found\n");
        return call.finish(6);
    }
    kept += user + ":{SHA}" + sha1_base64(password) + "\r\n";
    if (!WriteWholeFile(Wide(file), kept)) {
        call.err("htpasswd: cannot create file " + file + "\n");
        return call.finish(1);
    }
    call.err((found ? "Updating password for user " : "Adding password for user ") + user + "\n");
    return call.finish(0);
}

}  // namespace standin
