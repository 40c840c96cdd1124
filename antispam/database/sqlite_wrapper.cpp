/*
 * Runs SQL text on one SQLite connection and turns failures into exceptions. Parameters are queued
 * first; the next RunStatement or OpenQuery takes a compiled statement from Prepare, binds the
 * queue by name and steps it. RunStatement gives the statement back at once, while a query's
 * result table holds it until destroyed and then returns it through Release. The statement cache
 * is thus shared between connection and tables, and a table that borrowed from it must not outlive
 * its connection.
 */
#include "antispam/database/sqlite_wrapper.h"

#include <windows.h>

#include <sqlite3.h>

#include <cctype>
#include <cstdio>

namespace skorvel {

namespace {

// Converts by way of UTF-16, calling each function twice: once for the length, once for the data.
// A one-byte "ü" in a Western code page becomes one wide character, then two UTF-8 bytes. Empty
// text returns early because the Windows call rejects a zero length.
std::string system_code_page_to_utf8(const std::string& text) {
    if (text.empty()) return text;
    int wide_length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(wide_length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), wide_length);
    int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// SQLite looks a parameter up with its prefix included, so "kind" is queued as ":kind" while
// ":kind" stays as it is.
std::string parameter_name(const std::string& name) {
    return !name.empty() && (name[0] == ':' || name[0] == '@' || name[0] == '$') ? name : ":" + name;
}

}  // namespace

// Reads the code and message still held by the connection, so no other call on it should come
// between the failure and this one. Code 5 adds "Error [5]: database is locked.", then the quoted
// SQL and SQLite's detailed message. Without a connection or a code, only the given text is
// raised.
void RaiseSqlError(sqlite3* db, const std::string& text, const std::string& sql) {
    int code = db ? sqlite3_errcode(db) : SQLITE_OK;
    if (code == SQLITE_OK) throw ESQLiteException(text);
    char detail[64];
    std::snprintf(detail, sizeof detail, ".\r\nError [%d]: ", code);
    throw ESQLiteException(text + detail + sqlite3_errstr(code) + ".\r\n\"" + sql + "\": " + sqlite3_errmsg(db));
}

// Steps once during construction, so the first row is readable straight away and an empty result
// already reports Eof.
TSQLiteTable::TSQLiteTable(sqlite3* db, sqlite3_stmt* statement, const std::string& sql, TSQLiteDatabase* owner)
    : db_(db), statement_(statement), sql_(sql), owner_(owner) {
    int n = sqlite3_column_count(statement_);
    for (int i = 0; i < n; i++) {
        const char* name = sqlite3_column_name(statement_, i);
        columns_.push_back(upper(name ? name : ""));
    }
    // A constructor that throws gets no destructor call, so the statement has to be given back
    // here.
    try {
        Step();
    } catch (...) {
        release();
        throw;
    }
}

TSQLiteTable::~TSQLiteTable() { release(); }

void TSQLiteTable::release() noexcept {
    if (owner_)
        owner_->Release(statement_, true);
    else
        sqlite3_finalize(statement_);
    statement_ = nullptr;
}

void TSQLiteTable::Step() {
    int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) {
        rows_++;
        return;
    }
    if (rc == SQLITE_DONE) {
        eof_ = true;
        return;
    }
    sqlite3_reset(statement_);
    eof_ = true;
    RaiseSqlError(db_, "Could not retrieve data", sql_);
}

// The check comes first because stepping a finished statement again would make SQLite run the
// query anew.
bool TSQLiteTable::StepNext() {
    if (eof_) return false;
    Step();
    return !eof_;
}

int64_t TSQLiteTable::ColumnInteger(int index) const {
    if (eof_) return 0;
    return sqlite3_column_int64(statement_, index);
}

// A NULL column gives empty text. The length comes from SQLite, so zero bytes inside the value are
// kept.
std::string TSQLiteTable::ColumnText(int index) const {
    if (eof_) return {};
    const unsigned char* text = sqlite3_column_text(statement_, index);
    return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(statement_, index)) : "";
}

