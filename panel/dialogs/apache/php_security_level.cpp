/*
 * Translates a PHP security level into a template name, the web server's directory options and a
 * set of php.ini values. The functions keep no state; ApplyPhpSecurityLevel changes only the
 * PhpIni it is given, and saving that is left to the caller.
 */
#include "panel/dialogs/apache/php_security_level.h"

#include "panel/dialogs/php/php_ini.h"

namespace panel {
namespace {

// Written as PHP is given them, doubled names included.
constexpr char kNormalDisabled[] =
    "proc_close, proc_get_status, proc_nice, proc_open, proc_terminate, system, set_time_limit, apache_note, "
    "apache_setenv,  closelog, debugger_off, debugger_on, define_syslog_variables, openlog, syslog, pclose, "
    "show_source, system, shell_exec, passthru, exec, popen, proc_open, symlink";
constexpr char kHighDisabled[] =
    "proc_close, proc_get_status, proc_nice, proc_open, proc_terminate, system, set_time_limit, apache_note, "
    "apache_setenv, closelog, debugger_off, debugger_on, define_syslog_variables, openlog, syslog, pclose, wget, "
    "curl, show_source, system, shell_exec, passthru, exec, popen, proc_open, symlink";

}  // namespace

const wchar_t* PhpTemplateName(PhpSecurityLevel level) {
    return level == PhpSecurityLevel::Developer ? L"php.ini-development" : L"php.ini-production";
}

// Developer with cgi gives "+Indexes +ExecCGI"; High without it gives "-Indexes".
std::wstring PhpLevelOptions(PhpSecurityLevel level, bool cgi) {
    std::wstring options = level == PhpSecurityLevel::Developer ? L"+Indexes" : L"-Indexes";
    if (cgi) options += L" +ExecCGI";
    return options;
}

// Each key is set at every level, if need be to an empty value, so nothing from the template or an
// earlier level remains in these keys.
void ApplyPhpSecurityLevel(PhpSecurityLevel level, const PhpLevelFolders& folders, PhpIni& ini) {
    ini.Set("PHP", "extension_dir", "\"" + folders.short_folder + "php\\ext\"");
    ini.Set("Date", "date.timezone", "Europe/Berlin");
    const bool high = level == PhpSecurityLevel::High;
    const bool developer = level == PhpSecurityLevel::Developer;
    // Only High confines PHP to listed folders, separated by ";" as on Windows; an empty value
    // means no restriction.
    ini.Set("PHP", "open_basedir",
            high ? "\"" + folders.short_docroot + ";" + folders.short_folder + "\\phpMyAdmin\\;" + folders.short_temp + "\""
                 : "");
    // Developer gets 0, which PHP takes as no time limit; High gets 60 seconds, Normal 90.
    ini.Set("PHP", "max_execution_time", developer ? "0" : high ? "60" : "90");
    ini.Set("PHP", "disable_functions", developer ? "" : high ? kHighDisabled : kNormalDisabled);
    ini.Set("PHP", "display_errors", developer ? "On" : "Off");
    ini.Set("PHP", "allow_url_fopen", high ? "Off" : "On");
    ini.Set("PHP", "upload_max_filesize", developer ? "50M" : "10M");
}

}  // namespace panel
