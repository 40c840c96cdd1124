// FreeImage, when "FreeImage.dll" lies in the host program's folder: the
// image is identified and loaded from memory, and its format name, bits per
// pixel, width and height read back. The library is loaded once, by full
// path, and released when the daemon's module goes.
#include <windows.h>

#include <mutex>

#include "antispam/preprocess/host_folder.h"
#include "antispam/preprocess/image_attributes.h"

namespace skorvel {

namespace {

// Declared but not defined: the code only passes pointers to them back to the library.
struct FIMEMORY;
struct FIBITMAP;
using FREE_IMAGE_FORMAT = int;
constexpr FREE_IMAGE_FORMAT FIF_UNKNOWN = -1;

// The entries stay null until bound, so none may be called before freeimage_library reports
// usable. Their types have to match the library's exports in arguments and calling convention.
struct freeimage_api {
    FIMEMORY*(__stdcall* OpenMemory)(BYTE*, DWORD) = nullptr;
    void(__stdcall* CloseMemory)(FIMEMORY*) = nullptr;
    FREE_IMAGE_FORMAT(__stdcall* GetFileTypeFromMemory)(FIMEMORY*, int) = nullptr;
    FREE_IMAGE_FORMAT(__stdcall* GetFIFFromFilename)(const char*) = nullptr;
    FIBITMAP*(__stdcall* LoadFromMemory)(FREE_IMAGE_FORMAT, FIMEMORY*, int) = nullptr;
    const char*(__stdcall* GetFormatFromFIF)(FREE_IMAGE_FORMAT) = nullptr;
    unsigned(__stdcall* GetBPP)(FIBITMAP*) = nullptr;
    unsigned(__stdcall* GetWidth)(FIBITMAP*) = nullptr;
    unsigned(__stdcall* GetHeight)(FIBITMAP*) = nullptr;
    void(__stdcall* Unload)(FIBITMAP*) = nullptr;
};

// The 32-bit library exports its stdcall names decorated, the 64-bit one plain.
template <typename F>
bool bind(HMODULE library, const char* name, int argumentBytes, F& out) {
    // The decoration ends in the size of the arguments: GetBPP with one 4-byte pointer is looked
    // up as "_FreeImage_GetBPP@4", then as "FreeImage_GetBPP". When neither exists the pointer
    // becomes null and the result is false.
    const std::string decorated = std::string("_FreeImage_") + name + "@" + std::to_string(argumentBytes);
    FARPROC entry = GetProcAddress(library, decorated.c_str());
    if (!entry) entry = GetProcAddress(library, (std::string("FreeImage_") + name).c_str());
    out = reinterpret_cast<F>(reinterpret_cast<void*>(entry));
    return entry != nullptr;
}

// Holds the module and its entry points. A library that loads but lacks one of the functions stays
// unusable, and is still freed at the end.
struct freeimage_library {
    HMODULE module = nullptr;
    freeimage_api api;
    bool usable = false;

    freeimage_library() {
        module = static_cast<HMODULE>(LoadFromHostFolder(L"FreeImage.dll"));
        if (!module) return;
        // Sizes are built from the pointer size: in 32 bits OpenMemory takes a pointer and a
        // DWORD, 4 + 4 = 8 bytes, and LoadFromMemory a pointer and two ints, 12 bytes.
        const int p = static_cast<int>(sizeof(void*));
        // The single & makes every bind run, so each pointer is set from the library; && would
        // stop at the first missing name.
        usable = bind(module, "OpenMemory", p + 4, api.OpenMemory) & bind(module, "CloseMemory", p, api.CloseMemory) &
                 bind(module, "GetFileTypeFromMemory", p + 4, api.GetFileTypeFromMemory) &
                 bind(module, "GetFIFFromFilename", p, api.GetFIFFromFilename) &
                 bind(module, "LoadFromMemory", p + 8, api.LoadFromMemory) &
                 bind(module, "GetFormatFromFIF", 4, api.GetFormatFromFIF) & bind(module, "GetBPP", p, api.GetBPP) &
                 bind(module, "GetWidth", p, api.GetWidth) & bind(module, "GetHeight", p, api.GetHeight) &
                 bind(module, "Unload", p, api.Unload);
    }
    ~freeimage_library() {
        if (module) FreeLibrary(module);
    }
};

// The first call loads the library, and other threads calling meanwhile wait until that is done. A
// failed load is not tried again.
freeimage_library& library() {
    static freeimage_library instance;
    return instance;
}

}  // namespace

// Fills the result only when the image loads; on failure it is left as it was.
bool FreeImageAttributes(const std::string& data, const std::string& fileName, TImageAttributes& out) {
    freeimage_library& fi = library();
    if (!fi.usable || data.empty() || data.size() > 0x7FFFFFFF) return false;
    const freeimage_api& api = fi.api;
    // The memory stream reads from the caller's data, which must stay unchanged until CloseMemory.
    // The cast only meets the function's signature.
    FIMEMORY* memory = api.OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(data.data())),
                                      static_cast<DWORD>(data.size()));
    if (!memory) return false;
    FREE_IMAGE_FORMAT format = api.GetFileTypeFromMemory(memory, 0);
    // The file name is asked only when the data does not show its type.
    if (format == FIF_UNKNOWN) format = api.GetFIFFromFilename(fileName.c_str());
    bool found = false;
    if (format != FIF_UNKNOWN) {
        // The whole image is loaded because the bits per pixel are those after loading. They are
        // read before Unload, which makes the handle invalid.
        if (FIBITMAP* image = api.LoadFromMemory(format, memory, 0)) {
            const char* name = api.GetFormatFromFIF(format);
            out.format = name ? name : "";
            out.bitsPerPixel = api.GetBPP(image);
            out.width = api.GetWidth(image);
            out.height = api.GetHeight(image);
            api.Unload(image);
            found = true;
        }
    }
    api.CloseMemory(memory);
    return found;
}

// The presence of a usable library decides, not its answer: an image that FreeImage refuses is not
// tried again with the header reader.
bool ReadImageAttributes(const std::string& data, const std::string& fileName, TImageAttributes& out) {
    if (library().usable) return FreeImageAttributes(data, fileName, out);
    return ReadImageHeader(data, fileName, out);
}

}  // namespace skorvel
