// The plain-text statistical report of one section or of all.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "mailcore/engine/statistics/statistics_store.h"

namespace {

constexpr const char* kProgram = "Tolvane/32 v1.0";
constexpr int kMinimumNameWidth = 45;

// "Tue Dec 15 01:15:15 2026": the day padded with a blank to two places.
std::string clock_text(time_t when) {
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm local {};
    if (localtime_s(&local, &when) != 0) return "[No value]";
    char text[32];
    std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %d", days[local.tm_wday % 7],
                  months[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  local.tm_year + 1900);
    return text;
}

// With STATS_REPORT_SKIP_EMPTY, drops numbers and times that are 0 and texts without a buffer. A
// text holding an empty string still gets its line.
bool left_out(const stats_entry* e, int32_t flags) {
    if (!(flags & STATS_REPORT_SKIP_EMPTY)) return false;
    if (e->type == STATS_TEXT) return e->value.text == nullptr;
    return e->value.number == 0;
}

// Carried through both walks over a section: measure widens width, then write_counter pads to it.
struct section_pass {
    FILE* file;
    int32_t flags;
    int width;
};

// Leaves at least four blanks after the longest name: a name of 50 characters makes the column 54
// wide, while one of 20 leaves it at 45.
void measure(stats_entry* e, void* context) {
    auto* pass = static_cast<section_pass*>(context);
    if (left_out(e, pass->flags)) return;
    pass->width = std::max(pass->width, static_cast<int>(std::strlen(e->name)) + 4);
}

void write_counter(stats_entry* e, void* context) {
    auto* pass = static_cast<section_pass*>(context);
    if (left_out(e, pass->flags)) return;
    // The width serves as padding and as limit; measure has made it larger than each name printed,
    // so no name is cut.
    std::fprintf(pass->file, "   %-*.*s", pass->width, pass->width, e->name);
    switch (e->type) {
    case STATS_NUMBER:
        std::fprintf(pass->file, "%ld (%ld)", static_cast<long>(e->value.number), static_cast<long>(e->reported));
        // Done after the line is printed, so the brackets show the figure of the last checkpoint.
        // With value 120 and reported 100 the line reads "120 (100)", and the next report shows
        // 120 in brackets.
        if (pass->flags & STATS_REPORT_CHECKPOINT) e->reported = e->value.number;
        break;
    case STATS_TEXT:
        std::fprintf(pass->file, "%s", e->value.text ? e->value.text : "[No value]");
        break;
    case STATS_TIME:
        std::fprintf(pass->file, "%s",
                     e->value.number ? clock_text(static_cast<time_t>(e->value.number)).c_str() : "[No value]");
        break;
    }
    std::fputc('\n', pass->file);
}

// Two walks are needed because the column width must be known before the first line is written.
// Both apply left_out, and a checkpoint changes reported but not the value it tests, so they pick
// the same counters while the caller holds the lock.
void write_section(FILE* file, const stats_entry* section, int32_t flags) {
    std::fprintf(file, "%s:\n", section->name);
    section_pass pass{file, flags, kMinimumNameWidth};
    stats_for_each_counter(section->section, measure, &pass);
    stats_for_each_counter(section->section, write_counter, &pass);
}

struct all_sections {
    FILE* file;
    int32_t wanted;  // 0 all
    int32_t flags;
};

void visit_section(stats_entry* section, void* context) {
    auto* all = static_cast<all_sections*>(context);
    if (all->wanted && section->section != all->wanted) return;
    write_section(all->file, section, all->flags);
    // The blank line separates sections, so a report of a single section goes without it.
    if (!all->wanted) std::fputc('\n', all->file);
}

}  // namespace

int32_t stats_write_report(int32_t section, const char* path, int32_t flags) {
    if (!path) return 0;
    FILE* file = std::fopen(path, (flags & STATS_REPORT_APPEND) ? "at" : "wt");
    if (!file) return 0;
    CRITICAL_SECTION* lock = stats_lock();
    // Held until the last counter is written, as the stats_for_each walks take no lock themselves.
    // Setters on other threads wait, so the figures in a report belong together.
    EnterCriticalSection(lock);
    char heading[128];
    int length = std::snprintf(heading, sizeof heading, "%s statistical report, %s", kProgram,
                               clock_text(std::time(nullptr)).c_str());
    // The rule is as long as the heading: 15 characters of program name, 21 of fixed text and 24
    // of date give 60 dashes. max turns a failed snprintf, which returns a negative length, into
    // no dashes.
    std::fprintf(file, "%s\n%s\n\n", heading, std::string(std::max(length, 0), '-').c_str());
    all_sections all{file, section, flags};
    stats_for_each_section(visit_section, &all);
    LeaveCriticalSection(lock);
    std::fclose(file);
    return 1;
}
