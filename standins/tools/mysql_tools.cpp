// mysql, mysqldump and mysqladmin as the panel uses them. The server they
// talk to is the stand-in mysqld: reachable when something answers on the
// port of mysql\my.ini. Its state lives in mysql\data: a folder per
// database, "standin-accounts.txt" with one line per account (user, host
// and the password in hex, tab-separated; without the file any login is
// accepted) and, per database, "standin-tables.sql" with the statements
// imported into it. Accounts made with CREATE USER are restricted: they
// are listed in "standin-grants.txt" (user, host and a database they were
// granted rights on, tab-separated; an empty database for the account
// itself), may use only those databases and may not create accounts or
// databases. The tools read the login from the option file named
// by a first argument --defaults-extra-file= (or --defaults-file=), or from
// -u/-p, and fail with the real tools' messages and exit codes.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "standins/common/config_value.h"
#include "standins/tools/tools.h"

namespace standin {
namespace {

std::string upper(std::string s) {
    // toupper is undefined for negative values, which a plain char above 127 may be, hence the
    // cast.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t\r\n");
    // Text of nothing but blanks has no first character to cut from and gives an empty string.
    if (a == std::string::npos) return {};
    std::size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Writes two digits per byte, so a tab or line break in a password cannot split the line it is
// stored in: "a\t" becomes "6109".
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string unhex(const std::string& text) {
    std::string out;
    // Takes the digits in pairs and ignores an odd one at the end. The text has to be hex as hex()
    // writes it, since stoi throws on a pair that does not start with a digit.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

// An option value as the MySQL tools read it: outer quotes removed and the
// escapes inside resolved.
std::string option_value(std::string value) {
    value = trim(value);
    // Quotes come off only as a matching pair; the length test keeps a lone quote from counting as
    // both ends.
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash in last place has nothing to escape and is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        char c = value[++i];
        switch (c) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'b': out += '\b'; break;
            case 's': out += ' '; break;
            case '"': case '\'': case '\\': out += c; break;
            // An unknown escape keeps its backslash: C:\new\dir becomes "C:", a line break and
            // "ew\dir".
            default: out += '\\'; out += c;
        }
    }
    return out;
}

// The optionals tell a value that was not given from an empty one; connect_and_login fills in its
// defaults for the first case.
struct Login {
    std::optional<std::string> user;
    std::optional<std::string> password;
};

// Reads the groups [client] and [<tool>] of an option file into login.
void read_option_file(const std::string& text, const std::string& tool, Login& login) {
    // Lines ahead of the first group header belong to no group and are skipped.
    bool in_group = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            // For "[client]" the bracket is at 7, so 6 characters from position 1 are taken.
            std::string group = trim(line.substr(1, line.find(']') - 1));
            in_group = group == "client" || group == tool;
            continue;
        }
        if (!in_group) continue;
        // A line without '=' is all key, since npos takes the rest of it, and sets an empty value.
        std::size_t eq = line.find('=');
        std::string key = trim(line.substr(0, eq));
        std::string value = eq == std::string::npos ? std::string() : option_value(line.substr(eq + 1));
        // A later line replaces an earlier one, also across the two groups that count.
        if (key == "user") login.user = value;
        if (key == "password") login.password = value;
    }
}

// What parse made of the arguments. When failed is set the message has been written already, and
// the caller just finishes with its own exit code.
struct Invocation {
    Login login;
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;  // long names without "--"
    bool failed = false;
};

