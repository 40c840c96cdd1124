// How the panel's downloaders reach the web, from the settings proxy,
// proxyhost and proxyport of table general.
#pragma once

#include <string>

namespace panel {

enum class ProxyMode { None, System, Manual };

struct ProxyChoice {
    ProxyMode mode = ProxyMode::System;
    std::wstring address;  // host:port, for the manual mode

    bool operator==(const ProxyChoice&) const = default;
};

// "0" no proxy; "1" the manual address host:port; anything else (also
// "default" and empty) the system's settings.
ProxyChoice ProxyChoiceFromSettings(const std::wstring& proxy, const std::wstring& host, const std::wstring& port);

}  // namespace panel
