// The daemon's thin layer over the SQLite library: one connection, one result
// set, parameters queued by name. Every failure raises ESQLiteException.
//
// A connection keeps its compiled statements by their text: the token look-up
// and store run the same few statements hundreds of times per message, and
// compiling them anew each time cost more than running them.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace skorvel {

class ESQLiteException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TSQliteParam {
    enum Kind { Integer = 1, Float = 2, Text = 3, Null = 5 };
    std::string name;
    int kind = Null;
    int64_t integer = 0;
    double real = 0;
    std::string text;
};

class TSQLiteDatabase;

class TSQLiteTable {
public:
    // owner is the connection whose statement cache lent the statement, or
    // null when the table owns a statement of its own.
    TSQLiteTable(sqlite3* db, sqlite3_stmt* statement, const std::string& sql, TSQLiteDatabase* owner = nullptr);
    ~TSQLiteTable();
    TSQLiteTable(const TSQLiteTable&) = delete;
    TSQLiteTable& operator=(const TSQLiteTable&) = delete;

    bool Eof() const { return eof_; }
    int64_t ColumnInteger(int index) const;
    std::string ColumnText(int index) const;
    int ColumnIndexOf(const std::string& name) const;
    // Moves to the next row; false once no row is left.
    bool StepNext();
    int RowCount() const { return rows_; }

private:
    void Step();
    void release() noexcept;

    sqlite3* db_;
    sqlite3_stmt* statement_;
    std::string sql_;
    TSQLiteDatabase* owner_;
    std::vector<std::string> columns_;  // upper-cased
    bool eof_ = false;
    int rows_ = 0;
};

class TSQLiteDatabase {
public:
    // fileName is in the system code page; SQLite takes UTF-8.
    explicit TSQLiteDatabase(const std::string& fileName);
    ~TSQLiteDatabase();
    TSQLiteDatabase(const TSQLiteDatabase&) = delete;
    TSQLiteDatabase& operator=(const TSQLiteDatabase&) = delete;

    void AddIntegerParam(const std::string& name, int64_t value);
    void AddFloatParam(const std::string& name, double value);
    void AddTextParam(const std::string& name, const std::string& value);
    void AddNullParam(const std::string& name);

    void RunStatement(const std::string& sql);
    std::unique_ptr<TSQLiteTable> OpenQuery(const std::string& sql);
    int64_t QueryInteger(const std::string& sql);

    void BeginWork(const std::string& name = "", const std::string& mode = "");
    void EndWork(const std::string& name = "");
    // Undoes the work since BeginWork and ends it: "ROLLBACK TO" and
    // "RELEASE" for a savepoint, "ROLLBACK" without a name. Never throws,
    // so it can run while a failure is on its way up.
    void CancelWork(const std::string& name = "") noexcept;
    // Row key of the last row this connection inserted.
    int64_t LastInsertKey() const;
    void SetBusyWait(int milliseconds);
    int BusyWait() const { return busyWait_; }
    int ChangedRows() const;

    sqlite3* Handle() const { return db_; }

private:
    friend class TSQLiteTable;

    struct cached_statement {
        sqlite3_stmt* statement = nullptr;
        bool lent = false;  // a result set is reading it
    };
    // A statement ready to bind and step: the cached one for this text when
    // it is free, else a fresh one (cached when there is room). cached tells
    // which, so the caller gives it back or finalizes it.
    sqlite3_stmt* Prepare(const std::string& sql, bool& cached);
    // Resets a cached statement for its next use, or finalizes one of its own.
    void Release(sqlite3_stmt* statement, bool cached) noexcept;
    void BindParams(sqlite3_stmt* statement, bool cached);

    sqlite3* db_ = nullptr;
    std::vector<TSQliteParam> params_;
    int busyWait_ = 0;
    // Bounded: statements built with values in their text would otherwise
    // pile up; past the bound they are compiled and finalized per use.
    static constexpr std::size_t kMaxCachedStatements = 32;
    std::unordered_map<std::string, cached_statement> statements_;
};

// Several questions answered from one read of the database: without it
// every statement takes and gives back the file's locks on its own. Nothing
// is written inside it; its end gives the locks back.
class TReadTransaction {
public:
    explicit TReadTransaction(TSQLiteDatabase& db) : db_(db) { db_.BeginWork(); }
    ~TReadTransaction() { db_.CancelWork(); }
    TReadTransaction(const TReadTransaction&) = delete;
    TReadTransaction& operator=(const TReadTransaction&) = delete;

private:
    TSQLiteDatabase& db_;
};

// The library's own error texts added to ours when the connection has an
// error code.
[[noreturn]] void RaiseSqlError(sqlite3* db, const std::string& text, const std::string& sql);

}  // namespace skorvel