// Splits the arguments as the MySQL tools do; the option file counts only
// as the very first argument.
Invocation parse(CallRecord& call) {
    // The arguments are taken from left to right and a later value replaces an earlier one. As the
    // option file comes first, -u and -p on the command line win over the login in it.
    Invocation inv;
    const auto& args = call.arguments();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        for (const char* file_option : {"--defaults-extra-file=", "--defaults-file="}) {
            if (a.rfind(file_option, 0) != 0) continue;
            std::string path = a.substr(std::string(file_option).size());
            // A file option in any later place is refused as an unknown variable, and the file is
            // not read.
            if (i != 0) {
                call.err(call.tool() + ": unknown variable '" + a.substr(2) + "'\n");
                inv.failed = true;
                return inv;
            }
            auto text = ReadWholeFile(Wide(path));
            // Noted before the test below, so the record shows which file was asked for even when
            // it could not be read.
            call.note("option-file-path", path);
            call.note("option-file", text ? *text : std::string());
            if (!text) {
                call.err("Could not open required defaults file: " + path + "\nFatal error in defaults handling. Program aborted\n");
                inv.failed = true;
                return inv;
            }
            read_option_file(*text, call.tool(), inv.login);
        }
        // Skips the file option handled above, and anything else that starts with "--defaults".
        if (a.rfind("--defaults", 0) == 0) continue;
        auto value_of = [&](const std::string& short_flag) -> std::optional<std::string> {
            // "-u root" takes the next argument and moves i past it, while "-uroot" cuts off two
            // characters. A flag in last place gives an empty value.
            if (a == short_flag) return i + 1 < args.size() ? std::optional<std::string>(args[++i]) : std::string();
            return a.substr(2);
        };
        // The order of these tests matters: the short options with values come before the general
        // "-" case, which would otherwise store "-uroot" as an option named "uroot".
        if (a.rfind("-u", 0) == 0) inv.login.user = value_of("-u");
        else if (a.rfind("--user=", 0) == 0) inv.login.user = a.substr(7);
        else if (a.rfind("--password=", 0) == 0) inv.login.password = a.substr(11);
        else if (a.rfind("-p", 0) == 0 && a.size() > 2) inv.login.password = a.substr(2);
        else if (a == "-p" || a == "--password") {
            // A bare -p asks for the password and does not take the next argument as one, so "-p
            // secret" ends here as well.
            call.err("Enter password: " + call.tool() + ": cannot read a password from a console that nobody watches\n");
            inv.failed = true;
            return inv;
        } else if (a.rfind("-h", 0) == 0) inv.options["host"] = value_of("-h").value_or("");
        else if (a.rfind("-P", 0) == 0) inv.options["port"] = value_of("-P").value_or("");
        else if (a.rfind("-e", 0) == 0) inv.options["execute"] = value_of("-e").value_or("");
        else if (a.rfind("-D", 0) == 0) inv.options["database"] = value_of("-D").value_or("");
        else if (a.rfind("--", 0) == 0) {
            std::size_t eq = a.find('=');
            // For "--port=3306" eq is 6, so 4 characters from position 2 give "port". An option
            // without '=' is stored with an empty value, which is why callers test for its
            // presence with count.
            inv.options[a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2)] =
                eq == std::string::npos ? std::string() : a.substr(eq + 1);
        } else if (a == "-f") inv.options["force"] = "";
        else if (a.rfind("-", 0) == 0) inv.options[a.substr(1)] = "";
        else inv.positional.push_back(a);
    }
    return inv;
}

// ToolFolder ends in a backslash, so this names the parent of the tool's folder, where my.ini and
// data are looked for.
std::wstring mysql_root() { return ToolFolder() + L"..\\"; }
std::wstring data_dir() { return mysql_root() + L"data\\"; }
std::wstring accounts_file() { return data_dir() + L"standin-accounts.txt"; }

int server_port() { return ConfigPort(mysql_root() + L"my.ini", "port", 3306); }

bool server_answers(int port) {
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u_short>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A completed connection is enough; nothing is read from it.
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    closesocket(s);
    return ok;
}

struct Account {
    std::string user, host, password;
};

