/*
 * Builds log lines and appends them to a file whose name is worked out anew for each line from the
 * current date. WriteLog looks for the innermost TJobLogScope of its thread: with one, the file
 * stays open in that scope between lines; without one, it is opened and closed for the single
 * line. Failures to open or write are not reported to the caller.
 */
#include "antispam/report/spam_log.h"

#include <cstdio>

#include "antispam/lib/text_utils.h"
#include "antispam/report/daemon_clock.h"

namespace skorvel {

namespace {

std::string two_digits(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2u", value);
    return text;
}

// ISO weekday, Monday 1 ... Sunday 7.
int iso_weekday(const SYSTEMTIME& t) { return t.wDayOfWeek == 0 ? 7 : t.wDayOfWeek; }

}  // namespace

int WeekOfYear(const SYSTEMTIME& t) {
    SYSTEMTIME first{};
    first.wYear = t.wYear;
    first.wMonth = 1;
    first.wDay = 1;
    const int64_t startMillis = ToMillis(first);
    // The round trip fills in the weekday, which is still 0, meaning Sunday, in the value built by
    // hand.
    first = FromMillis(startMillis);  // with its weekday
    const int64_t days = (ToMillis(t) - startMillis) / kMillisPerDay;
    // In 2025, 1 January is a Wednesday (3): that day gives (0 + 3 - 1) / 7 = 0, and Monday 6
    // January gives (5 + 3 - 1) / 7 = 1.
    return static_cast<int>((days + iso_weekday(first) - 1) / 7);
}

// On 6 January 2025 "spam~Y~M.log" becomes "spam2501.log", and "~W" becomes "01".
std::string ExpandLogFileName(const std::string& pattern, const SYSTEMTIME& t) {
    std::string name = ReplaceAll(pattern, "~Y", two_digits(t.wYear % 100));
    name = ReplaceAll(name, "~M", two_digits(t.wMonth));
    name = ReplaceAll(name, "~D", two_digits(t.wDay));
    return ReplaceAll(name, "~W", two_digits(static_cast<unsigned>(WeekOfYear(t))));
}

std::string FormatLogLine(char letter, const SYSTEMTIME& t, const std::string& jobId, const std::string& text) {
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%04u%02u%02u %02u%02u%02u.%.3u", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond, t.wMilliseconds);
    return std::string(1, letter) + " " + stamp + " " + jobId + " " + text;
}

namespace {

// One pointer per thread, so a scope does not affect lines written by other threads.
thread_local TJobLogScope* current_scope = nullptr;

// Append-only opening: concurrent writers (a daemon-address call beside a
// global one, or several jobs) each add whole lines at the end.
HANDLE open_for_append(const std::string& path) {
    // Sharing for deletion lets others rename or remove the log while a scope holds it open.
    return CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void append(HANDLE file, const std::string& line) {
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace

TJobLogScope::TJobLogScope() : outer_(current_scope) { current_scope = this; }

// Restoring outer_ is right only if scopes end in reverse order, on the thread that made them.
TJobLogScope::~TJobLogScope() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    current_scope = outer_;
}

void WriteLog(const TSkorvelSettings& settings, char letter, const std::string& jobId, const std::string& text) {
    // Read once, so the file name and the stamp in the line agree even at midnight.
    const SYSTEMTIME now = LocalNow();
    const std::string path = ExpandLogFileName(settings.LogFile, now);
    const std::string line = FormatLogLine(letter, now, jobId, text) + "\r\n";
    TJobLogScope* scope = current_scope;
    if (!scope) {
        HANDLE file = open_for_append(path);
        if (file == INVALID_HANDLE_VALUE) return;
        append(file, line);
        CloseHandle(file);
        return;
    }
    if (scope->file_ != INVALID_HANDLE_VALUE && scope->path_ != path) {
        CloseHandle(scope->file_);
        scope->file_ = INVALID_HANDLE_VALUE;
    }
    if (scope->file_ == INVALID_HANDLE_VALUE) {
        scope->file_ = open_for_append(path);
        // The handle stays invalid here, so the next line tries to open the file again.
        if (scope->file_ == INVALID_HANDLE_VALUE) return;
        scope->path_ = path;
    }
    append(scope->file_, line);
}

}  // namespace skorvel
