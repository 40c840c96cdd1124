/*
 * Converts in two steps each way: a first Windows call with no buffer measures the result, and a
 * second fills a string of exactly that size.
 */
#include "panel/core/text/code_page.h"

namespace panel {

std::wstring FromCodePage(const std::string& bytes, UINT code_page) {
    // A length of zero is an error to the Windows call, so empty bytes are answered here.
    if (bytes.empty()) return {};
    int n = MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), w.data(), n);
    return w;
}

std::string ToCodePage(const std::wstring& text, UINT code_page) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), s.data(), n, nullptr, nullptr);
    return s;
}

}  // namespace panel