// A missing file and an empty one differ: nullopt lets any login pass, while an empty list lets
// none pass.
std::optional<std::vector<Account>> read_accounts() {
    auto text = ReadWholeFile(accounts_file());
    if (!text) return std::nullopt;
    std::vector<Account> out;
    std::size_t start = 0;
    while (start < text->size()) {
        std::size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        std::string line = text->substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // When no tab is found t1 + 1 wraps round to 0 and t2 is searched from the start, so t1
        // has to be tested as well before either is used.
        std::size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        if (t1 == std::string::npos || t2 == std::string::npos) continue;
        // The line "root\tlocalhost\t6162" gives the password "ab".
        out.push_back({line.substr(0, t1), line.substr(t1 + 1, t2 - t1 - 1), unhex(line.substr(t2 + 1))});
    }
    return out;
}

// Replaces the whole file, so callers read the full list, change it and pass all of it back.
void write_accounts(const std::vector<Account>& accounts) {
    std::string text;
    for (const Account& a : accounts) text += a.user + "\t" + a.host + "\t" + hex(a.password) + "\n";
    WriteWholeFile(accounts_file(), text);
}

// Connects and logs in; on failure the tool's message is written and false returned.
bool connect_and_login(CallRecord& call, const Invocation& inv, const std::string& failure_prefix) {
    // The port is tried before the login is checked, so a server that is down gives error 2003
    // even when the password is wrong too.
    const int port = server_port();
    if (!server_answers(port)) {
        call.err(failure_prefix + "2003 (HY000): Can't connect to MySQL server on 'localhost:" + std::to_string(port) +
                 "' (10061)\n");
        return false;
    }
    auto accounts = read_accounts();
    if (!accounts) return true;
    // Session.user falls back to the same name, so the rights are checked for the user that logged
    // in here.
    const std::string user = inv.login.user.value_or("ODBC");
    const std::string password = inv.login.password.value_or("");
    // Accounts of other hosts are passed over, as the tools log in from localhost; name and
    // password have to match exactly, including case.
    for (const Account& a : *accounts)
        if (a.user == user && a.host == "localhost" && a.password == password) return true;
    call.err(failure_prefix + "1045 (28000): Access denied for user '" + user + "'@'localhost' (using password: " +
             (password.empty() ? "NO" : "YES") + ")\n");
    return false;
}

std::wstring grants_file() { return data_dir() + L"standin-grants.txt"; }

// One line of the grants file. An empty database stands for the account itself, a name for a right
// to use that database.
struct Grant {
    std::string user, host, database;
};

std::vector<Grant> read_grants() {
    std::vector<Grant> out;
    auto text = ReadWholeFile(grants_file());
    if (!text) return out;
    std::size_t start = 0;
    while (start < text->size()) {
        std::size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        std::string line = text->substr(start, end - start);
        start = end + 1;
        std::size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        // Two tabs are required, but the text after the second may be empty: "anna\tlocalhost\t"
        // is the entry of the account itself.
        if (t1 == std::string::npos || t2 == std::string::npos) continue;
        out.push_back({line.substr(0, t1), line.substr(t1 + 1, t2 - t1 - 1), line.substr(t2 + 1)});
    }
    return out;
}

void add_grant(const Grant& grant) {
    // The old text is read while the argument is built, before WriteWholeFile empties the file.
    // Entries are added without a look for duplicates.
    WriteWholeFile(grants_file(), ReadWholeFile(grants_file()).value_or("") + grant.user + "\t" + grant.host + "\t" +
                                      grant.database + "\n");
}

// Any localhost entry makes a user restricted, one that names a database included. A user without
// an entry has full rights.
bool restricted(const std::string& user) {
    for (const Grant& g : read_grants())
        if (g.user == user && g.host == "localhost") return true;
    return false;
}

bool may_use(const std::string& user, const std::string& database) {
    if (!restricted(user)) return true;
    // The empty entry that marks the account is skipped, so it gives no right by itself; an
    // unrestricted user has already returned above.
    for (const Grant& g : read_grants())
        if (g.user == user && g.host == "localhost" && !g.database.empty() && g.database == database) return true;
    return false;
}

