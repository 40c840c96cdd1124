// Token plug-ins: libraries "SKV_*.dll" in the host program's folder that
// turn a MIME part into tokens of their own. Each exports, with the stdcall
// convention and under these plain names:
//   int SKV_Info(char* buffer, int size)                       size 1024
//   int SKV_Handled(const char* mimeType, const char* extension)
//   int SKV_Tokenize(const void* data, int size, char* buffer, int bufferSize)   8192
// A library that lacks one of them is not used.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "antispam/bayes/token_bag.h"
#include "antispam/lib/mime_part.h"

namespace skorvel {

using TSkvInfo = int(__stdcall*)(char* buffer, int size);
using TSkvHandled = int(__stdcall*)(const char* mimeType, const char* extension);
using TSkvTokenize = int(__stdcall*)(const void* data, int size, char* buffer, int bufferSize);

constexpr int kPluginInfoSize = 1024;
constexpr int kPluginTokensSize = 8192;

// One loaded plug-in; destroying it unloads the library.
class TBayPlug {
public:
    TBayPlug(std::wstring path, HMODULE module, TSkvInfo info, TSkvHandled handled, TSkvTokenize tokenize)
        : Path(std::move(path)), Module(module), Info(info), Handled(handled), Tokenize(tokenize) {}
    ~TBayPlug();
    TBayPlug(const TBayPlug&) = delete;
    TBayPlug& operator=(const TBayPlug&) = delete;

    const std::wstring Path;
    const HMODULE Module;
    const TSkvInfo Info;
    const TSkvHandled Handled;
    const TSkvTokenize Tokenize;
};

using TBayPlugins = std::vector<std::unique_ptr<TBayPlug>>;

// The plug-in in that file, or nullptr when it does not load or lacks an entry point.
std::unique_ptr<TBayPlug> LoadPlugin(const std::wstring& path);
// Replaces the list by the plug-ins of the folder.
void LoadPlugins(TBayPlugins& list, const std::wstring& folder);

std::string PluginInfo(const TBayPlug& plug);
bool PluginHandles(const TBayPlug& plug, const std::string& mimeType, const std::string& extension);
std::string PluginTokens(const TBayPlug& plug, const std::string& data);

// The info texts, CR LF between them.
std::string PluginInfoText(const TBayPlugins& list);
// Loads the host program's plug-ins, describes them and unloads them again.
std::string ListPlugins();

// Offers the part to every plug-in in order; their tokens go into the bag
// with the prefix "pl*". Yes when some plug-in handled the part.
bool RunPlugins(const TBayPlugins& list, TKordMimePart& part, TQuickHashStrings& bag);

}  // namespace skorvel
