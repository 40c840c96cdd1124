#include "antispam/daemon/plugin_cache.h"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <tuple>
#include <vector>

#include "antispam/lib/file_stamp.h"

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
    // The folder's stamp when the listing was read: a name added, removed
    // or renamed there changes the folder's write time, so while it holds
    // only the listed plug-ins themselves need a look.
    TFileStamp folderStamp;
    FILETIME listedAt{};
};

// Whether the listing may be taken as unchanged without reading the folder:
// the folder's stamp is the one the listing was read under (and old enough
// to be trusted), and each listed plug-in still has its write time and size.
bool listing_unchanged(const plugin_cache& c, const std::wstring& folder, const TFileStamp& folderStamp) {
    if (!c.list || folder != c.folder || !folderStamp.exists || folderStamp != c.folderStamp ||
        StampTooRecent(folderStamp, c.listedAt))
        return false;
    for (const listed_file& f : c.listing) {
        const TFileStamp now = StampOf(folder + L"\\" + f.name);
        if (!now.exists || now.written.dwLowDateTime != f.writtenLow || now.written.dwHighDateTime != f.writtenHigh ||
            now.sizeLow != f.sizeLow || now.sizeHigh != f.sizeHigh)
            return false;
    }
    return true;
}

std::mutex cache_lock;
// Never destroyed: freeing libraries while the process unloads this one
// could deadlock in the loader. Close-down lets go of them in good time.
plugin_cache& cache = *new plugin_cache;

}  // namespace

std::shared_ptr<const TBayPlugins> CachedPlugins(const std::wstring& folder) {
    std::lock_guard<std::mutex> hold(cache_lock);
    const TFileStamp folderStamp = StampOf(folder);
    if (listing_unchanged(cache, folder, folderStamp)) return cache.list;
    FILETIME listedAt;
    GetSystemTimeAsFileTime(&listedAt);
    std::vector<listed_file> now = listing(folder);
    cache.folderStamp = folderStamp;
    cache.listedAt = listedAt;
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
        cache.folderStamp = TFileStamp{};
    }
    // The libraries are freed here, outside the lock, when no job holds them.
}

long PluginLoads() {
    std::lock_guard<std::mutex> hold(cache_lock);
    return cache.loads;
}

}  // namespace skorvel
