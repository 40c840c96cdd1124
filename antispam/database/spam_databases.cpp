#include "antispam/database/spam_databases.h"

#include <windows.h>

#include <cstdio>
#include <ctime>

#include "antispam/database/checkpoint_pace.h"
#include "common/time_width.h"

namespace skorvel {

namespace {

bool file_exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The cleaning selects by date; without an index on it every daily run
// would read the whole table. Files made by older versions get the index
// at their first cleaning.
constexpr const char* words_date_index = "CREATE INDEX IF NOT EXISTS worddtidx ON words (dt)";
constexpr const char* white_date_index = "CREATE INDEX IF NOT EXISTS maildtidx ON white (dt)";

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return text;
}

void set_synchronous(TSQLiteDatabase& db, const std::string& fileName, const TSkorvelSettings& settings) {
    db.SetBusyWait(10000);
    // Every job commits its own training. With a rollback journal each
    // commit created, flushed and deleted a journal file; with the write-ahead
    // log a commit is one append, and in NORMAL mode the file is flushed
    // only when the log is copied back. A crash or a power cut still leaves
    // a consistent database: at worst the last commits are missing, which for
    // token counts costs a few messages of training. The mode is kept in the
    // file; a file another process holds open keeps its mode for now.
    try {
        db.OpenQuery("PRAGMA journal_mode=WAL");
    } catch (const ESQLiteException&) {
    }
    db.RunStatement(settings.bayForcedWrites ? "PRAGMA SYNCHRONOUS=NORMAL" : "PRAGMA SYNCHRONOUS=OFF");
    PaceCheckpoints(db.Handle(), fileName);
}

}  // namespace

void CreateDatabaseFile(const std::string& fileName, const std::vector<std::string>& schema) {
    std::size_t slash = fileName.find_last_of("\\/");
    std::string folder = slash == std::string::npos ? std::string(".") : fileName.substr(0, slash + 1);
    char temp[MAX_PATH];
    if (!GetTempFileNameA(folder.c_str(), "sdb", 0, temp))
        throw ESQLiteException("Failed to open database \"" + fileName + "\" : cannot create a file beside it");
    try {
        TSQLiteDatabase db(temp);
        db.RunStatement("PRAGMA auto_vacuum = 1");
        db.RunStatement("PRAGMA encoding = \"UTF-8\"");
        db.RunStatement("PRAGMA page_size = 4096");
        db.BeginWork();
        try {
            for (const auto& statement : schema) db.RunStatement(statement);
        } catch (...) {
            db.CancelWork();
            throw;
        }
        db.EndWork();
    } catch (...) {
        DeleteFileA(temp);
        throw;
    }
    // Only a complete file ever carries the name. When another process put
    // its own there first, that one stays.
    if (!MoveFileExA(temp, fileName.c_str(), MOVEFILE_WRITE_THROUGH)) DeleteFileA(temp);
}

std::string WordsDbName(const TSkorvelSettings& settings) { return settings.bayDataDir + "words4.db3"; }

std::string WhiteDbName(const TSkorvelSettings& settings) { return settings.bayDataDir + "white4.db3"; }

void CreateWordsDb(const std::string& fileName) {
    CreateDatabaseFile(fileName,
                       {"CREATE TABLE words (key INTEGER PRIMARY KEY, word TEXT, spamcount INTEGER DEFAULT \"0\", "
                        "nospamcount INTEGER DEFAULT \"0\",dt INTEGER DEFAULT \"0\",prob REAL DEFAULT \"0\")",
                        "CREATE INDEX wordidx ON words (word)", words_date_index});
}

void CreateWhiteDb(const std::string& fileName) {
    CreateDatabaseFile(fileName,
                       {"CREATE TABLE white (key INTEGER PRIMARY KEY, kind INTEGER DEFAULT \"0\", mail TEXT, "
                        "dt INTEGER DEFAULT \"0\")",
                        "CREATE INDEX mailidx ON white (mail)", white_date_index});
}

void CreateDatabases(const TSkorvelSettings& settings) {
    if (!file_exists(WordsDbName(settings))) CreateWordsDb(WordsDbName(settings));
    if (!file_exists(WhiteDbName(settings))) CreateWhiteDb(WhiteDbName(settings));
}

std::unique_ptr<TSQLiteDatabase> OpenWordsDb(const TSkorvelSettings& settings) {
    auto db = std::make_unique<TSQLiteDatabase>(WordsDbName(settings));
    set_synchronous(*db, WordsDbName(settings), settings);
    db->RunStatement("PRAGMA temp_store = MEMORY");
    return db;
}

