// Start-up repair of the Windows hosts file: the commented-out localhost
// entry of the system's default file becomes an active one, so that
// "localhost" reaches the local servers.
#pragma once

#include <string>
#include <string_view>

enum class HostsRepair {
    Replaced,         // the line was replaced and the file saved
    NothingToRepair,  // no commented-out localhost entry: the file is not written
    Unreadable,       // the file could not be read; nothing was done
    NotSaved,         // the file could not be saved (no administrator rights)
};

// The system folder followed by "\Drivers\ETC\Hosts".
std::wstring hosts_file_path();

// A whole entry commented out: "#", then "127.0.0.1" and the host name
// "localhost" (e.g. "#\t127.0.0.1       localhost"). An active entry that
// carries a remark ("127.0.0.1 mysite # test") is not one.
bool is_commented_localhost_line(std::string_view line);

// Replaces the first such line by "127.0.0.1    localhost", keeping every
// other byte of the file.
HostsRepair repair_localhost_entry(const std::wstring& hosts_path);
