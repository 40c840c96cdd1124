#include "antispam/lib/iconv_binding.h"

#include "antispam/lib/iconv_entries.h"

#include <windows.h>

#include <cstddef>
#include <vector>

namespace skorvel {

const ConverterHandle NoConverter = reinterpret_cast<ConverterHandle>(static_cast<intptr_t>(-1));

namespace {

using namespace iconv_entry;

// How long a failed load is trusted before the file is looked for again: a
// missing library must not cost a file-system search per conversion.
constexpr DWORD kRetryMilliseconds = 60000;

// Loading and unloading take the lock exclusively; every call into the
// library holds it shared, so no entry point is read or called while an
// unload runs.
struct Binding {
    SRWLOCK lock = SRWLOCK_INIT;
    HMODULE module = nullptr;
    OpenFn open = nullptr;
    ConvertFn convert = nullptr;
    CloseFn close = nullptr;
    ControlFn control = nullptr;  // bound for completeness, never called
    bool loaded = false;
    bool failedOnce = false;
    DWORD lastFailure = 0;
};

class SharedHold {
public:
    explicit SharedHold(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockShared(&lock_); }
    ~SharedHold() { ReleaseSRWLockShared(&lock_); }
    SharedHold(const SharedHold&) = delete;
    SharedHold& operator=(const SharedHold&) = delete;

private:
    SRWLOCK& lock_;
};

class ExclusiveHold {
public:
    explicit ExclusiveHold(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
    ~ExclusiveHold() { ReleaseSRWLockExclusive(&lock_); }
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;

private:
    SRWLOCK& lock_;
};

Binding& TheBinding() {
    static Binding* binding = new Binding;  // lives to process end, past static destructors
    return *binding;
}

// The folder of the module (DLL or program) this code is linked into.
std::wstring OwnFolder() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&OwnFolder), &self))
        return std::wstring();
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return std::wstring();
        if (n < path.size()) {
            std::wstring full(path.data(), n);
            std::size_t slash = full.find_last_of(L"\\/");
            return slash == std::wstring::npos ? std::wstring() : full.substr(0, slash + 1);
        }
        path.resize(path.size() * 2);
    }
}

// The calls below expect the lock held shared by their caller.
ConverterHandle OpenHeld(const std::string& target, const std::string& source) {
    Binding& b = TheBinding();
    if (!b.loaded || !b.open) return NoConverter;
    void* handle = b.open(target.c_str(), source.c_str());
    return handle ? handle : NoConverter;
}

std::string RunHeld(ConverterHandle handle, const std::string& bytes) {
    Binding& b = TheBinding();
    if (!b.loaded || !b.convert || handle == NoConverter) return std::string();
    std::string out(bytes.size() * 4, '\0');
    const char* in = bytes.data();
    size_t inLeft = bytes.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    b.convert(handle, &in, &inLeft, &outPtr, &outLeft);
    out.resize(out.size() - outLeft);
    return out;
}

int CloseHeld(ConverterHandle& handle) {
    if (handle == NoConverter) return 0;
    Binding& b = TheBinding();
    int result = -1;
    if (b.loaded && b.close) result = b.close(handle);
    handle = NoConverter;
    return result;
}

}  // namespace

bool ConverterLibLoad() {
    Binding& b = TheBinding();
    {
        SharedHold hold(b.lock);
        if (b.loaded) return true;
    }
    ExclusiveHold hold(b.lock);
    if (b.loaded) return true;
    if (b.failedOnce && GetTickCount() - b.lastFailure < kRetryMilliseconds) return false;
    std::wstring folder = OwnFolder();
    // A full path with the altered search order: its own dependencies are
    // looked for beside it, and nothing is taken from the working folder.
    HMODULE module = folder.empty() ? nullptr
                                    : LoadLibraryExW((folder + L"iconv.dll").c_str(), nullptr,
                                                     LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        b.failedOnce = true;
        b.lastFailure = GetTickCount();
        return false;
    }
    b.module = module;
    b.open = reinterpret_cast<OpenFn>(reinterpret_cast<void*>(GetProcAddress(module, "libiconv_open")));
    b.convert = reinterpret_cast<ConvertFn>(reinterpret_cast<void*>(GetProcAddress(module, "libiconv")));
    b.close = reinterpret_cast<CloseFn>(reinterpret_cast<void*>(GetProcAddress(module, "libiconv_close")));
    b.control = reinterpret_cast<ControlFn>(reinterpret_cast<void*>(GetProcAddress(module, "libiconvctl")));
    b.loaded = true;
    return true;
}

void ConverterLibUnload() {
    Binding& b = TheBinding();
    ExclusiveHold hold(b.lock);
    b.loaded = false;
    b.failedOnce = false;  // a later start looks for the file again at once
    if (b.module) FreeLibrary(b.module);
    b.module = nullptr;
    b.open = nullptr;
    b.convert = nullptr;
    b.close = nullptr;
    b.control = nullptr;
}

ConverterHandle ConverterOpenIgnore(const std::string& targetName, const std::string& sourceName) {
    ConverterLibLoad();
    SharedHold hold(TheBinding().lock);
    return OpenHeld(targetName + "//IGNORE", sourceName);
}

ConverterHandle ConverterOpenTranslit(const std::string& targetName, const std::string& sourceName) {
    ConverterLibLoad();
    SharedHold hold(TheBinding().lock);
    return OpenHeld(targetName + "//IGNORE//TRANSLIT", sourceName);
}

std::string ConverterRun(ConverterHandle handle, const std::string& bytes) {
    SharedHold hold(TheBinding().lock);
    return RunHeld(handle, bytes);
}

int ConverterClose(ConverterHandle& handle) {
    if (handle == NoConverter) return 0;
    SharedHold hold(TheBinding().lock);
    return CloseHeld(handle);
}

ConverterSession::ConverterSession() {
    ConverterLibLoad();
    AcquireSRWLockShared(&TheBinding().lock);
}

ConverterSession::~ConverterSession() { ReleaseSRWLockShared(&TheBinding().lock); }

ConverterHandle ConverterSession::OpenIgnore(const std::string& targetName, const std::string& sourceName) {
    return OpenHeld(targetName + "//IGNORE", sourceName);
}

ConverterHandle ConverterSession::OpenTranslit(const std::string& targetName, const std::string& sourceName) {
    return OpenHeld(targetName + "//IGNORE//TRANSLIT", sourceName);
}

std::string ConverterSession::Run(ConverterHandle handle, const std::string& bytes) { return RunHeld(handle, bytes); }

int ConverterSession::Close(ConverterHandle& handle) { return CloseHeld(handle); }

}  // namespace skorvel
