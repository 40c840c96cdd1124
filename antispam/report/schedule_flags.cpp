#include "antispam/report/schedule_flags.h"

#include "antispam/report/daemon_clock.h"
#include "antispam/report/ini_lines.h"

namespace skorvel {

namespace {

constexpr const char* kFlagFile = "skorvel.flg";
constexpr const char* kSection = "flags";
constexpr int kDefaultCleanHour = TSkorvelSettings{}.CleanTime;

// Yes when the time under key has come; then key := next(now).
template <typename Next>
bool due_and_advance(const TSkorvelSettings& settings, const char* key, Next next) {
    const std::string path = settings.bayDataDir + kFlagFile;
    TIniSection flags = ReadIniSection(path, kSection);
    flags.name = kSection;
    const SYSTEMTIME now = LocalNow();
    const std::string* stored = flags.Find(key);
    SYSTEMTIME when{};
    if (stored && ParseDateTimeText(*stored, when) && ToMillis(now) < ToMillis(when)) return false;
    flags.Set(key, DateTimeText(FromMillis(next(now))));
    WriteIniSection(path, flags);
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
        return start_of_day(now) + kMillisPerDay + EffectiveCleanHour(settings) * kMillisPerHour;
    });
}

bool StatDue(const TSkorvelSettings& settings) {
    return due_and_advance(settings, "nextstat", [&](const SYSTEMTIME& now) {
        const int64_t hour = start_of_day(now) + now.wHour * kMillisPerHour;
        return hour + static_cast<int64_t>(settings.StatRate) * kMillisPerHour;
    });
}

}  // namespace skorvel