std::unique_ptr<TSQLiteDatabase> OpenWhiteDb(const TSkorvelSettings& settings) {
    auto db = std::make_unique<TSQLiteDatabase>(WhiteDbName(settings));
    set_synchronous(*db, WhiteDbName(settings), settings);
    return db;
}

std::string DateText(int daysAgo) {
    std::time_t when = std::time(nullptr) - static_cast<std::time_t>(daysAgo) * 86400;
    std::tm local{};
    // A day the C library cannot place (a setting of many thousand days)
    // sorts before every stored date, so nothing counts as that old.
    if (localtime_s(&local, &when) != 0) return "00000000";
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}

int64_t WordCount(TSQLiteDatabase& db) { return db.QueryInteger("SELECT count(*) FROM words"); }

bool ListContains(TSQLiteDatabase& db, TListKind kind, const std::string& address) {
    if (address.empty()) return false;
    db.AddTextParam(":m", lower(address));
    db.AddIntegerParam(":kind", kind);
    return db.QueryInteger("SELECT COUNT(*) FROM white WHERE mail=:m AND kind=:kind LIMIT 1") != 0;
}

bool ListAdd(TSQLiteDatabase& db, TListKind kind, const std::string& address) {
    if (address.empty()) return false;
    db.AddTextParam(":m", lower(address));
    db.AddIntegerParam(":kind", kind);
    int64_t key = 0;
    {
        auto row = db.OpenQuery("SELECT key FROM white WHERE mail=:m AND kind=:kind LIMIT 1");
        if (!row->Eof()) key = row->ColumnInteger(0);
    }
    if (key != 0) {
        db.AddTextParam(":dt", DateText());
        db.AddIntegerParam(":k", key);
        db.RunStatement("UPDATE white SET dt=:dt WHERE key=:k");
        return false;
    }
    db.AddIntegerParam(":kind", kind);
    db.AddTextParam(":m", lower(address));
    db.AddTextParam(":dt", DateText());
    db.RunStatement("INSERT INTO white ( kind, mail, dt ) VALUES (:kind, :m, :dt)");
    return true;
}

void ListDelete(TSQLiteDatabase& db, TListKind kind, const std::string& address) {
    if (address.empty()) return;
    db.AddTextParam(":m", lower(address));
    db.AddIntegerParam(":kind", kind);
    db.RunStatement("DELETE FROM white WHERE mail=:m AND kind=:kind");
}

int64_t ListCount(TSQLiteDatabase& db) { return db.QueryInteger("SELECT count(*) FROM white"); }

int CleanNeutralWords(TSQLiteDatabase& db, const TSkorvelSettings& settings) {
    db.RunStatement(words_date_index);
    db.AddTextParam(":dt", DateText(settings.bayOldDays));
    db.RunStatement("DELETE FROM words WHERE (dt < :dt) AND (prob < 0.2)");
    return db.ChangedRows();
}

int CleanOldWords(TSQLiteDatabase& db, const TSkorvelSettings& settings) {
    db.RunStatement(words_date_index);
    int deleted = 0;
    db.BeginWork("bay4CleanOldDatabase");
    try {
        const std::pair<const char*, int> passes[] = {
            {"DELETE FROM words WHERE (dt < :ds)", settings.bayExpire},
            {"DELETE FROM words WHERE (dt < :ds) AND (spamcount + nospamcount < 20)", 3 * settings.bayOldDays},
            {"DELETE FROM words WHERE (dt < :ds) AND (spamcount + nospamcount < 5)", settings.bayOldDays},
        };
        for (const auto& pass : passes) {
            db.AddTextParam(":ds", DateText(pass.second));
            db.RunStatement(pass.first);
            deleted += db.ChangedRows();
        }
    } catch (...) {
        // All three passes or none: a failure leaves the table as it was.
        db.CancelWork("bay4CleanOldDatabase");
        throw;
    }
    db.EndWork("bay4CleanOldDatabase");
    return deleted;
}

int CleanOldListEntries(TSQLiteDatabase& db, const TSkorvelSettings& settings) {
    db.RunStatement(white_date_index);
    db.AddTextParam(":dt", DateText(settings.bayWhiteOldDays));
    db.RunStatement("DELETE FROM white WHERE (dt < :dt)");
    return db.ChangedRows();
}

}  // namespace skorvel
