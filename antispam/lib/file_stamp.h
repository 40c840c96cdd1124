// What tells that a file or folder changed without reading it: whether it
// exists, its last write time and its size. Caches keep the stamp of what
// they read and read again only when the stamp differs.
#pragma once

#include <windows.h>

#include <string>

namespace skorvel {

struct TFileStamp {
    bool exists = false;
    FILETIME written{};
    DWORD sizeLow = 0, sizeHigh = 0;
    bool operator==(const TFileStamp& o) const {
        return exists == o.exists && written.dwLowDateTime == o.written.dwLowDateTime &&
               written.dwHighDateTime == o.written.dwHighDateTime && sizeLow == o.sizeLow && sizeHigh == o.sizeHigh;
    }
    bool operator!=(const TFileStamp& o) const { return !(*this == o); }
};

// One attribute query; a missing file or folder has exists false.
TFileStamp StampOf(const std::string& path);
TFileStamp StampOf(const std::wstring& path);

// True when the stamp was taken so soon after its write time that a second
// change in the same tick of the file system's clock could keep the same
// time: such a stamp proves nothing and the reader looks again.
bool StampTooRecent(const TFileStamp& stamp, const FILETIME& takenAt);

}  // namespace skorvel
