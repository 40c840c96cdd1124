/*
 * Wraps an SQLite connection and its prepared statements. A query prepares its text, takes bound
 * values, then runs through open or exec_sql; both go through step, which copies the current row
 * into strings. Columns are thus read from the copy, not from SQLite. A query refers to its
 * connection without owning it, so the connection object must outlive the query.
 */
#include "panel/core/settings/sqlite_database.h"

#include <windows.h>

#include <sqlite3.h>

#include "panel/formkit/application.h"

using formkit::narrow;
using formkit::widen;

SqliteConnection::~SqliteConnection() { disconnect(); }

void SqliteConnection::connect() {
    // Connecting again first releases the old handle.
    disconnect();
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(narrow(database_).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still hand back a handle. It holds the message and must be closed, so
        // the message is copied first.
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        throw DatabaseError(message + ": " + narrow(database_));
    }
    db_ = db;
}

void SqliteConnection::disconnect() {
    // With statements still open, sqlite3_close_v2 defers the real close until they are finalized,
    // so queries may be closed after this.
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

sqlite3* SqliteConnection::handle() const {
    if (!db_) throw DatabaseError("the settings database is not connected");
    return db_;
}

SqliteQuery::~SqliteQuery() { close(); }

void SqliteQuery::fail(const char* what) const {
    throw DatabaseError(std::string(what) + ": " + sqlite3_errmsg(connection_.handle()));
}

void SqliteQuery::set_sql(const std::wstring& sql) {
    close();
    const void* tail = nullptr;
    if (sqlite3_prepare16_v2(connection_.handle(), sql.c_str(), -1, &statement_, &tail) != SQLITE_OK) {
        // Leaves no statement behind, so a later bind, open or exec_sql throws.
        statement_ = nullptr;
        fail("SQL error");
    }
}

void SqliteQuery::bind(const std::string& name, const std::wstring& value) {
    if (!statement_) throw DatabaseError("no SQL statement to bind :" + name + " to");
    int index = sqlite3_bind_parameter_index(statement_, (":" + name).c_str());
    if (index == 0) throw DatabaseError("the SQL statement has no parameter :" + name);
    // The length is in bytes: "de" is 2 characters, 4 bytes. SQLITE_TRANSIENT makes SQLite copy
    // the text, so value need not outlive the call.
    if (sqlite3_bind_text16(statement_, index, value.c_str(), static_cast<int>(value.size() * sizeof(wchar_t)),
                            SQLITE_TRANSIENT) != SQLITE_OK) {
        fail("cannot bind a value");
    }
}

void SqliteQuery::step() {
    int rc = sqlite3_step(statement_);
    row_.clear();
    if (rc == SQLITE_ROW) {
        eof_ = false;
        int n = sqlite3_column_count(statement_);
        for (int i = 0; i < n; i++) {
            const void* text = sqlite3_column_text16(statement_, i);
            // Asked for after the text, because the call above may convert the value to UTF-16 and
            // the byte count must fit that form.
            int bytes = sqlite3_column_bytes16(statement_, i);
            // SQL NULL gives a null pointer and becomes empty text. Otherwise 10 bytes make 5
            // characters.
            row_.emplace_back(text ? std::wstring(static_cast<const wchar_t*>(text), static_cast<size_t>(bytes) / 2)
                                   : std::wstring());
        }
    } else if (rc == SQLITE_DONE) {
        eof_ = true;
    } else {
        // Set before throwing, so that next() does nothing and field() throws afterwards.
        eof_ = true;
        fail("database error");
    }
}

void SqliteQuery::open() {
    if (!statement_) throw DatabaseError("no SQL statement to open");
    // Names are collected before the first step, so they are known even when no row comes back.
    columns_.clear();
    int n = sqlite3_column_count(statement_);
    for (int i = 0; i < n; i++) {
        const void* name = sqlite3_column_name16(statement_, i);
        columns_.emplace_back(name ? static_cast<const wchar_t*>(name) : L"");
    }
    step();
}

void SqliteQuery::exec_sql() {
    if (!statement_) throw DatabaseError("no SQL statement to execute");
    // The first step is unconditional because eof_ is already true after set_sql.
    step();
    while (!eof_) step();
}

void SqliteQuery::next() {
    // Stepping a finished statement would start it over, so the end is final.
    if (statement_ && !eof_) step();
}

std::wstring SqliteQuery::field(int index) const {
    if (eof_ || index < 0 || static_cast<size_t>(index) >= row_.size()) {
        throw DatabaseError("no field " + std::to_string(index) + " in the current row");
    }
    return row_[static_cast<size_t>(index)];
}

std::wstring SqliteQuery::field(const std::wstring& column) const {
    for (size_t i = 0; i < columns_.size(); i++) {
        // Names match without regard to case, and the first match wins.
        if (lstrcmpiW(columns_[i].c_str(), column.c_str()) == 0) return field(static_cast<int>(i));
    }
    throw DatabaseError("no column " + narrow(column) + " in the query");
}

// May be called repeatedly; a closed query has no row and reports eof.
void SqliteQuery::close() {
    if (statement_) sqlite3_finalize(statement_);
    statement_ = nullptr;
    eof_ = true;
    row_.clear();
    columns_.clear();
}
