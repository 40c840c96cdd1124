// The panel's database layer over SQLite: one connection to settings.s3db
// and query objects on it. Text goes in and out as UTF-16; every value is
// bound as a parameter. Errors throw DatabaseError with SQLite's message.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SqliteConnection {
public:
    SqliteConnection() = default;
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    void set_database(const std::wstring& path) { database_ = path; }
    const std::wstring& database() const { return database_; }

    // Opens the existing file for reading and writing; a missing file is an
    // error (the database ships with the program and is never created here).
    void connect();
    void disconnect();
    bool connected() const { return db_ != nullptr; }
    sqlite3* handle() const;

private:
    std::wstring database_;
    sqlite3* db_ = nullptr;
};

class SqliteQuery {
public:
    explicit SqliteQuery(SqliteConnection& connection) : connection_(connection) {}
    ~SqliteQuery();
    SqliteQuery(const SqliteQuery&) = delete;
    SqliteQuery& operator=(const SqliteQuery&) = delete;

    // Closes the query and prepares the new statement.
    void set_sql(const std::wstring& sql);
    // Binds :name (given without the colon).
    void bind(const std::string& name, const std::wstring& value);

    // Runs a SELECT and stands on its first row (eof() when there is none).
    void open();
    // Runs a statement that returns no rows.
    void exec_sql();
    bool eof() const { return eof_; }
    void next();
    std::wstring field(int index) const;
    std::wstring field(const std::wstring& column) const;
    void close();

private:
    void step();
    [[noreturn]] void fail(const char* what) const;

    SqliteConnection& connection_;
    sqlite3_stmt* statement_ = nullptr;
    bool eof_ = true;
    std::vector<std::wstring> columns_;
    std::vector<std::wstring> row_;
};
