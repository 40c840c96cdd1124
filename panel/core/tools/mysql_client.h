// What the panel's database commands share: the account's password goes to
// the MySQL tools in an option file that only the panel's own account may
// read (never on a command line, where every process can see it), and user
// text goes into SQL only as a quoted literal or identifier.
#pragma once

#include <string>
#include <vector>

namespace panel {

// The panel's own superuser, which every database command of the panel uses.
inline constexpr const char* kPanelDatabaseUser = "vantora_root";

// "[client]" with user and password (UTF-8), the password quoted and
// escaped as the MySQL tools read option values back.
std::string MysqlOptionFileText(const std::string& user, const std::string& password);

// A MySQL SQL string literal: single quotes, with quote, backslash, NUL,
// CR, LF and Ctrl-Z escaped.
std::string SqlStringLiteral(const std::string& text);
// A back-quoted identifier with inner back-quotes doubled.
std::string SqlIdentifier(const std::string& name);

// The option file on disk: created in folder under a name of its own, with
// an access list that admits the current account only, and deleted when the
// object goes (on every path out of the caller).
class MysqlOptionFile {
public:
    // Throws std::runtime_error naming the file when it cannot be written.
    MysqlOptionFile(const std::wstring& folder, const std::string& user, const std::string& password);
    ~MysqlOptionFile();
    MysqlOptionFile(const MysqlOptionFile&) = delete;
    MysqlOptionFile& operator=(const MysqlOptionFile&) = delete;

    const std::wstring& path() const { return path_; }
    // The tools' first argument: "--defaults-extra-file=" and the path.
    std::wstring argument() const { return L"--defaults-extra-file=" + path_; }

private:
    std::wstring path_;
};

}  // namespace panel
