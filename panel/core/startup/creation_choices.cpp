/*
 * Turns stored setting texts into usable values, with a fallback where a text is empty or
 * unusable.
 */
#include "panel/core/startup/creation_choices.h"

#include <windows.h>

namespace {

constexpr int kDefaultHintPauseMs = 5000;
// Keeps seconds * 1000 inside an int.
constexpr long kLongestHintSeconds = 2000000;

}  // namespace

int hint_hide_pause_ms(const std::wstring& hint_delay) {
    // At most 7 digits, 9,999,999, so the sum below fits a 32-bit long.
    if (hint_delay.empty() || hint_delay.size() > 7) return kDefaultHintPauseMs;
    long seconds = 0;
    for (wchar_t c : hint_delay) {
        // Signs, blanks and decimal points are refused too: "2.5" gives 5000, while "3" gives
        // 3000.
        if (c < L'0' || c > L'9') return kDefaultHintPauseMs;
        seconds = seconds * 10 + (c - L'0');
    }
    if (seconds > kLongestHintSeconds) return kDefaultHintPauseMs;
    return static_cast<int>(seconds * 1000);
}

std::wstring system_language_name() {
    wchar_t name[128] = {};
    if (!GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_SENGLANGUAGE, name, 128)) return {};
    return name;
}

std::wstring lang_code_for(const std::wstring& stored_lang) {
    if (!stored_lang.empty()) return stored_lang;
    // A failed locale query gives an empty name and so "en".
    return system_language_name().find(L"German") != std::wstring::npos ? L"de" : L"en";
}

const wchar_t* style_for_theme(const std::wstring& theme) {
    if (theme.empty() || theme == L"Windows-Standard") return nullptr;
    return theme == L"Elegant Grey" ? L"Aqua Light Slate" : L"Carbon";
}
