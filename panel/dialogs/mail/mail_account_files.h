// The files that make a mail account for the mail server and its modules:
// the mailbox folder "Tolvane\MAIL\<user>" with its PASSWD.ZF, the user's
// line in "Tolvane\MAIL\ZEPHML.USR" and in the SMTP module's password file
// "Tolvane\smtp". The core's own rules decide which names may be users and
// how the user files read and are written; here they are applied to the
// panel's installation.
#pragma once

#include <optional>
#include <string>

namespace panel {

class MailAccountFiles {
public:
    // tolvane_folder: the mail server's folder with its trailing backslash.
    explicit MailAccountFiles(std::wstring tolvane_folder);

    // Whether the core accepts name as a user and full_name as a full name.
    static bool UserNameAllowed(const std::wstring& name);
    static bool FullNameAllowed(const std::wstring& full_name);

    // The account's mailbox folder as the core computes it (the 8.3 form of
    // the MAIL folder joined with the name); nothing when the name breaks
    // the core's rules, the result does not lie directly inside the MAIL
    // folder, or it does not fit the core's mailbox field.
    std::optional<std::wstring> Mailbox(const std::wstring& user) const;

    // PASSWD.ZF written whole by the core's writer (header, password, no
    // APOP secret). Throws std::runtime_error when it cannot be written.
    void WritePasswordFile(const std::wstring& user, const std::wstring& password) const;
    // PASSWD.ZF left without password: no POP3 or IMAP login succeeds.
    void EmptyPasswordFile(const std::wstring& user) const;
    // The password as the core reads it from PASSWD.ZF; nothing when the
    // file is missing.
    std::optional<std::wstring> Password(const std::wstring& user) const;

    // The user list: "U;" user ";" full name appended (the file is made
    // when missing), and every line of the user removed.
    void AddUserLine(const std::wstring& user, const std::wstring& full_name) const;
    void RemoveUserLines(const std::wstring& user) const;
    // Whether the user list names the user (ignoring case, as the core).
    bool Listed(const std::wstring& user) const;
    // The SMTP module's password file: user " " password.
    void AddSmtpLine(const std::wstring& user, const std::wstring& password) const;
    void RemoveSmtpLines(const std::wstring& user) const;

    // Deletes the mailbox folder with everything in it; false (and nothing
    // deleted) when Mailbox refuses the name or the folder is not there.
    bool DeleteMailbox(const std::wstring& user) const;
    // Makes the mailbox folder (and the MAIL folder); true when it exists.
    bool CreateMailbox(const std::wstring& user) const;

    std::wstring MailFolder() const { return folder_ + L"MAIL\\"; }
    std::wstring UserList() const { return MailFolder() + L"ZEPHML.USR"; }
    std::wstring SmtpFile() const { return folder_ + L"smtp"; }

private:
    std::wstring folder_;
};

}  // namespace panel
