/*
 * Takes file stamps by a single attribute query and judges whether one is old enough to rely on.
 */
#include "antispam/lib/file_stamp.h"

namespace skorvel {

namespace {

template <typename Data>
TFileStamp stamp_from(BOOL found, const Data& data) {
    TFileStamp s;
    // After a failed query the data was not filled in, so it must not be read.
    if (!found) return s;
    s.exists = true;
    s.written = data.ftLastWriteTime;
    s.sizeLow = data.nFileSizeLow;
    s.sizeHigh = data.nFileSizeHigh;
    return s;
}

uint64_t ticks(const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

}  // namespace

TFileStamp StampOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    return stamp_from(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data), data);
}

TFileStamp StampOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    return stamp_from(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data), data);
}

bool StampTooRecent(const TFileStamp& stamp, const FILETIME& takenAt) {
    // Two seconds covers the coarsest clock a Windows file system keeps (FAT).
    constexpr uint64_t kMargin = 2ULL * 10'000'000;
    // In 100-nanosecond ticks: a file written one second before takenAt is too recent, one written
    // exactly two seconds before is not.
    return stamp.exists && ticks(stamp.written) + kMargin > ticks(takenAt);
}

}  // namespace skorvel
