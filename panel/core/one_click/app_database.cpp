/*
 * Handles the MySQL side of an installation as text: it interprets the output of the account and
 * database queries and composes scripts, while running them is left to the caller. OutputLines
 * also serves AccountListed, and its lines can be the list of taken names for UnusedDatabaseName.
 * The script of AccountScript has to run before that of DatabaseScript, whose GRANT names the
 * account.
 */
#include "panel/core/one_click/app_database.h"

#include <windows.h>

#include <algorithm>

#include "panel/core/one_click/app_config.h"
#include "panel/core/tools/mysql_client.h"

namespace panel {

std::vector<std::string> OutputLines(const std::string& output) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Whole lines are compared with letter case, so the same user on another host does not count.
bool AccountListed(const std::string& query_output, const std::string& user, const std::string& host) {
    const std::string wanted = user + "\t" + host;
    for (const std::string& line : OutputLines(query_output))
        if (line == wanted) return true;
    return false;
}

namespace {

std::string folded(std::string text) {
    CharLowerBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

}  // namespace

bool DatabaseNameTaken(const std::string& name, const std::vector<std::string>& taken) {
    const std::string wanted = folded(name);
    return std::any_of(taken.begin(), taken.end(), [&](const std::string& t) { return folded(t) == wanted; });
}

std::string UnusedDatabaseName(const std::string& base, const std::vector<std::string>& taken,
                               const std::function<int()>& draw) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The remainder lies within 0 to 9998 as long as draw() gives no negative number: 12345
        // becomes 2346.
        std::string name = base + "_" + std::to_string(draw() % 9999);
        if (!DatabaseNameTaken(name, taken)) return name;
    }
    // This ends because taken is finite: with n names taken, at least one number from 0 to n is
    // free.
    for (int n = 0;; ++n) {
        std::string name = base + "_" + std::to_string(n);
        if (!DatabaseNameTaken(name, taken)) return name;
    }
}

// CREATE USER fails for an account that exists, so AccountListed has to be asked first. USAGE
// grants no rights, and a limit of 0 means unlimited.
std::string AccountScript(const std::string& password) {
    const std::string account = SqlStringLiteral(kApplicationAccount) + "@'localhost'";
    const std::string secret = SqlStringLiteral(password);
    return "CREATE USER " + account + " IDENTIFIED BY " + secret + ";\n" + "GRANT USAGE ON *.* TO " + account +
           " WITH MAX_QUERIES_PER_HOUR 0 MAX_CONNECTIONS_PER_HOUR 0 MAX_UPDATES_PER_HOUR 0 MAX_USER_CONNECTIONS 0;\n";
}

std::string DatabaseScript(const std::string& database) {
    const std::string name = SqlIdentifier(database);
    return "CREATE DATABASE " + name + ";\n" +
           "GRANT SELECT, INSERT, UPDATE, DELETE, CREATE, DROP, INDEX, ALTER ON " + name + ".* TO " +
           SqlStringLiteral(kApplicationAccount) + "@'localhost';\n";
}

}  // namespace panel
