/*
 * Fetches the whole process list into one buffer per thread with NtQuerySystemInformation, then
 * walks its linked entries and hands each pid and name to the visitor.
 */
#include "panel/core/process/process_list.h"

#include <winternl.h>

#include <vector>

namespace panel {

bool ForEachProcess(const std::function<void(DWORD pid, std::wstring_view file_name)>& visit) {
    constexpr NTSTATUS kLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);
    // Kept between calls: the list's size changes little from poll to poll.
    thread_local std::vector<unsigned char> buffer(256 * 1024);
    ULONG needed = 0;
    NTSTATUS status;
    while ((status = NtQuerySystemInformation(SystemProcessInformation, buffer.data(),
                                              static_cast<ULONG>(buffer.size()), &needed)) == kLengthMismatch) {
        // The list can grow between two calls, hence the spare room: needed = 300000 gives 365536
        // bytes. Doubling ensures progress when needed reports nothing larger.
        buffer.resize(needed > buffer.size() ? needed + 64 * 1024 : buffer.size() * 2);
    }
    if (status < 0) return false;
    for (std::size_t offset = 0;;) {
        const auto* entry = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(buffer.data() + offset);
        // Length counts bytes, not characters. The view points into the buffer, so a visitor that
        // keeps the name must copy it.
        std::wstring_view name(entry->ImageName.Buffer ? entry->ImageName.Buffer : L"",
                               entry->ImageName.Length / sizeof(wchar_t));
        visit(static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(entry->UniqueProcessId)), name);
        if (entry->NextEntryOffset == 0) break;
        offset += entry->NextEntryOffset;
    }
    return true;
}

}  // namespace panel
