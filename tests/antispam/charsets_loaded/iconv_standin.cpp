// A stand-in for GNU libiconv's DLL with the same four entry points, built
// on the system's code-page converters. It knows a handful of names and
// answers -1 (EINVAL) to every other, as the real library does to a name it
// does not know.
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <type_traits>

#include "antispam/lib/iconv_entries.h"

namespace {

// What a conversion handle points to. libiconv_open allocates it, libiconv only reads it and
// libiconv_close deletes it. It holds no shift state, so nothing carries over from one libiconv
// call to the next.
struct Descriptor {
    UINT from;
    UINT to;
};

// The Win32 converters do not accept this code page in native programs, so ToWide and FromWide
// handle it byte by byte.
constexpr UINT kUcs2Be = 1201;

// Returns 0 for an unknown name, which libiconv_open takes as failure. A suffix from "//" on is
// cut and case is ignored: "utf-8//IGNORE" becomes "UTF-8" and gives CP_UTF8.
UINT CodePageOf(const char* name) {
    std::string n(name);
    n = n.substr(0, n.find("//"));
    for (char& c : n) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    struct Row { const char* name; UINT cp; };
    static const Row rows[] = {
        {"UCS-2BE", kUcs2Be},  {"UTF-8", CP_UTF8},         {"UNICODE-1-1-UTF-7", CP_UTF7},
        {"ISO-8859-1", 28591}, {"ISO-8859-2", 28592},      {"ISO-8859-5", 28595},
        {"ISO-8859-15", 28605}, {"WINDOWS-1250", 1250},    {"WINDOWS-1251", 1251},
        {"WINDOWS-1252", 1252}, {"KOI8-R", 20866},         {"SHIFT-JIS", 932},
        {"CP932", 932},        {"CN-GB", 936},             {"CP936", 936},
        {"BIG5", 950},         {"EUC-KR", 949},
    };
    for (const auto& row : rows)
        if (n == row.name) return row.cp;
    return 0;
}

std::wstring ToWide(UINT cp, const char* in, size_t size) {
    std::wstring wide;
    if (cp == kUcs2Be) {
        // Joins two bytes, high byte first: 04 10 gives 0x0410. An odd last byte is dropped.
        for (size_t i = 0; i + 1 < size; i += 2)
            wide += static_cast<wchar_t>(static_cast<unsigned char>(in[i]) << 8 | static_cast<unsigned char>(in[i + 1]));
        return wide;
    }
    // The first call only measures, the second fills the buffer. An input of size 0 makes both
    // return 0, so the result is empty.
    int n = MultiByteToWideChar(cp, 0, in, static_cast<int>(size), nullptr, 0);
    wide.resize(static_cast<size_t>(n));
    MultiByteToWideChar(cp, 0, in, static_cast<int>(size), wide.data(), n);
    return wide;
}

std::string FromWide(UINT cp, const std::wstring& wide) {
    std::string out;
    if (cp == kUcs2Be) {
        for (wchar_t c : wide) {
            out += static_cast<char>(c >> 8);
            out += static_cast<char>(c & 0xFF);
        }
        return out;
    }
    // Measured first, as in ToWide. The last two arguments must be null for CP_UTF7 and CP_UTF8,
    // or the call fails.
    int n = WideCharToMultiByte(cp, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    out.resize(static_cast<size_t>(n));
    WideCharToMultiByte(cp, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

extern "C" {

__declspec(dllexport) void* libiconv_open(const char* tocode, const char* fromcode) {
    UINT to = CodePageOf(tocode), from = CodePageOf(fromcode);
    if (!to || !from) {
        errno = EINVAL;
        return reinterpret_cast<void*>(static_cast<intptr_t>(-1));
    }
    return new Descriptor{from, to};
}

__declspec(dllexport) size_t libiconv(void* cd, const char** inbuf, size_t* inleft, char** outbuf,
                                      size_t* outleft) {
    auto* d = static_cast<Descriptor*>(cd);
    // A null input is iconv's request to reset the shift state; there is none here.
    if (!inbuf || !*inbuf) return 0;
    std::string out = FromWide(d->to, ToWide(d->from, *inbuf, *inleft));
    // All or nothing: no pointer or count has moved yet, so the caller can retry the same input
    // with a larger buffer.
    if (out.size() > *outleft) {
        errno = E2BIG;
        return static_cast<size_t>(-1);
    }
    std::memcpy(*outbuf, out.data(), out.size());
    *outbuf += out.size();
    *outleft -= out.size();
    *inbuf += *inleft;
    *inleft = 0;
    return 0;
}

__declspec(dllexport) int libiconv_close(void* cd) {
    delete static_cast<Descriptor*>(cd);
    return 0;
}

// Accepts every request and changes nothing.
__declspec(dllexport) int libiconvctl(void*, int, void*) { return 0; }
}

// Exactly the types the charset layer calls them through.
static_assert(std::is_same_v<decltype(&libiconv_open), iconv_entry::OpenFn>);
static_assert(std::is_same_v<decltype(&libiconv), iconv_entry::ConvertFn>);
static_assert(std::is_same_v<decltype(&libiconv_close), iconv_entry::CloseFn>);
static_assert(std::is_same_v<decltype(&libiconvctl), iconv_entry::ControlFn>);
