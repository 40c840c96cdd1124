// The daemon's line log: one code letter, the local time with milliseconds,
// the job id and a text per line. The file name may carry date codes, so a
// log can roll over by day, week, month or year.
#pragma once

#include <windows.h>

#include <string>

#include "antispam/settings/skorvel_settings.h"

namespace skorvel {

// Weeks counted from 1 January: the days before the year's first Monday are
// week 0 (and a year that begins on a Monday starts with week 0 too).
int WeekOfYear(const SYSTEMTIME& t);

// The LogFile setting with "~Y" (two-digit year), "~M", "~D" and "~W"
// (week) replaced.
std::string ExpandLogFileName(const std::string& pattern, const SYSTEMTIME& t);

// letter + " " + "yyyymmdd hhnnss.mmm" + " " + job id + " " + text, no line end.
std::string FormatLogLine(char letter, const SYSTEMTIME& t, const std::string& jobId, const std::string& text);

// Appends one line (CR LF) to the log. A log that cannot be written loses
// the line; the job goes on.
void WriteLog(const TSkorvelSettings& settings, char letter, const std::string& jobId, const std::string& text);

// While one lives, the lines this thread writes share one opening of the
// log (a job writes several, and opening the file for each cost more than
// the line); the file is closed when it ends, or when the name changes.
class TJobLogScope {
public:
    TJobLogScope();
    ~TJobLogScope();
    TJobLogScope(const TJobLogScope&) = delete;
    TJobLogScope& operator=(const TJobLogScope&) = delete;

private:
    friend void WriteLog(const TSkorvelSettings&, char, const std::string&, const std::string&);
    TJobLogScope* outer_;
    std::string path_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

}  // namespace skorvel
