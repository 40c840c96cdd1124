// Reading and writing one key of the four key/value tables of
// settings.s3db. Nothing is cached: every call goes to the database.
#pragma once

#include <string>

#include "panel/core/settings/sqlite_database.h"

// The table name is not a bindable SQL value, so only these four names are
// ever put into a statement.
bool is_settings_table(const std::wstring& table);
// Throws DatabaseError naming the table for any other name.
void require_settings_table(const std::wstring& table);

// The value of key in table, or an empty text when there is no such row.
// Uses a query object of its own, so a caller may be walking the rows of
// another query meanwhile.
std::wstring read_setting(SqliteConnection& connection, const std::wstring& table, const std::wstring& key);

// Replaces the key's value, or adds the row when the key is missing; runs
// through the given (shared) query and closes it.
void write_setting(SqliteQuery& query, const std::wstring& table, const std::wstring& key, const std::wstring& value);
