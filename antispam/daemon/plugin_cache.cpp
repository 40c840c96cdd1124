#include "antispam/daemon/plugin_cache.h"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <tuple>
#include <vector>

namespace skorvel {

namespace {

struct listed_file {
    std::wstring name;
    DWORD writtenLow, writtenHigh, sizeLow, sizeHigh;
    bool operator==(const listed_file& o) const {
        return std::tie(name, writtenLow, writtenHigh, sizeLow, sizeHigh) ==
               std::tie(o.name, o.writtenLow, o.writtenHigh, o.sizeLow, o.sizeHigh);
    }
    bool operator<(const listed_file& o) const { return name < o.name; }
};

std::vector<listed_file> listing(const std::wstring& folder) {
    std::vector<listed_file> files;
    if (folder.empty()) return files;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\SKV_*.dll").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return files;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        files.push_back({found.cFileName, found.ftLastWriteTime.dwLowDateTime, found.ftLastWriteTime.dwHighDateTime,
                         found.nFileSizeLow, found.nFileSizeHigh});
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(files.begin(), files.end());
    return files;
}

struct plugin_cache {
    std::wstring folder;
    std::vector<listed_file> listing;
    std::shared_ptr<const TBayPlugins> list;
    long loads = 0;
};

std::mutex cache_lock;
// Never destroyed: freeing libraries while the process unloads this one
// could deadlock in the loader. Close-down lets go of them in good time.
plugin_cache& cache = *new plugin_cache;

}  // namespace

std::shared_ptr<const TBayPlugins> CachedPlugins(const std::wstring& folder) {
    std::vector<listed_file> now = listing(folder);
    std::lock_guard<std::mutex> hold(cache_lock);
    if (cache.list && folder == cache.folder && now == cache.listing) return cache.list;
    auto fresh = std::make_shared<TBayPlugins>();
    LoadPlugins(*fresh, folder);
    ++cache.loads;
    cache.folder = folder;
    cache.listing = std::move(now);
    cache.list = std::move(fresh);
    return cache.list;
}

void DropCachedPlugins() {
    std::shared_ptr<const TBayPlugins> old;
    {
        std::lock_guard<std::mutex> hold(cache_lock);
        old = std::move(cache.list);
        cache.listing.clear();
        cache.folder.clear();
    }
    // The libraries are freed here, outside the lock, when no job holds them.
}

long PluginLoads() {
    std::lock_guard<std::mutex> hold(cache_lock);
    return cache.loads;
}

}  // namespace skorvel
