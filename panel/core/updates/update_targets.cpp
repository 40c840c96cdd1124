/*
 * Holds the fixed table of programs the panel can update and looks a program up in it by name.
 */
#include "panel/core/updates/update_targets.h"

namespace panel {

namespace {

constexpr wchar_t kWebQuestion[] = L"F\u00fcr ein Update muss der Apache-Prozess gestoppt werden. Fortfahren?";
constexpr wchar_t kDatabaseQuestion[] = L"F\u00fcr ein Update muss der MySQL-Prozess gestoppt werden. Fortfahren?";
constexpr wchar_t kFtpQuestion[] = L"F\u00fcr ein Update muss der FileZilla-Prozess gestoppt werden. Fortfahren?";
constexpr wchar_t kMailQuestion[] = L"F\u00fcr ein Update muss der Tolvane-Prozess gestoppt werden. Fortfahren?";

// The last two numbers are the stops while the server runs and while it does not: for PHP the web
// server is stopped twice if running, otherwise once. PHP shares its server with Apache, and
// phpMyAdmin with MySQL.
const UpdateTarget kTargets[] = {
    {kPanelProgram, L"", std::nullopt, L"", 0, 0},
    {L"Apache", L"Apache2", ServerId::Web, kWebQuestion, 1, 0},
    {L"PHP", L"php", ServerId::Web, kWebQuestion, 2, 1},
    {L"MySQL", L"MySQL", ServerId::Database, kDatabaseQuestion, 1, 1},
    {L"phpMyAdmin", L"phpMyAdmin", ServerId::Database, kDatabaseQuestion, 1, 1},
    {L"FileZilla", L"Filezilla", ServerId::Ftp, kFtpQuestion, 2, 1},
    {L"Tolvane/32", L"Tolvane", ServerId::Mail, kMailQuestion, 2, 1},
};

}  // namespace

// The name must match exactly, including case. The result points into the static table, so it
// stays valid and is not to be freed.
const UpdateTarget* FindUpdateTarget(const std::wstring& program) {
    for (const UpdateTarget& target : kTargets)
        if (program == target.program) return &target;
    return nullptr;
}

}  // namespace panel
