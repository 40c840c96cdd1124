// Writing a generated configuration file whole: the new text goes beside the
// file and replaces it in one rename, so a failure leaves the old file as it
// was and a reader never sees half a file.
#pragma once

#include <string>

namespace panel {

// Throws std::runtime_error naming the file when it cannot be written.
void write_config_file(const std::wstring& path, const std::string& bytes);

// The whole file; throws std::runtime_error naming it when it cannot be read.
std::string read_config_file(const std::wstring& path);

// The 8.3 form of an existing path as the file system reports it; empty when
// the path does not exist or has no short form.
std::wstring short_path_form(const std::wstring& path);

}  // namespace panel
