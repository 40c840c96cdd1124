/*
 * Creates, changes and removes the files behind a mail account: mailbox folder, password file,
 * user list line and SMTP password line. Work on a mailbox or its password file first goes through
 * Mailbox, which yields a folder directly inside MAIL or refuses the name. The two text files are
 * edited by reading all lines, changing the list and writing it back. Text goes out in the system
 * code page and comes back as wide text. The class holds only the folder path, so each call sees
 * the files as they are at that moment.
 */
#include "panel/dialogs/mail/mail_account_files.h"

#include <windows.h>
#include <shellapi.h>

#include <stdexcept>
#include <vector>

#include "common/text/case_fold.h"
#include "mailcore/engine/users/builtin_users.h"
#include "panel/core/config_writers/config_file_output.h"
#include "panel/core/text/code_page.h"

namespace panel {

namespace {

std::string ansi(const std::wstring& text) { return ToCodePage(text, CP_ACP); }

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Text that survives the trip through the system code page unchanged: the
// core and its modules read these files as ANSI text.
bool fits_code_page(const std::wstring& text) { return FromCodePage(ansi(text), CP_ACP) == text; }

// Splits at line feeds and drops one carriage return before each. A missing file gives no lines, a
// last line without a line break still counts, and a final line break adds no empty line:
// "a\r\n\r\nb" gives "a", "" and "b". Blank lines are kept so that a rewrite does not lose them.
std::vector<std::string> read_lines(const std::wstring& path) {
    std::vector<std::string> lines;
    if (!exists(path)) return lines;
    const std::string text = read_config_file(path);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

void write_lines(const std::wstring& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    write_config_file(path, text);
}

// Every line is examined once; the file is rewritten only when one went.
template <typename Owns>
void remove_lines(const std::wstring& path, Owns owns) {
    std::vector<std::string> lines = read_lines(path), kept;
    for (const std::string& line : lines)
        if (!owns(line)) kept.push_back(line);
    if (kept.size() != lines.size()) write_lines(path, kept);
}

// Rewrites the whole file instead of writing at its end, so a last line that lacks its line break
// gets one and the new line cannot run into it.
void append_line(const std::wstring& path, const std::string& line) {
    std::vector<std::string> lines = read_lines(path);
    lines.push_back(line);
    write_lines(path, lines);
}

// The user of a ZEPHML.USR line as the core reads it; empty for other lines.
std::string listed_user(const std::string& line) {
    builtin_user user{};
    return parse_user_line(line.c_str(), &user) ? std::string(user.name) : std::string();
}

// The name ends at the first space, so "anna my secret" gives "anna" even though the password has
// a space too. Without a space find returns npos and the whole line is the name.
std::string smtp_user(const std::string& line) { return line.substr(0, line.find(' ')); }

}  // namespace

MailAccountFiles::MailAccountFiles(std::wstring tolvane_folder) : folder_(std::move(tolvane_folder)) {}

bool MailAccountFiles::UserNameAllowed(const std::wstring& name) {
    return fits_code_page(name) && builtin_user_name_allowed(ansi(name).c_str());
}

bool MailAccountFiles::FullNameAllowed(const std::wstring& full_name) {
    return fits_code_page(full_name) && builtin_full_name_allowed(ansi(full_name).c_str());
}

std::optional<std::wstring> MailAccountFiles::Mailbox(const std::wstring& user) const {
    if (!UserNameAllowed(user)) return std::nullopt;
    // The core's mailbox template starts with the 8.3 form of the mail
    // server's folder (the configuration writer puts it there).
    std::wstring base = short_path_form(folder_);
    // An empty short form means falling back to the folder as given. folder_ itself must not be
    // empty, because back() needs a last character.
    if (base.empty()) base = folder_;
    if (base.back() != L'\\') base += L'\\';
    const std::wstring mail = base + L"MAIL\\";
    const std::wstring candidate = mail + user;
    // The full path must be the joined one itself: nothing in the name may
    // lead out of the MAIL folder or name a different object there.
    wchar_t full[MAX_PATH * 2];
    // GetFullPathNameW works on the text alone, so the mailbox need not exist yet. It resolves
    // ".." and drops a trailing dot, and either makes the result differ from candidate. A result
    // of MAX_PATH * 2 or more means the buffer was too small.
    const DWORD n = GetFullPathNameW(candidate.c_str(), MAX_PATH * 2, full, nullptr);
    if (n == 0 || n >= MAX_PATH * 2 || std::wstring(full, n) != candidate) return std::nullopt;
    if (candidate.compare(0, mail.size(), mail) != 0 || candidate.find(L'\\', mail.size()) != std::wstring::npos)
        return std::nullopt;
    // The length is counted in code page bytes, as the record stores them; >= leaves room for the
    // terminating zero.
    if (ansi(candidate).size() >= sizeof builtin_user{}.mailbox) return std::nullopt;
    return candidate;
}

void MailAccountFiles::WritePasswordFile(const std::wstring& user, const std::wstring& password) const {
    const std::optional<std::wstring> mailbox = Mailbox(user);
    if (!mailbox) throw std::runtime_error("not a mail user: " + ansi(user));
    builtin_user record{};
    const std::string name = ansi(user), box = ansi(*mailbox), secret = ansi(password);
    // Checked before the copies below, because snprintf would silently shorten a longer password
    // and the user could not log in with the one chosen.
    if (secret.size() >= sizeof record.password) throw std::runtime_error("password too long for " + name);
    std::snprintf(record.name, sizeof record.name, "%s", name.c_str());
    std::snprintf(record.mailbox, sizeof record.mailbox, "%s", box.c_str());
    std::snprintf(record.password, sizeof record.password, "%s", secret.c_str());
    if (!write_password_file(&record)) throw std::runtime_error("cannot write " + box + "\\PASSWD.ZF");
}

void MailAccountFiles::EmptyPasswordFile(const std::wstring& user) const {
    const std::optional<std::wstring> mailbox = Mailbox(user);
    // Without a mailbox folder there is nothing to empty, and none is created for it.
    if (mailbox && exists(*mailbox)) write_config_file(*mailbox + L"\\PASSWD.ZF", "");
}

std::optional<std::wstring> MailAccountFiles::Password(const std::wstring& user) const {
    const std::optional<std::wstring> mailbox = Mailbox(user);
    if (!mailbox || !exists(*mailbox + L"\\PASSWD.ZF")) return std::nullopt;
    // The record is zeroed first, so a field the reader leaves alone comes back as empty text.
    // Callers therefore have to tell an empty password from a missing file.
    builtin_user record{};
    read_password_file(ansi(*mailbox).c_str(), &record);
    return FromCodePage(record.password, CP_ACP);
}

void MailAccountFiles::AddUserLine(const std::wstring& user, const std::wstring& full_name) const {
    // The result is ignored because the folder usually exists already and the call then just
    // fails. Lines already present for the user are not looked for: to replace one, call
    // RemoveUserLines first.
    CreateDirectoryW(MailFolder().c_str(), nullptr);
    append_line(UserList(), "U;" + ansi(user) + ";" + ansi(full_name));
}

void MailAccountFiles::RemoveUserLines(const std::wstring& user) const {
    const std::string name = ansi(user);
    remove_lines(UserList(), [&](const std::string& line) { return listed_user(line) == name; });
}

bool MailAccountFiles::Listed(const std::wstring& user) const {
    const std::string name = ansi(user);
    for (const std::string& line : read_lines(UserList())) {
        const std::string listed = listed_user(line);
        // Lines the core does not read as a user give an empty name and are skipped, so they
        // cannot match.
        if (!listed.empty() && compare_text_nocase(listed.c_str(), name.c_str()) == 0) return true;
    }
    return false;
}

void MailAccountFiles::AddSmtpLine(const std::wstring& user, const std::wstring& password) const {
    append_line(SmtpFile(), ansi(user) + " " + ansi(password));
}

void MailAccountFiles::RemoveSmtpLines(const std::wstring& user) const {
    const std::string name = ansi(user);
    remove_lines(SmtpFile(), [&](const std::string& line) { return smtp_user(line) == name; });
}

bool MailAccountFiles::CreateMailbox(const std::wstring& user) const {
    const std::optional<std::wstring> mailbox = Mailbox(user);
    if (!mailbox) return false;
    // CreateDirectoryW makes one level at a time, so MAIL has to come before the mailbox. Success
    // is judged by the folder being there, which makes an existing mailbox count as success too.
    CreateDirectoryW(MailFolder().c_str(), nullptr);
    CreateDirectoryW(mailbox->c_str(), nullptr);
    return exists(*mailbox);
}

bool MailAccountFiles::DeleteMailbox(const std::wstring& user) const {
    const std::optional<std::wstring> mailbox = Mailbox(user);
    if (!mailbox || !exists(*mailbox)) return false;
    std::wstring from = *mailbox;
    // SHFileOperationW reads a list of names up to a double zero; this one and the one from
    // c_str() make the pair. It also expands wildcards in the last part of a path, so the name
    // must have passed the check in Mailbox.
    from.push_back(L'\0');  // the list of names ends with an empty one
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    // No prompt or error window appears, and without FOF_ALLOWUNDO the folder does not go to the
    // recycle bin. The outcome is read from the disk below instead of from the return value.
    operation.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    SHFileOperationW(&operation);
    return !exists(*mailbox);
}

}  // namespace panel
