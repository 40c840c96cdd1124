// Reads one setting from a server's text configuration: the first line whose
// first word is key (ignoring case), either "key value" or "key=value".
#pragma once

#include <string>

namespace standin {

std::string ConfigValue(const std::wstring& file, const std::string& key);

// The port from the configuration, or fallback when the file or key is absent.
int ConfigPort(const std::wstring& file, const std::string& key, int fallback);

}  // namespace standin