bool database_exists(const std::string& name) {
    DWORD attributes = GetFileAttributesW((data_dir() + Wide(name)).c_str());
    // An empty name would test the data folder itself, which is a directory, so it is ruled out
    // separately.
    return !name.empty() && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// --- A little SQL: enough of the statements the panel sends. ---

struct Lexer {
    // A reference, so the text has to outlive the Lexer. Callers save i and set it back to read
    // the same words again in another way.
    const std::string& s;
    std::size_t i = 0;
    void blanks() {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    }
    // A word, a quoted text ('..', "..", `..`) with its quotes resolved, or one character.
    std::optional<std::string> token(bool* quoted = nullptr) {
        blanks();
        // The end of the text and an unterminated quote both give nullopt, so callers see either
        // one as a missing token.
        if (i >= s.size()) return std::nullopt;
        char c = s[i];
        if (quoted) *quoted = c == '\'' || c == '"' || c == '`';
        if (c == '\'' || c == '"') {
            std::string out;
            for (++i; i < s.size(); ++i) {
                // Both ways of putting a quote inside a quoted text are resolved: 'it\'s' and
                // 'it''s' both give it's. Unlike in option_value, an unknown escape loses its
                // backslash.
                if (s[i] == '\\' && i + 1 < s.size()) {
                    char e = s[++i];
                    out += e == 'n' ? '\n' : e == 'r' ? '\r' : e == '0' ? '\0' : e == 'Z' ? '\x1a' : e == 't' ? '\t' : e;
                } else if (s[i] == c && i + 1 < s.size() && s[i + 1] == c) {
                    out += c;
                    ++i;
                } else if (s[i] == c) {
                    ++i;
                    return out;
                } else {
                    out += s[i];
                }
            }
            return std::nullopt;  // unterminated
        }
        if (c == '`') {
            std::string out;
            // Inside backticks a backslash is an ordinary character, and a doubled backtick stands
            // for one.
            for (++i; i < s.size(); ++i) {
                if (s[i] == '`' && i + 1 < s.size() && s[i + 1] == '`') {
                    out += '`';
                    ++i;
                } else if (s[i] == '`') {
                    ++i;
                    return out;
                } else {
                    out += s[i];
                }
            }
            return std::nullopt;
        }
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$') {
            std::size_t a = i;
            while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' || s[i] == '$')) ++i;
            return s.substr(a, i - a);
        }
        // Signs come one at a time, so 'anna'@'localhost' is read as three tokens: anna, @ and
        // localhost.
        ++i;
        return std::string(1, c);
    }
    bool word(const char* w) {
        // The position moves on only when the word matches, so a caller can test for an optional
        // word and carry on. w has to be in capitals. A quoted text matches too, since token has
        // removed its quotes.
        std::size_t keep = i;
        auto t = token();
        if (t && upper(*t) == w) return true;
        i = keep;
        return false;
    }
};

