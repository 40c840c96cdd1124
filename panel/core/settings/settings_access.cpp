/*
 * Reads and writes single settings by building SQL around a checked table name and binding the key
 * and value as parameters. Both paths check the table before any statement is made, so a wrong
 * name throws without touching the database.
 */
#include "panel/core/settings/settings_access.h"

#include "panel/formkit/application.h"

namespace {

const wchar_t* const kSettingsTables[] = {L"general", L"apache_settings", L"addons", L"mail_settings"};

}  // namespace

bool is_settings_table(const std::wstring& table) {
    for (const wchar_t* name : kSettingsTables) {
        // The comparison is exact, so "General" is refused.
        if (table == name) return true;
    }
    return false;
}

void require_settings_table(const std::wstring& table) {
    if (!is_settings_table(table)) {
        throw DatabaseError("\"" + formkit::narrow(table) +
                            "\" is not a settings table (general, apache_settings, addons, mail_settings)");
    }
}

std::wstring read_setting(SqliteConnection& connection, const std::wstring& table, const std::wstring& key) {
    require_settings_table(table);
    SqliteQuery query(connection);
    query.set_sql(L"SELECT value FROM " + table + L" WHERE setting = :setting");
    query.bind("setting", key);
    query.open();
    // A missing row and a stored empty or NULL value both come back as empty text; callers cannot
    // tell them apart.
    return query.eof() ? std::wstring() : query.field(0);
}

void write_setting(SqliteQuery& query, const std::wstring& table, const std::wstring& key, const std::wstring& value) {
    require_settings_table(table);
    query.set_sql(L"SELECT COUNT(*) FROM " + table + L" WHERE setting = :setting");
    query.bind("setting", key);
    query.open();
    // COUNT(*) arrives as text, so "0" means the key is missing.
    bool exists = !query.eof() && query.field(0) != L"0";
    if (exists) {
        query.set_sql(L"UPDATE " + table + L" SET value = :value WHERE setting = :setting");
    } else {
        query.set_sql(L"INSERT INTO " + table + L" (setting, value) VALUES (:setting, :value)");
    }
    // Bound only now because set_sql discards the previous statement together with its bindings.
    query.bind("setting", key);
    query.bind("value", value);
    query.exec_sql();
    query.close();
}
