// The job log (LOGFILE): one text line per routing outcome. Every call opens,
// appends and closes the file, so lines of different workers never mix and
// a log that cannot be opened loses only that line.
#pragma once

struct job_record;

// kind 'E': "E yyyymmdd hhmm job address text"; any other kind:
// "K yyyymmdd hhmm job sender recipient size". Addresses are padded or cut
// to LOGWIDTH; a missing text is "[Unknown]", as is the job id without a job
// (size 0 then). Nothing happens while LOGFILE is not set.
void write_log_entry(char kind, const char* address, const char* text, job_record* job);

// LOGFILE may carry date codes (expand_date_template) so that the log
// changes daily, weekly or monthly.