// Splits a script into statements at semicolons outside quotes and comments.
std::vector<std::pair<int, std::string>> statements(const std::string& script) {
    // The number in each pair is the line on which the statement begins, for the error messages of
    // execute.
    std::vector<std::pair<int, std::string>> out;
    std::string current;
    int line = 1, start_line = 1;
    char quote = 0;
    for (std::size_t i = 0; i < script.size(); ++i) {
        char c = script[i];
        if (c == '\n') ++line;
        if (quote) {
            current += c;
            // The escaped character is copied along with its backslash, so a \' does not end the
            // text. Backticks know no such escape.
            if (c == '\\' && quote != '`' && i + 1 < script.size()) {
                current += script[++i];
                if (script[i] == '\n') ++line;
            } else if (c == quote) {
                // A doubled quote ends the text here and opens it again with the next character,
                // which leaves the copied statement unchanged.
                quote = 0;
            }
            continue;
        }
        if (c == '\'' || c == '"' || c == '`') {
            quote = c;
        } else if ((c == '-' && script.compare(i, 3, "-- ") == 0) || c == '#') {
            while (i < script.size() && script[i] != '\n') ++i;
            // The inner loop stops at the line break and the outer one steps over it, so it is
            // counted here. The break added to current keeps the words before and after the
            // comment apart.
            ++line;
            current += '\n';
            continue;
        } else if (c == '/' && i + 1 < script.size() && script[i + 1] == '*') {
            std::size_t end = script.find("*/", i + 2);
            // Counts the line breaks inside the comment; min keeps the count within the script
            // when the comment is never closed.
            for (std::size_t k = i; k < std::min(end, script.size()); ++k) line += script[k] == '\n';
            // Lands on the closing '/', which the loop then steps over. An unclosed comment
            // swallows the rest of the script.
            i = end == std::string::npos ? script.size() : end + 1;
            continue;
        } else if (c == ';') {
            // Stray semicolons and parts that held only comments give no statement.
            if (!trim(current).empty()) out.emplace_back(start_line, trim(current));
            current.clear();
            start_line = line;
            continue;
        }
        if (trim(current).empty() && !std::isspace(static_cast<unsigned char>(c))) start_line = line;
        current += c;
    }
    // The last statement needs no semicolon.
    if (!trim(current).empty()) out.emplace_back(start_line, trim(current));
    return out;
}

// Carried from statement to statement within one run: USE changes database, and a failing
// statement leaves its message in error for the caller to print.
struct Session {
    CallRecord& call;
    std::string database;
    std::string error;  // the error text of the failing statement
    std::string user;   // who logged in
};

std::string access_denied(const Session& session, const std::string& at) {
    return "ERROR 1227 (42000)" + at + ": Access denied; you need (at least one of) the CREATE USER privilege(s) for "
           "this operation (user '" + session.user + "'@'localhost')";
}