// Case does not matter, as both sides are upper-cased; the first of several equal names wins.
// Names are gathered before the first step, so the look-up also works on a result without rows.
int TSQLiteTable::ColumnIndexOf(const std::string& name) const {
    if (columns_.empty()) throw ESQLiteException("Field " + name + " Not found. Empty dataset");
    std::string wanted = upper(name);
    for (size_t i = 0; i < columns_.size(); i++) {
        if (columns_[i] == wanted) return static_cast<int>(i);
    }
    throw ESQLiteException("Field not found in dataset: " + name);
}

TSQLiteDatabase::TSQLiteDatabase(const std::string& fileName) {
    int rc = sqlite3_open(system_code_page_to_utf8(fileName).c_str(), &db_);
    if (rc != SQLITE_OK) {
        // A failed open usually still leaves a handle: it holds the message, which is copied
        // before the close, and must be closed here.
        const char* message = db_ ? sqlite3_errmsg(db_) : nullptr;
        std::string text = "Failed to open database \"" + fileName + "\" : " +
                           (message && *message ? message : "Unknown error");
        sqlite3_close(db_);
        db_ = nullptr;
        throw ESQLiteException(text);
    }
}

TSQLiteDatabase::~TSQLiteDatabase() {
    params_.clear();
    // SQLite refuses to close a connection that still has unfinalized statements, so these go
    // first.
    for (auto& [sql, entry] : statements_) sqlite3_finalize(entry.statement);
    statements_.clear();
    if (db_) sqlite3_close(db_);
}

void TSQLiteDatabase::AddIntegerParam(const std::string& name, int64_t value) {
    TSQliteParam p;
    p.name = parameter_name(name);
    p.kind = TSQliteParam::Integer;
    p.integer = value;
    params_.push_back(std::move(p));
}

void TSQLiteDatabase::AddFloatParam(const std::string& name, double value) {
    TSQliteParam p;
    p.name = parameter_name(name);
    p.kind = TSQliteParam::Float;
    p.real = value;
    params_.push_back(std::move(p));
}

void TSQLiteDatabase::AddTextParam(const std::string& name, const std::string& value) {
    TSQliteParam p;
    p.name = parameter_name(name);
    p.kind = TSQliteParam::Text;
    p.text = value;
    params_.push_back(std::move(p));
}

// The kind is left at its default, which is Null.
void TSQLiteDatabase::AddNullParam(const std::string& name) {
    TSQliteParam p;
    p.name = parameter_name(name);
    params_.push_back(std::move(p));
}

// Text whose cached statement is lent out, as when a query is opened again while its first result
// is still being read, gets a separate statement that is finalized after use. The same happens to
// new text once 32 are cached.
sqlite3_stmt* TSQLiteDatabase::Prepare(const std::string& sql, bool& cached) {
    auto found = statements_.find(sql);
    if (found != statements_.end() && !found->second.lent) {
        found->second.lent = true;
        cached = true;
        return found->second.statement;
    }
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, &tail) != SQLITE_OK) {
        params_.clear();  // queued parameters never leak into the next statement
        RaiseSqlError(db_, "Error executing SQL", sql);
    }
    // Empty text or a mere comment compiles without error but yields no statement.
    if (!statement) {
        params_.clear();
        throw ESQLiteException("Could not prepare SQL statement");
    }
    // Text after the first statement would run on its own only when the
    // text is compiled anew each time, so such text is never cached.
    cached = found == statements_.end() && statements_.size() < kMaxCachedStatements && (!tail || !*tail);
    // Entered as lent, since the caller is about to use it.
    if (cached) statements_.emplace(sql, cached_statement{statement, true});
    return statement;
}

void TSQLiteDatabase::Release(sqlite3_stmt* statement, bool cached) noexcept {
    if (!statement) return;
    if (!cached) {
        sqlite3_finalize(statement);
        return;
    }
    // Reset ends the statement's read or write and lets go of its locks, as
    // finalizing would; clearing the bindings keeps the next use's unbound
    // parameters null, as with a freshly compiled statement.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    for (auto& [sql, entry] : statements_)
        if (entry.statement == statement) {
            entry.lent = false;
            return;
        }
    sqlite3_finalize(statement);
}

