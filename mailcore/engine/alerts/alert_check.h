// The alert check: update and security notices fetched from a notification
// server reached as a POP3 mailbox and handed to the local users of
// ALERT_USERS as new mail. The alert thread runs it; MLNOTIFY.TOL in the base
// directory keeps the server's time of the last successful check.
#pragma once

#include <string>

// 1 after a check, 0 when no check was possible.
int check_alerts();

// "Last:" of MLNOTIFY.TOL, "0" when the file or the line is missing.
std::string read_last_alert_check(const char* path);
// Replaces every "Last:" line with "Last: <time>" (appended when there is
// none), other lines kept; through a temporary file. 1/0.
int write_last_alert_check(const char* path, const char* server_time);