// One statement; false with session.error set when it fails.
bool execute(Session& session, int line, const std::string& statement) {
    const std::string at = " at line " + std::to_string(line);
    // The branches below are tried in turn. One that does not fit may already have taken some
    // words, so lex.i goes back to 0 before the next.
    Lexer lex{statement};
    // Read from the grants file for each statement, so a grant made earlier in the same script
    // already counts.
    const bool limited = restricted(session.user);
    if (lex.word("CREATE") && lex.word("USER")) {
        if (limited) return session.error = access_denied(session, at), false;
        auto user = lex.token();
        auto at_sign = lex.token();
        auto host = lex.token();
        std::optional<std::string> password;
        if (lex.word("IDENTIFIED") && lex.word("BY")) password = lex.token();
        // Comparing with an optional covers a missing token and a wrong one alike.
        if (!user || at_sign != std::optional<std::string>("@") || !host || !password)
            return session.error = "ERROR 1064 (42000)" + at + ": You have an error in your SQL syntax", false;
        auto accounts = read_accounts();
        // Without an accounts file the grants are the only trace of an account made earlier, so
        // both places are searched.
        bool exists = restricted(*user);
        for (const Account& a : accounts.value_or(std::vector<Account>{})) exists = exists || (a.user == *user && a.host == *host);
        if (exists) {
            session.error = "ERROR 1396 (HY000)" + at + ": Operation CREATE USER failed for '" + *user + "'@'" + *host + "'";
            return false;
        }
        // A missing accounts file is not created here: its mere presence would end the mode in
        // which any login is accepted.
        if (accounts) {
            accounts->push_back({*user, *host, *password});
            write_accounts(*accounts);
        }
        // The entry with an empty database makes the new account restricted until GRANT adds
        // databases.
        add_grant({*user, *host, ""});
        return true;
    }
    lex.i = 0;
    if (lex.word("GRANT")) {
        if (limited) return session.error = access_denied(session, at), false;
        while (lex.i < statement.size() && !lex.word("ON")) lex.token();
        // Everything up to ON has been skipped, so the kind of privilege plays no part. GRANT ALL
        // ON `shop`.* TO 'anna'@'localhost' adds the entry anna, localhost, shop; without an ON
        // the tokens are missing and the syntax error follows.
        auto database = lex.token();
        auto dot = lex.token();
        auto table = lex.token();
        bool to = lex.word("TO");
        auto user = lex.token();
        auto at_sign = lex.token();
        auto host = lex.token();
        if (!database || dot != std::optional<std::string>(".") || !table || !to || !user ||
            at_sign != std::optional<std::string>("@") || !host)
            return session.error = "ERROR 1064 (42000)" + at + ": You have an error in your SQL syntax", false;
        // A grant on *.* succeeds but adds no entry, so it does not change what the user may do.
        if (*database != "*") add_grant({*user, *host, *database});
        return true;
    }
    lex.i = 0;
    if (lex.word("SHOW") && lex.word("DATABASES")) {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((data_dir() + L"*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = found.cFileName;
                if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..") {
                    std::string narrow(name.begin(), name.end());
                    // Databases that the user may not use are left out of the list without an
                    // error.
                    if (may_use(session.user, narrow)) session.call.out(narrow + "\n");
                }
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        return true;
    }
    lex.i = 0;
    // Fits just SELECT user, host FROM mysql.user, in any case of letters; other SELECT statements
    // fall through to the end of the function.
    if (lex.word("SELECT") && lex.word("USER") && lex.token() == std::optional<std::string>(",") && lex.word("HOST") &&
        lex.word("FROM") && lex.word("MYSQL") && lex.token() == std::optional<std::string>(".") && lex.word("USER")) {
        if (limited)
            return session.error = "ERROR 1142 (42000)" + at + ": SELECT command denied to user '" + session.user +
                                   "'@'localhost' for table 'user'", false;
        std::vector<std::string> listed;
        for (const Account& a : read_accounts().value_or(std::vector<Account>{})) listed.push_back(a.user + "\t" + a.host);
        // Adds the accounts that are known only from the grants, as happens without an accounts
        // file, and skips those listed already.
        for (const Grant& g : read_grants())
            if (g.database.empty() && std::find(listed.begin(), listed.end(), g.user + "\t" + g.host) == listed.end())
                listed.push_back(g.user + "\t" + g.host);
        for (const std::string& line : listed) session.call.out(line + "\n");
        return true;
    }
    lex.i = 0;
    if (lex.word("CREATE") && lex.word("DATABASE")) {
        if (limited)
            return session.error = "ERROR 1044 (42000)" + at + ": Access denied for user '" + session.user +
                                   "'@'localhost' to database", false;
        // For a plain CREATE DATABASE shop the test for IF fails without moving on, so the next
        // token is still the name.
        bool if_not_exists = lex.word("IF") && lex.word("NOT") && lex.word("EXISTS");
        auto name = lex.token();
        if (!name) return session.error = "ERROR 1064 (42000)" + at + ": You have an error in your SQL syntax", false;
        if (database_exists(*name)) {
            if (if_not_exists) return true;
            session.error = "ERROR 1007 (HY000)" + at + ": Can't create database '" + *name + "'; database exists";
            return false;
        }
        if (!CreateDirectoryW((data_dir() + Wide(*name)).c_str(), nullptr)) {
            session.error = "ERROR 1006 (HY000)" + at + ": Can't create database '" + *name + "'";
            return false;
        }
        return true;
    }
    lex.i = 0;
    if (lex.word("USE")) {
        auto name = lex.token();
        // The right is checked before the existence, so a restricted user gets the same error for
        // a foreign database and for one that does not exist.
        if (name && !may_use(session.user, *name))
            return session.error = "ERROR 1044 (42000)" + at + ": Access denied for user '" + session.user +
                                   "'@'localhost' to database '" + *name + "'", false;
        if (!name || !database_exists(*name))
            return session.error = "ERROR 1049 (42000)" + at + ": Unknown database '" + name.value_or("") + "'", false;
        session.database = *name;
        return true;
    }
    lex.i = 0;
    // Two spellings lead to the same change: SET PASSWORD FOR user = ... and ALTER USER user
    // IDENTIFIED BY ...
    bool set_password = lex.word("SET") && lex.word("PASSWORD") && lex.word("FOR");
    if (!set_password) {
        lex.i = 0;
        set_password = lex.word("ALTER") && lex.word("USER");
    }
    if (set_password) {
        auto user = lex.token();
        auto at_sign = lex.token();
        auto host = lex.token();
        std::optional<std::string> password;
        if (lex.word("IDENTIFIED") && lex.word("BY")) {
            password = lex.token();
        } else if (lex.token() == std::optional<std::string>("=")) {
            // Both = PASSWORD('x') and = 'x' are accepted. Going back to keep matters for =
            // 'password': the text matches the word, no "(" follows, and it is then read again as
            // the value.
            std::size_t keep = lex.i;
            if (lex.word("PASSWORD") && lex.token() == std::optional<std::string>("(")) {
                password = lex.token();
            } else {
                lex.i = keep;
                password = lex.token();
            }
        }
        if (!user || at_sign != std::optional<std::string>("@") || !host || !password)
            return session.error = "ERROR 1064 (42000)" + at + ": You have an error in your SQL syntax", false;
        auto accounts = read_accounts();
        // Without an accounts file any password is accepted, so there is nothing to change and the
        // statement succeeds.
        if (!accounts) return true;
        for (Account& a : *accounts)
            if (a.user == *user && a.host == *host) {
                a.password = *password;
                write_accounts(*accounts);
                return true;
            }
        session.error = "ERROR 1133 (28000)" + at + ": Can't find any matching row in the user table";
        return false;
    }
    // Anything else is kept with the database it went to.
    if (session.database.empty())
        return session.error = "ERROR 1046 (3D000)" + at + ": No database selected", false;
    std::wstring tables = data_dir() + Wide(session.database) + L"\\standin-tables.sql";
    // The semicolon and line break let statements() split the file again when mysqldump reads it.
    std::string kept = ReadWholeFile(tables).value_or("") + statement + ";\n";
    WriteWholeFile(tables, kept);
    return true;
}

}  // namespace