void TSQLiteDatabase::BindParams(sqlite3_stmt* statement, bool cached) {
    std::vector<TSQliteParam> queued;
    queued.swap(params_);  // cleared whatever happens below
    for (const auto& p : queued) {
        int index = sqlite3_bind_parameter_index(statement, p.name.c_str());
        // A queued name the statement does not contain is skipped without error.
        if (index == 0) continue;
        int rc;
        switch (p.kind) {
        case TSQliteParam::Integer: rc = sqlite3_bind_int64(statement, index, p.integer); break;
        case TSQliteParam::Float: rc = sqlite3_bind_double(statement, index, p.real); break;
        case TSQliteParam::Text:
            // SQLITE_TRANSIENT makes SQLite copy the bytes; the queue holding them is gone before
            // the statement is stepped.
            rc = sqlite3_bind_text(statement, index, p.text.data(), static_cast<int>(p.text.size()), SQLITE_TRANSIENT);
            break;
        default: rc = sqlite3_bind_null(statement, index); break;
        }
        if (rc != SQLITE_OK) {
            Release(statement, cached);
            RaiseSqlError(db_, "Error executing SQL", p.name);
        }
    }
}

void TSQLiteDatabase::RunStatement(const std::string& sql) {
    bool cached = false;
    sqlite3_stmt* statement = Prepare(sql, cached);
    BindParams(statement, cached);
    // A returned row also counts as failure here, so statements that yield rows go through
    // OpenQuery.
    if (sqlite3_step(statement) != SQLITE_DONE) {
        sqlite3_reset(statement);
        try {
            // The error is read before the statement is released, as later calls may replace it.
            RaiseSqlError(db_, "Error executing SQL statement", sql);
        } catch (...) {
            Release(statement, cached);
            throw;
        }
    }
    Release(statement, cached);
}

std::unique_ptr<TSQLiteTable> TSQLiteDatabase::OpenQuery(const std::string& sql) {
    bool cached = false;
    sqlite3_stmt* statement = Prepare(sql, cached);
    BindParams(statement, cached);
    return std::make_unique<TSQLiteTable>(db_, statement, sql, cached ? this : nullptr);
}

// Reads the first column of the first row; no row gives 0, the same as a stored 0.
int64_t TSQLiteDatabase::QueryInteger(const std::string& sql) {
    auto table = OpenQuery(sql);
    return table->Eof() ? 0 : table->ColumnInteger(0);
}

// A name opens a savepoint, which may nest inside an open transaction, where a plain BEGIN would
// fail; mode is then ignored.
void TSQLiteDatabase::BeginWork(const std::string& name, const std::string& mode) {
    if (!name.empty()) {
        RunStatement("SAVEPOINT " + name);
    } else {
        RunStatement(mode.empty() ? "BEGIN" : "BEGIN " + mode);
    }
}

// Releasing an outermost savepoint commits; a nested one only merges into the work around it.
void TSQLiteDatabase::EndWork(const std::string& name) { RunStatement(name.empty() ? "COMMIT" : "RELEASE " + name); }

void TSQLiteDatabase::CancelWork(const std::string& name) noexcept {
    params_.clear();
    // ROLLBACK TO leaves the savepoint open, hence the RELEASE. Two statements in one text need
    // sqlite3_exec, as Prepare compiles only the first.
    const std::string undo = name.empty() ? "ROLLBACK" : "ROLLBACK TO " + name + "; RELEASE " + name;
    // Runs even when a statement is still pending; the library reports a
    // failure only when there was nothing left to undo.
    sqlite3_exec(db_, undo.c_str(), nullptr, nullptr, nullptr);
}

int64_t TSQLiteDatabase::LastInsertKey() const { return sqlite3_last_insert_rowid(db_); }

void TSQLiteDatabase::SetBusyWait(int milliseconds) {
    sqlite3_busy_timeout(db_, milliseconds);
    busyWait_ = milliseconds;
}

// Counts the latest INSERT, UPDATE or DELETE only, so read it before the next one runs.
int TSQLiteDatabase::ChangedRows() const { return sqlite3_changes(db_); }

}  // namespace skorvel
