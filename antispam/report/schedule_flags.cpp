/*
 * Decides whether a periodic job is due and, in the same step, stores when it is due next. Both
 * questions run through due_and_advance, which differs only in the key and in the function that
 * computes the next time. The flag file is cached per path in a map that flags_lock guards, and
 * the file stamp tells whether the cached copy still holds.
 */
#include "antispam/report/schedule_flags.h"

#include <windows.h>

#include <map>
#include <mutex>

#include "antispam/lib/file_stamp.h"

#include "antispam/report/daemon_clock.h"
#include "antispam/report/ini_lines.h"

namespace skorvel {

namespace {

constexpr const char* kFlagFile = "skorvel.flg";
constexpr const char* kSection = "flags";
// Taken from a default-built settings object, so the fallback follows the default there.
constexpr int kDefaultCleanHour = TSkorvelSettings{}.CleanTime;

// The flag file as last read or written, while its stamp says it is
// unchanged: every job asks both questions, and reading the file twice per
// job cost more than the answers.
struct known_flags {
    TFileStamp stamp;
    FILETIME stampedAt{};
    TIniSection flags;
};
std::mutex flags_lock;
std::map<std::string, known_flags> known;

TIniSection read_flags(const std::string& path) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // The stamp is taken before the file is read. If the file changes in between, the older stamp
    // is stored with the newer content, and the next call sees a mismatch and reads again.
    const TFileStamp stamp = StampOf(path);
    auto found = known.find(path);
    if (found != known.end() && found->second.stamp == stamp && !StampTooRecent(stamp, found->second.stampedAt))
        return found->second.flags;
    TIniSection flags = ReadIniSection(path, kSection);
    flags.name = kSection;
    known[path] = {stamp, now, flags};
    return flags;
}

void write_flags(const std::string& path, const TIniSection& flags) {
    known.erase(path);  // a failed write leaves nothing known
    WriteIniSection(path, flags);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    known[path] = {StampOf(path), now, flags};
}

// Yes when the time under key has come; then key := next(now).
template <typename Next>
bool due_and_advance(const TSkorvelSettings& settings, const char* key, Next next) {
    const std::string path = settings.bayDataDir + kFlagFile;
    // Held from reading to writing, so two threads cannot both find the same time due.
    std::lock_guard<std::mutex> hold(flags_lock);
    TIniSection flags = read_flags(path);
    const SYSTEMTIME now = LocalNow();
    const std::string* stored = flags.Find(key);
    SYSTEMTIME when{};
    if (stored && ParseDateTimeText(*stored, when) && ToMillis(now) < ToMillis(when)) return false;
    // The new time is stored before the caller starts its work, so work that fails is not due
    // again until then.
    flags.Set(key, DateTimeText(FromMillis(next(now))));
    write_flags(path, flags);
    return true;
}

int64_t start_of_day(const SYSTEMTIME& t) {
    SYSTEMTIME day{};
    day.wYear = t.wYear;
    day.wMonth = t.wMonth;
    day.wDay = t.wDay;
    return ToMillis(day);
}

}  // namespace

int EffectiveCleanHour(const TSkorvelSettings& settings) {
    return (settings.CleanTime >= 0 && settings.CleanTime <= 23) ? settings.CleanTime : kDefaultCleanHour;
}

bool CleaningDue(const TSkorvelSettings& settings) {
    return due_and_advance(settings, "nextclean", [&](const SYSTEMTIME& now) {
        // With a clean hour of 3, a call on 10 March at 14:20 gives 11 March 03:00.
        return start_of_day(now) + kMillisPerDay + EffectiveCleanHour(settings) * kMillisPerHour;
    });
}

bool StatDue(const TSkorvelSettings& settings) {
    return due_and_advance(settings, "nextstat", [&](const SYSTEMTIME& now) {
        // Minutes are dropped so that the times do not drift: at 14:20 with a StatRate of 6 the
        // next is 20:00, not 20:20.
        const int64_t hour = start_of_day(now) + now.wHour * kMillisPerHour;
        return hour + static_cast<int64_t>(settings.StatRate) * kMillisPerHour;
    });
}

}  // namespace skorvel