// Goes from parse through the login and the choice of database to running the statements in order.
// What ran before a failure stays in effect, as nothing is rolled back.
int RunMysql(CallRecord& call) {
    Invocation inv = parse(call);
    if (inv.failed) return call.finish(1);
    // -e takes the place of standard input, which is then not read. Input is read ahead of the
    // login, so the record holds it even when the login fails.
    const std::string script = inv.options.count("execute") ? inv.options["execute"] : call.input();
    if (!connect_and_login(call, inv, "ERROR ")) return call.finish(1);
    Session session{call, {}, {}, inv.login.user.value_or("ODBC")};
    // A database named as a plain argument wins over -D or --database.
    std::string database = inv.positional.empty() ? inv.options["database"] : inv.positional[0];
    if (!database.empty() && !may_use(session.user, database)) {
        call.err("ERROR 1044 (42000): Access denied for user '" + session.user + "'@'localhost' to database '" +
                 database + "'\n");
        return call.finish(1);
    }
    if (!database.empty()) {
        if (!database_exists(database)) {
            call.err("ERROR 1049 (42000): Unknown database '" + database + "'\n");
            return call.finish(1);
        }
        session.database = database;
    }
    for (const auto& [line, statement] : statements(script)) {
        if (!execute(session, line, statement)) {
            call.err(session.error + "\n");
            // With force the message is still written, but the next statement runs and the exit
            // code is 0 at the end.
            if (!inv.options.count("force")) return call.finish(1);
        }
    }
    return call.finish(0);
}

