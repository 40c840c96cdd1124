/*
 * Turns the stored proxy settings into a mode, joining host and port as they stand: "proxy" and
 * "3128" become "proxy:3128".
 */
#include "panel/core/utilities/proxy_choice.h"

namespace panel {

ProxyChoice ProxyChoiceFromSettings(const std::wstring& proxy, const std::wstring& host, const std::wstring& port) {
    if (proxy == L"0") return {ProxyMode::None, {}};
    if (proxy == L"1") return {ProxyMode::Manual, host + L":" + port};
    return {ProxyMode::System, {}};
}

}  // namespace panel
