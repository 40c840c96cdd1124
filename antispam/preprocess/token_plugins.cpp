/*
 * Finds plug-in libraries in a folder, keeps them loaded while the list lives, and turns their
 * answers into tokens in the bag. LoadPlugins fills the list in name order; RunPlugins asks the
 * plug-ins in that order by MIME type and file extension, hands the decoded body to those that
 * accept, and splits their comma-separated reply into tokens. Replies travel through a fixed-size
 * buffer whose used length the plug-in reports.
 */
#include "antispam/preprocess/token_plugins.h"

#include <algorithm>
#include <functional>

#include "antispam/bayes/bayes_engine.h"
#include "antispam/lib/comma_list.h"
#include "antispam/preprocess/host_folder.h"

namespace skorvel {

namespace {

// A plug-in fills a zero-filled buffer and says how much it wrote; one more
// zero byte than it is told about keeps even a buffer written to its last
// byte terminated, and no more than the buffer is ever kept.
std::string call_with_buffer(int size, const std::function<int(char*, int)>& call) {
    std::string buffer(static_cast<std::size_t>(size) + 1, '\0');
    const int written = call(buffer.data(), size);
    // A zero or negative count gives an empty string; one above the buffer, such as 9000 for 8192,
    // is cut to 8192. The count sets the length, not the first zero byte.
    if (written <= 0) return std::string();
    buffer.resize(static_cast<std::size_t>(std::min(written, size)));
    return buffer;
}

// At least one character must stand between prefix and extension: "SKV_.DLL", with 8 characters,
// is refused, while "skv_a.dll" passes.
bool is_plugin_name(std::wstring name) {
    std::transform(name.begin(), name.end(), name.begin(), [](wchar_t c) { return towupper(c); });
    // The system's pattern also matches short 8.3 names and longer extensions.
    return name.size() > 8 && name.compare(0, 4, L"SKV_") == 0 && name.compare(name.size() - 4, 4, L".DLL") == 0;
}

// The dot stays and the case is kept: "report.PDF" gives ".PDF". A dot before the last separator
// belongs to a folder, so "a.b/c" gives an empty string.
std::string extension_of(const std::string& fileName) {
    const std::size_t dot = fileName.find_last_of('.');
    const std::size_t separator = fileName.find_last_of("\\/:");
    if (dot == std::string::npos || (separator != std::string::npos && separator > dot)) return std::string();
    return fileName.substr(dot);
}

}  // namespace

// The entry points lie inside the module, so no call through them may outlast this object.
TBayPlug::~TBayPlug() {
    if (Module) FreeLibrary(Module);
}

std::unique_ptr<TBayPlug> LoadPlugin(const std::wstring& path) {
    // The flag makes Windows look for the library's own dependencies in the library's folder
    // instead of the host program's.
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) return nullptr;
    auto info = reinterpret_cast<TSkvInfo>(reinterpret_cast<void*>(GetProcAddress(module, "SKV_Info")));
    auto handled = reinterpret_cast<TSkvHandled>(reinterpret_cast<void*>(GetProcAddress(module, "SKV_Handled")));
    auto tokenize = reinterpret_cast<TSkvTokenize>(reinterpret_cast<void*>(GetProcAddress(module, "SKV_Tokenize")));
    // No TBayPlug owns the module yet, so it has to be released by hand.
    if (!info || !handled || !tokenize) {
        FreeLibrary(module);
        return nullptr;
    }
    return std::make_unique<TBayPlug>(path, module, info, handled, tokenize);
}

void LoadPlugins(TBayPlugins& list, const std::wstring& folder) {
    list.clear();
    // An empty folder would otherwise turn the pattern into a search of the current drive's root.
    if (folder.empty()) return;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\SKV_*.dll").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    std::vector<std::wstring> names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && is_plugin_name(found.cFileName))
            names.emplace_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // One order on every system, whatever order the folder lists them in.
    std::sort(names.begin(), names.end());
    for (const auto& name : names)
        if (auto plug = LoadPlugin(folder + L"\\" + name)) list.push_back(std::move(plug));
}

std::string PluginInfo(const TBayPlug& plug) {
    return call_with_buffer(kPluginInfoSize, [&](char* buffer, int size) { return plug.Info(buffer, size); });
}

bool PluginHandles(const TBayPlug& plug, const std::string& mimeType, const std::string& extension) {
    return plug.Handled(mimeType.c_str(), extension.c_str()) > 0;
}

std::string PluginTokens(const TBayPlug& plug, const std::string& data) {
    return call_with_buffer(kPluginTokensSize, [&](char* buffer, int size) {
        // The interface takes an int, so a longer body is cut to its first 2147483647 bytes
        // instead of arriving with a negative size.
        return plug.Tokenize(data.data(), static_cast<int>(std::min<std::size_t>(data.size(), 0x7FFFFFFF)), buffer,
                             size);
    });
}

std::string PluginInfoText(const TBayPlugins& list) {
    std::string text;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) text += "\r\n";
        text += PluginInfo(*list[i]);
    }
    return text;
}

std::string ListPlugins() {
    TBayPlugins list;
    LoadPlugins(list, HostProgramFolder());
    return PluginInfoText(list);
}

bool RunPlugins(const TBayPlugins& list, TKordMimePart& part, TQuickHashStrings& bag) {
    const std::string type = part.PrimaryType + "/" + part.SubType;
    const std::string extension = extension_of(part.FileName);
    bool handled = false;
    for (const auto& plug : list) {
        // The body stays undecoded until a plug-in accepts, so an unwanted part costs only the
        // questions.
        if (!PluginHandles(*plug, type, extension)) continue;
        if (!handled) part.DecodeBody();  // once for all plug-ins
        handled = true;
        for (const auto& item : SplitCommaList(PluginTokens(*plug, part.Decoded.Bytes())))
            if (!item.empty()) AddToken(item, kPluginPrefix, tmCounting, bag);
    }
    return handled;
}

}  // namespace skorvel