// A missing database argument gives exit code 1 before the server is contacted; the other failures
// give 2.
int RunMysqldump(CallRecord& call) {
    Invocation inv = parse(call);
    if (inv.failed) return call.finish(2);
    if (inv.positional.empty()) {
        call.err("Usage: mysqldump [OPTIONS] database [tables]\n");
        return call.finish(1);
    }
    if (!connect_and_login(call, inv, "mysqldump: Got error: ")) return call.finish(2);
    const std::string& database = inv.positional[0];
    if (!database_exists(database)) {
        call.err("mysqldump: Got error: 1049: \"Unknown database '" + database + "'\" when selecting the database\n");
        return call.finish(2);
    }
    const bool no_data = inv.options.count("no-data") > 0;
    std::string dump = "-- MySQL dump of the stand-in server\n--\n-- Host: localhost    Database: " + database + "\n";
    // A database into which nothing was imported has no such file and gives a dump of just the
    // opening and closing comments.
    for (const auto& [line, statement] : statements(ReadWholeFile(data_dir() + Wide(database) + L"\\standin-tables.sql").value_or(""))) {
        // statements() returns trimmed text, so a test at position 0 finds the INSERT statements
        // in any case of letters.
        if (no_data && upper(statement).rfind("INSERT", 0) == 0) continue;
        dump += statement + ";\n";
    }
    dump += "-- Dump completed\n";
    // The dump goes either to the file or to standard output; with a file, its text is not part of
    // the call's record.
    if (inv.options.count("result-file")) {
        if (!WriteWholeFile(Wide(inv.options["result-file"]), dump)) {
            call.err("mysqldump: Can't create/write to file '" + inv.options["result-file"] + "' (Errcode: 13)\n");
            return call.finish(2);
        }
    } else {
        call.out(dump);
    }
    return call.finish(0);
}

// Several commands may follow one another and run in order. The first that fails ends the run,
// while those before it have taken effect.
int RunMysqladmin(CallRecord& call) {
    Invocation inv = parse(call);
    if (inv.failed) return call.finish(1);
    if (!connect_and_login(call, inv, "mysqladmin: connect to server at 'localhost' failed\nerror: ")) return call.finish(1);
    for (std::size_t i = 0; i < inv.positional.size(); ++i) {
        const std::string command = inv.positional[i];
        if (command == "ping") {
            call.out("mysqld is alive\n");
        } else if (command == "create" && i + 1 < inv.positional.size()) {
            Session session{call, {}, {}, inv.login.user.value_or("ODBC")};
            // Running it through execute applies the same checks for restricted users and existing
            // databases as mysql does; the ++i steps over the name.
            if (!execute(session, 1, "CREATE DATABASE " + inv.positional[++i])) {
                call.err("mysqladmin: CREATE DATABASE failed; error: '" + session.error + "'\n");
                return call.finish(1);
            }
        } else if (command == "password" && i + 1 < inv.positional.size()) {
            auto accounts = read_accounts();
            const std::string& fresh = inv.positional[++i];
            // Changes the localhost entry of the user who logged in; without an accounts file
            // there is no password to change.
            if (accounts) {
                for (Account& a : *accounts)
                    if (a.user == inv.login.user.value_or("") && a.host == "localhost") a.password = fresh;
                write_accounts(*accounts);
            }
        } else if (command == "shutdown" || command == "status" || command == "version") {
            // The empty text for shutdown prints nothing but still leaves an empty stdout field in
            // the record.
            call.out(command == "shutdown" ? "" : "Uptime: 1  Threads: 1\n");
        } else {
            call.err("mysqladmin: Unknown command: '" + command + "'\n");
            return call.finish(1);
        }
    }
    return call.finish(0);
}

}  // namespace standin
