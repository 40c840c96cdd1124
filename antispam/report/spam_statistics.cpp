#include "antispam/report/spam_statistics.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "antispam/database/spam_databases.h"
#include "antispam/report/banner.h"
#include "antispam/report/daemon_clock.h"
#include "antispam/report/ini_lines.h"
#include "antispam/report/schedule_flags.h"

namespace skorvel {

namespace {

constexpr const char* kSection = "stat";
constexpr const char* kTotalsFile = "spamstat.txt";
constexpr const char* kPeriodFile = "spamstt2.txt";
constexpr const char* kTableFile = "spamstat.csv";
constexpr const char* kTableHeader =
    "datetime;all;spam;nospam;whitelist;blockedspam;virus;missed;falsepositive;wordsize;whitesize";

std::atomic<int64_t> word_size{0};
std::atomic<int64_t> white_size{0};

// Always "." as the separator: the C locale, whatever the process uses.
std::string percent(double part, double whole, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f%%", decimals, part / whole * 100.0);
    return text;
}

bool file_exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

TStatCounters ReadStatFile(const std::string& path) {
    const TIniSection s = ReadIniSection(path, kSection);
    TStatCounters c;
    const std::string* from = s.Find("from");
    c.from = (from && !from->empty()) ? *from : DateTimeText(LocalNow());
    c.spam = IniNumber(s, "spam");
    c.nospam = IniNumber(s, "nospam");
    c.whitelisted = IniNumber(s, "whitelisted");
    c.virus = IniNumber(s, "virus");
    c.missedSPAM = IniNumber(s, "missedSPAM");
    c.falsePositive = IniNumber(s, "falsePositive");
    c.blockedSPAM = IniNumber(s, "blockedSPAM");
    return c;
}

void WriteStatFile(const std::string& path, const TStatCounters& c) {
    const double all = static_cast<double>(std::max<int64_t>(1, c.spam + c.nospam + c.virus));
    TIniSection s;
    s.name = kSection;
    auto put = [&s](const char* key, int64_t value) { s.values.emplace_back(key, std::to_string(value)); };
    s.values.emplace_back("version", Banner());
    s.values.emplace_back("from", c.from);
    put("all", static_cast<int64_t>(all));
    put("spam", c.spam);
    put("nospam", c.nospam);
    put("whitelisted", c.whitelisted);
    put("blockedSPAM", c.blockedSPAM);
    if (c.virus > 0) {
        put("virus", c.virus);
        s.values.emplace_back("viruspercent", percent(c.virus, all, 2));
        s.values.emplace_back("unwantedpercent", percent(c.virus + c.spam, all, 2));
    }
    if (c.blockedSPAM > 0)
        s.values.emplace_back("blockedpercent",
                              percent(c.blockedSPAM, static_cast<double>(std::max<int64_t>(1, c.spam)), 2));
    s.values.emplace_back("whitelistpercent", percent(c.whitelisted, all, 2));
    s.values.emplace_back("spampercent", percent(c.spam, all, 2));
    put("missedSPAM", c.missedSPAM);
    put("falsePositive", c.falsePositive);
    s.values.emplace_back("missedRate", percent(c.missedSPAM, all, 4));
    s.values.emplace_back("falsePositiveRate", percent(c.falsePositive, all, 4));
    if (WordSize() != 0) put("WordSize", WordSize());
    if (WhiteSize() != 0) put("WhiteSize", WhiteSize());
    // Rewritten often: a flush each time cost more than judging the
    // message, and a crash loses at most the last counts.
    WriteIniSection(path, s, TMyStringList::TSaveMode::Unflushed);
}

// The core runs jobs on several threads: counts are raised under this lock,
// or two jobs would both write N+1, and the period's counts move into the
// table without one slipping between.
static std::mutex stat_files;

namespace {

// Counts not yet in their files, by file path. Rewriting both files at
// every message cost more than judging it, so counts gather here and go
// into the files at most once a second, before a table line, and at
// close-down; a crash loses at most the last second's counts.
std::map<std::string, TStatCounters> pending_counts;
uint64_t last_written_tick = 0;
constexpr uint64_t kWriteEveryMillis = 1000;

void raise(TStatCounters& c, TStatEvent event, int64_t by) {
    switch (event) {
    case seSpam: c.spam += by; break;
    case seNoSpam: c.nospam += by; break;
    case seWhitelisted: c.whitelisted += by; break;
    case seMissedSpam: c.missedSPAM += by; break;
    case seFalsePositive: c.falsePositive += by; break;
    case seVirus: c.virus += by; break;
    case seBlockedSpam: c.blockedSPAM += by; break;
    }
}

// Adds the pending counts to what each file holds now (another program may
// have reset it). A file that cannot be written loses its pending counts,
// as an event whose file could not be written always did; the first
// failure is thrown once every file was tried.
void write_pending_locked() {
    last_written_tick = GetTickCount64();
    std::string failure;
    for (auto it = pending_counts.begin(); it != pending_counts.end(); it = pending_counts.erase(it)) {
        try {
            TStatCounters c = ReadStatFile(it->first);
            const TStatCounters& add = it->second;
            c.spam += add.spam;
            c.nospam += add.nospam;
            c.whitelisted += add.whitelisted;
            c.virus += add.virus;
            c.missedSPAM += add.missedSPAM;
            c.falsePositive += add.falsePositive;
            c.blockedSPAM += add.blockedSPAM;
            WriteStatFile(it->first, c);
        } catch (const std::exception& e) {
            if (failure.empty()) failure = e.what();
        }
    }
    if (!failure.empty()) throw std::runtime_error(failure);
}

}  // namespace

void CountEvent(const TSkorvelSettings& settings, TStatEvent event) {
    std::lock_guard<std::mutex> hold(stat_files);
    for (const char* name : {kTotalsFile, kPeriodFile}) raise(pending_counts[settings.bayDataDir + name], event, 1);
    if (GetTickCount64() - last_written_tick >= kWriteEveryMillis) write_pending_locked();
}

void WritePendingStatistics() {
    std::lock_guard<std::mutex> hold(stat_files);
    write_pending_locked();
}

int64_t WordSize() { return word_size.load(); }
int64_t WhiteSize() { return white_size.load(); }

void SetDatabaseSizes(int64_t words, int64_t white) {
    word_size.store(words);
    white_size.store(white);
}

bool AppendStatCsv(const TSkorvelSettings& settings) {
    if (!StatDue(settings)) return false;
    std::lock_guard<std::mutex> hold(stat_files);
    write_pending_locked();
    const std::string periodPath = settings.bayDataDir + kPeriodFile;
    const TStatCounters c = ReadStatFile(periodPath);
    {
        auto words = OpenWordsDb(settings);
        auto white = OpenWhiteDb(settings);
        SetDatabaseSizes(WordCount(*words), ListCount(*white));
    }
    const std::string tablePath = settings.bayDataDir + kTableFile;
    std::string text;
    if (!file_exists(tablePath)) text = std::string(kTableHeader) + "\r\n";
    text += c.from;
    for (int64_t v : {c.spam + c.nospam + c.virus, c.spam, c.nospam, c.whitelisted, c.blockedSPAM, c.virus,
                      c.missedSPAM, c.falsePositive, WordSize(), WhiteSize()})
        text += ";" + std::to_string(v);
    text += "\r\n";

    HANDLE file = CreateFileA(tablePath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + tablePath);
    DWORD written = 0;
    const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    if (!ok || written != text.size()) throw std::runtime_error("cannot write " + tablePath);
    // The period's counters are in the table now: the next period starts at zero.
    DeleteFileA(periodPath.c_str());
    return true;
}

}  // namespace skorvel
