// Values the main window's creation step derives from its settings.
#pragma once

#include <string>

// general.hint_delay in whole seconds, as milliseconds; empty, or anything
// but a whole number of seconds, gives the default 5 s.
int hint_hide_pause_ms(const std::wstring& hint_delay);

// The English name of the system default locale's language ("German").
std::wstring system_language_name();

// general.lang when set; otherwise "de" on a German system, else "en". The
// choice from the locale is not stored.
std::wstring lang_code_for(const std::wstring& stored_lang);

// The colour scheme a general.theme asks for: nullptr keeps the system look
// ("Windows-Standard" or empty), "Elegant Grey" is "Aqua Light Slate",
// anything else "Carbon".
const wchar_t* style_for_theme(const std::wstring& theme);
