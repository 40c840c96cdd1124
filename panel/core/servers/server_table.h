// The four servers the panel drives, and what it knows of each: its service,
// its executable under the panel's folder, its settings keys, the controls
// of its group in the main window and the rounds its start and restart wait.
#pragma once

namespace panel {

enum class ServerId { Web, Database, Ftp, Mail };

struct ServerInfo {
    ServerId id;
    const wchar_t* key;      // "apache", "mysql", "filezilla", "tolvane"
    const wchar_t* service;  // the Windows service
    // Relative to the panel's folder; null for the FTP server, which runs
    // only as a service.
    const wchar_t* image;
    const wchar_t* mode_key;     // table general: "1" service mode
    const wchar_t* install_key;  // table general: "1" set up
    const wchar_t* label;
    const wchar_t* create_button;
    const wchar_t* config_button;
    const wchar_t* start_button;
    const wchar_t* stop_button;
    int start_rounds;    // 500 ms rounds a start waits for the server
    int restart_rounds;  // 500 ms rounds a restart waits for it to end
};

// In the order the poll and the arrangement walk them: web, database, FTP, mail.
inline constexpr ServerInfo kServers[] = {
    {ServerId::Web, L"apache", L"ApacheServer", L"Apache2\\bin\\httpd.exe", L"apache_service", L"apache_install",
     L"Label1", L"ApacheCreateButton", L"ApacheConfigButton", L"ApacheStartButton", L"ApacheStopButton", 31, 16},
    {ServerId::Database, L"mysql", L"MySQL", L"mysql\\bin\\mysqld.exe", L"mysql_service", L"mysql_install", L"Label4",
     L"MySQLCreateButton", L"MySQLConfigButton", L"MySQLStartButton", L"MySQLStopButton", 31, 15},
    {ServerId::Ftp, L"filezilla", L"FileZillaServer", nullptr, L"filezilla_service", L"filezilla_install", L"Label3",
     L"FilezillaCreateButton", L"FileZillaConfigButton", L"FileZillaStartButton", L"FileZillaStopButton", 0, 15},
    {ServerId::Mail, L"tolvane", L"Tolvane32Monitoring", L"Tolvane\\tolvane.exe", L"tolvane_service",
     L"tolvane_install", L"Label2", L"MailCreateButton", L"MailConfigButton", L"MailStartButton", L"MailStopButton", 15,
     15},
};

const ServerInfo& Server(ServerId id);

}  // namespace panel
