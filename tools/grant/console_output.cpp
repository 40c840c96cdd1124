/*
 * Formats lines for a caller-supplied sink and converts text to the console's OEM code page. A
 * sink is a function plus a context pointer, which the standard output sink leaves null. System
 * messages arrive in the ANSI code page and pass through the ANSI conversion before they are
 * returned.
 */
#include "tools/grant/console_output.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

void write_stdout(void*, const char* bytes, size_t size) {
    fwrite(bytes, 1, size, stdout);
}

}  // namespace

text_sink stdout_sink() { return {write_stdout, nullptr}; }

void sink_print(const text_sink& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Measuring the text uses up the first argument list, so the second pass needs its own copy,
    // taken beforehand.
    va_list again;
    va_copy(again, args);
    int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length > 0) {
        // The extra byte is for the terminator vsnprintf writes; the sink gets only the length
        // without it.
        std::vector<char> text(static_cast<size_t>(length) + 1);
        vsnprintf(text.data(), text.size(), format, again);
        out.write(out.context, text.data(), static_cast<size_t>(length));
    }
    va_end(again);
}

std::string oem_from_wide(const std::wstring& text) {
    // A double-byte OEM code page may need two bytes per UTF-16 unit.
    std::vector<char> oem(text.size() * 2 + 1);
    CharToOemW(text.c_str(), oem.data());
    return oem.data();
}

std::string oem_from_ansi(const std::string& text) {
    std::vector<char> oem(text.size() + 1);
    CharToOemA(text.c_str(), oem.data());
    return oem.data();
}

std::string system_error_text(DWORD code) {
    char* text = nullptr;
    // The system allocates the buffer, which LocalFree must release. Inserts are ignored because
    // no arguments are passed for placeholders such as %1.
    DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length && text ? std::string(text, length) : std::string();
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
        message.pop_back();
    }
    return oem_from_ansi(message);
}
