// The token database "words4.db3" and the list database "white4.db3" in the
// daemon's data directory: creation, opening, the list operations and the
// daily cleaning. Every call opens and closes its own connections.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "antispam/database/sqlite_wrapper.h"
#include "antispam/settings/skorvel_settings.h"

namespace skorvel {

enum TListKind { lkWhite = 0, lkBlack = 1 };

std::string WordsDbName(const TSkorvelSettings& settings);
std::string WhiteDbName(const TSkorvelSettings& settings);

// Builds a database file under a temporary name beside the target (the
// pragmas, then every schema statement in one transaction) and renames it
// into place only when it is complete, so a crash or a failure never leaves
// a file without its table or index. An existing file is left alone.
void CreateDatabaseFile(const std::string& fileName, const std::vector<std::string>& schema);

// Creates either file when it does not exist; an existing file is left alone.
void CreateDatabases(const TSkorvelSettings& settings);
void CreateWordsDb(const std::string& fileName);
void CreateWhiteDb(const std::string& fileName);

std::unique_ptr<TSQLiteDatabase> OpenWordsDb(const TSkorvelSettings& settings);
std::unique_ptr<TSQLiteDatabase> OpenWhiteDb(const TSkorvelSettings& settings);

// Local date, N days ago, as the number yyyymmdd in text.
std::string DateText(int daysAgo = 0);

int64_t WordCount(TSQLiteDatabase& db);

bool ListContains(TSQLiteDatabase& db, TListKind kind, const std::string& address);
bool ListAdd(TSQLiteDatabase& db, TListKind kind, const std::string& address);
void ListDelete(TSQLiteDatabase& db, TListKind kind, const std::string& address);
int64_t ListCount(TSQLiteDatabase& db);

int CleanNeutralWords(TSQLiteDatabase& db, const TSkorvelSettings& settings);
int CleanOldWords(TSQLiteDatabase& db, const TSkorvelSettings& settings);
int CleanOldListEntries(TSQLiteDatabase& db, const TSkorvelSettings& settings);

}  // namespace skorvel
