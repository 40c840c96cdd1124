/*
 * Prepares what the MySQL tools and server read: option-file text, SQL literals and identifiers,
 * each escaped by its own reader's rules, so the helpers are not interchangeable. The option file
 * object composes its text, builds an access list, creates the file and closes it, all in the
 * constructor; the destructor deletes it. The object must therefore outlive the tool that reads
 * the file.
 */
#include "panel/core/tools/mysql_client.h"

#include <windows.h>
#include <aclapi.h>

#include <memory>
#include <stdexcept>

#include "panel/core/crypto/random_password.h"
#include "panel/core/text/code_page.h"

namespace panel {
namespace {

// Escapes as the option-file reader unescapes inside a quoted value.
std::string option_value(const std::string& value) {
    // The quotes keep a # or outer blanks in the value, which the reader would otherwise take for
    // a comment or trim. The value a"b\c is written as "a\"b\\c".
    std::string out = "\"";
    for (char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

// Takes the error code as an argument so that callers can save it before their cleanup calls
// replace it.
std::runtime_error file_error(const std::wstring& path, DWORD code) {
    return std::runtime_error(ToCodePage(path, CP_UTF8) + ": cannot be written (error " + std::to_string(code) + ")");
}

// A security descriptor whose access list grants the current account full
// access and nobody else anything (nothing inherited from the folder).
class OwnerOnly {
public:
    OwnerOnly() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        DWORD size = 0;
        // Meant to fail: with no buffer it only reports the size needed.
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        user_.reset(new BYTE[size]);
        bool ok = GetTokenInformation(token, TokenUser, user_.get(), size, &size);
        CloseHandle(token);
        if (!ok) return;
        PSID sid = reinterpret_cast<TOKEN_USER*>(user_.get())->User.Sid;
        // ACCESS_ALLOWED_ACE already counts the first four bytes of the SID, so the sum has four
        // to spare: a 28-byte SID gives 8 + 12 + 28 = 48, where 44 would do.
        DWORD acl_size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid);
        acl_.reset(new BYTE[acl_size]);
        PACL acl = reinterpret_cast<PACL>(acl_.get());
        if (!InitializeAcl(acl, acl_size, ACL_REVISION) || !AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid))
            return;
        // The descriptor only points at the list, and the attributes only point at the descriptor,
        // so this object must stay alive and in place until the file is created. The protected
        // flag is what keeps the folder's inheritable entries out.
        if (!InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
            !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
            !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
            return;
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = &descriptor_;
        attributes_.bInheritHandle = FALSE;
        ready_ = true;
    }
    SECURITY_ATTRIBUTES* attributes() { return ready_ ? &attributes_ : nullptr; }

private:
    std::unique_ptr<BYTE[]> user_;
    std::unique_ptr<BYTE[]> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
    bool ready_ = false;
};

}  // namespace

std::string MysqlOptionFileText(const std::string& user, const std::string& password) {
    return "[client]\r\nuser=" + option_value(user) + "\r\npassword=" + option_value(password) + "\r\n";
}

// The text it's becomes 'it\'s'. Working byte by byte suits UTF-8, whose multi-byte characters
// hold no byte below 0x80. The backslash forms count only while the server's NO_BACKSLASH_ESCAPES
// mode is off.
std::string SqlStringLiteral(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        switch (c) {
            case '\'': out += "\\'"; break;
            case '\\': out += "\\\\"; break;
            case '\0': out += "\\0"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\x1a': out += "\\Z"; break;
            default: out += c;
        }
    }
    return out + "'";
}

// A name a`b becomes `a``b`; a backslash has no special meaning between back-quotes and stays
// single.
std::string SqlIdentifier(const std::string& name) {
    std::string out = "`";
    for (char c : name) {
        if (c == '`') out += '`';
        out += c;
    }
    return out + "`";
}

MysqlOptionFile::MysqlOptionFile(const std::wstring& folder, const std::string& user, const std::string& password) {
    std::wstring base = folder;
    if (!base.empty() && base.back() != L'\\') base += L'\\';
    const std::string text = MysqlOptionFileText(user, password);
    OwnerOnly security;
    // A fresh random name, created only if it does not exist yet: nobody can
    // have prepared a file or link under it for us to write through.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string random = RandomPassword(16, false);
        std::wstring candidate = base + L"vantora-" + std::wstring(random.begin(), random.end()) + L".cnf";
        HANDLE file = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, security.attributes(), CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            // Only a name already taken is worth another try; any other error would come back
            // under the next name too.
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            throw file_error(candidate, GetLastError());
        }
        // Set before writing, but a constructor that throws never reaches its destructor, so the
        // failure branch below deletes the file itself.
        path_ = candidate;
        DWORD wrote = 0;
        bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) && wrote == text.size();
        DWORD code = GetLastError();
        // The file was opened with no sharing, so a tool could not open it until this handle is
        // closed.
        CloseHandle(file);
        if (!ok) {
            DeleteFileW(path_.c_str());
            throw file_error(path_, code);
        }
        return;
    }
    throw file_error(base + L"vantora-*.cnf", ERROR_FILE_EXISTS);
}

MysqlOptionFile::~MysqlOptionFile() {
    if (!path_.empty()) DeleteFileW(path_.c_str());
}

}  // namespace panel
