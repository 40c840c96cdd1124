/*
 * Appends one line per call to a log whose name is expanded from the template each time, so a new
 * date takes effect with the next entry. The job's id and size replace the defaults only when
 * get_job_info succeeds. Entries of kind 'E' end in free text, the others in a second fixed column
 * and the size.
 */
#include "mailcore/engine/joblog/job_log.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "mailcore/engine/core/core_output.h"
#include "mailcore/engine/core/core_settings.h"
#include "mailcore/engine/dates/local_time.h"
#include "mailcore/engine/dates/date_template.h"
#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/queue/job_files.h"

namespace {

const char* or_unknown(const char* text) { return (text && *text) ? text : "[Unknown]"; }

}  // namespace

void write_log_entry(char kind, const char* address, const char* text, job_record* job) {
    const core_run_settings& settings = current_core_run_settings();
    if (!settings.logfile[0]) return;
    char path[CORE_PATH_SIZE];
    expand_date_template(path, sizeof path, settings.logfile);
    FILE* log = counted_fopen(path, "a");
    if (!log) {
        core_output("Error opening logging file.\n");
        return;
    }
    job_info info{};
    const char* job_id = "[Unknown]";
    long size = 0;
    if (job && get_job_info(job, &info)) {
        job_id = info.job_id;
        size = static_cast<long>(info.message_size);
    }
    struct tm local;
    local_time_of(static_cast<int64_t>(std::time(nullptr)), &local);
    int width = settings.logwidth;
    if (kind == 'E') {
        // The width is passed twice, as minimum and as maximum, which keeps the columns aligned:
        // at 10, "joe" gets seven blanks and a longer address is cut to ten characters. The text
        // comes last and needs no limit.
        std::fprintf(log, "E %04d%02d%02d %02d%02d %s %-*.*s %s\n", local.tm_year + 1900,
                     local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, job_id, width,
                     width, or_unknown(address), or_unknown(text));
    } else {
        std::fprintf(log, "%c %04d%02d%02d %02d%02d %s %-*.*s %-*.*s %ld\n", kind,
                     local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                     local.tm_min, job_id, width, width, or_unknown(address), width, width,
                     or_unknown(text), size);
    }
    counted_fclose(log);
}
