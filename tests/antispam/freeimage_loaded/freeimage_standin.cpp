// A stand-in for FreeImage.dll with the entry points the daemon uses. It
// "loads" only images written as the text "FAKEIMG <width> <height> <bpp>"
// (format 13, named "PNG"), identifies ".fake" file names as that format,
// and counts its live memory streams and bitmaps so the test can see that
// every one is released.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct memory_stream {
    std::string bytes;
};
struct bitmap {
    unsigned width, height, bpp;
};

LONG live_objects = 0;
constexpr int kFake = 13;

}  // namespace

extern "C" {

__declspec(dllexport) LONG standin_live_objects() { return live_objects; }

void* __stdcall FreeImage_OpenMemory(BYTE* data, DWORD size) {
    InterlockedIncrement(&live_objects);
    return new memory_stream{std::string(reinterpret_cast<const char*>(data), size)};
}

void __stdcall FreeImage_CloseMemory(void* stream) {
    InterlockedDecrement(&live_objects);
    delete static_cast<memory_stream*>(stream);
}

int __stdcall FreeImage_GetFileTypeFromMemory(void* stream, int) {
    return static_cast<memory_stream*>(stream)->bytes.rfind("FAKEIMG", 0) == 0 ? kFake : -1;
}

int __stdcall FreeImage_GetFIFFromFilename(const char* name) {
    const char* dot = std::strrchr(name, '.');
    return dot && lstrcmpiA(dot, ".fake") == 0 ? kFake : -1;
}

void* __stdcall FreeImage_LoadFromMemory(int format, void* stream, int) {
    unsigned w = 0, h = 0, bpp = 0;
    const std::string& bytes = static_cast<memory_stream*>(stream)->bytes;
    const std::size_t at = bytes.find("FAKEIMG");
    if (format != kFake || at == std::string::npos ||
        std::sscanf(bytes.c_str() + at, "FAKEIMG %u %u %u", &w, &h, &bpp) != 3)
        return nullptr;
    InterlockedIncrement(&live_objects);
    return new bitmap{w, h, bpp};
}

const char* __stdcall FreeImage_GetFormatFromFIF(int format) { return format == kFake ? "PNG" : nullptr; }
unsigned __stdcall FreeImage_GetBPP(void* image) { return static_cast<bitmap*>(image)->bpp; }
unsigned __stdcall FreeImage_GetWidth(void* image) { return static_cast<bitmap*>(image)->width; }
unsigned __stdcall FreeImage_GetHeight(void* image) { return static_cast<bitmap*>(image)->height; }

void __stdcall FreeImage_Unload(void* image) {
    InterlockedDecrement(&live_objects);
    delete static_cast<bitmap*>(image);
}
}
