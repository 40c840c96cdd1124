/*
 * Keeps parsed settings in a map shared by all callers under one mutex, and compares file stamps
 * at each call to choose between the kept copy and a new read.
 */
#include "antispam/daemon/settings_cache.h"

#include <windows.h>

#include <map>
#include <mutex>
#include <tuple>

#include "antispam/lib/file_stamp.h"

namespace skorvel {

namespace {

struct cached {
    TFileStamp settingsFile, coreIni;
    TSkorvelSettings settings;
};

std::mutex cache_lock;
std::map<std::tuple<std::string, std::string, bool>, cached> cache;
long reads = 0;

}  // namespace

TSkorvelSettings CachedSettings(const TCoreFacts& core, const std::string& parameter) {
    const std::string file = SettingsFileName(core, parameter);
    std::string base = core.baseDir;
    if (!base.empty() && base.back() != '\\') base += '\\';
    // Stamps are taken before the read: a file changed during parsing is kept under its older
    // stamp, so the next call reads it again.
    const TFileStamp settingsStamp = StampOf(file);
    const TFileStamp iniStamp = StampOf(base + "tolvane.ini");
    // Held through the read as well, so jobs arriving together parse a changed file once.
    std::lock_guard<std::mutex> hold(cache_lock);
    auto key = std::make_tuple(file, core.queueDir, core.olderThan41);
    auto found = cache.find(key);
    if (found != cache.end() && found->second.settingsFile == settingsStamp && found->second.coreIni == iniStamp)
        return found->second.settings;
    cached fresh{settingsStamp, iniStamp, ReadSettings(core, parameter)};
    ++reads;
    cache[key] = fresh;
    return fresh.settings;
}

long SettingsReads() {
    std::lock_guard<std::mutex> hold(cache_lock);
    return reads;
}

}  // namespace skorvel
