#include "antispam/daemon/settings_cache.h"

#include <windows.h>

#include <map>
#include <mutex>
#include <tuple>

namespace skorvel {

namespace {

struct file_stamp {
    bool exists = false;
    FILETIME written{};
    DWORD sizeLow = 0, sizeHigh = 0;
    bool operator==(const file_stamp& o) const {
        return exists == o.exists && written.dwLowDateTime == o.written.dwLowDateTime &&
               written.dwHighDateTime == o.written.dwHighDateTime && sizeLow == o.sizeLow && sizeHigh == o.sizeHigh;
    }
};

file_stamp stamp_of(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    file_stamp s;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return s;
    s.exists = true;
    s.written = data.ftLastWriteTime;
    s.sizeLow = data.nFileSizeLow;
    s.sizeHigh = data.nFileSizeHigh;
    return s;
}

struct cached {
    file_stamp settingsFile, coreIni;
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
    const file_stamp settingsStamp = stamp_of(file);
    const file_stamp iniStamp = stamp_of(base + "tolvane.ini");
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
