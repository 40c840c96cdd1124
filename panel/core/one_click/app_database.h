// The MySQL side of a one-click installation: every application shares one
// restricted account ("vantora"@"localhost") that may work on the
// applications' databases only; the panel's superuser creates that account
// and each application's database and grants the account its rights there.
// The dump is then imported as the restricted account, so a hostile dump
// can do no more than that account may.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace panel {

// The account query and its answer: with --batch --skip-column-names the
// tool prints one "user<TAB>host" line per account.
inline constexpr const char* kAccountQuery = "SELECT User, Host FROM mysql.user";
bool AccountListed(const std::string& query_output, const std::string& user, const std::string& host);

// SHOW DATABASES, one name per line.
inline constexpr const char* kDatabaseQuery = "SHOW DATABASES";
std::vector<std::string> OutputLines(const std::string& output);

// Whether name is among taken, compared without case as MySQL on Windows
// compares database names.
bool DatabaseNameTaken(const std::string& name, const std::vector<std::string>& taken);

// base "_" and a number from 0 to 9998 that draw() gives, drawn again while
// the name is taken; after 100 draws the first number not taken counting upwards.
std::string UnusedDatabaseName(const std::string& base, const std::vector<std::string>& taken,
                               const std::function<int()>& draw);

// The statements that create the application account with its password.
std::string AccountScript(const std::string& password);
// The statements that create the database and give the account its rights
// there (no IF NOT EXISTS: a database that exists after all stops the
// installation instead of mixing two applications' tables).
std::string DatabaseScript(const std::string& database);

}  // namespace panel
