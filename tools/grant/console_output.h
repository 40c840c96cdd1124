// Where the account-rights tool's lines go, and the conversions they need:
// names and system texts are shown in the console's OEM code page.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

struct text_sink {
    void (*write)(void* context, const char* bytes, size_t size);
    void* context;
};

// Standard output, as the tool prints everything.
text_sink stdout_sink();

void sink_print(const text_sink& out, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

std::string oem_from_wide(const std::wstring& text);
std::string oem_from_ansi(const std::string& text);

// The system's message for a Win32 error code, in OEM, without its line break.
std::string system_error_text(DWORD code);
