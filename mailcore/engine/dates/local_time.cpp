#include "mailcore/engine/dates/local_time.h"

#include "common/time_width.h"

int local_time_of(int64_t seconds, struct tm* out) {
    // localtime() hands back one buffer shared by every thread and null for
    // a time it cannot convert; localtime_s fills the caller's own.
    std::time_t t = static_cast<std::time_t>(seconds);
    if (seconds < 0 || localtime_s(out, &t) != 0) {
        *out = {};
        return 0;
    }
    return 1;
}
