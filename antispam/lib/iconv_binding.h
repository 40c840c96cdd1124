// Binding to GNU libiconv, loaded at run time when it is there. Only the
// "iconv.dll" in the folder of the module that holds this code is loaded,
// never one found along the DLL search path, so a planted copy in the
// working folder or on PATH cannot run inside the mail server.
#pragma once

#include <cstdint>
#include <string>

namespace skorvel {

using ConverterHandle = void*;
extern const ConverterHandle NoConverter;  // the library's (iconv_t)-1

// Loads the library the first time; after a failed load the file is looked
// for again only once a minute has passed.
bool ConverterLibLoad();
// Unloads it, for the daemon's shut-down.
void ConverterLibUnload();

ConverterHandle ConverterOpenIgnore(const std::string& targetName, const std::string& sourceName);
ConverterHandle ConverterOpenTranslit(const std::string& targetName, const std::string& sourceName);
// One conversion call into a buffer of four times the input; the result is
// what was written, also when the library stopped early.
std::string ConverterRun(ConverterHandle handle, const std::string& bytes);
int ConverterClose(ConverterHandle& handle);

// Holds the library in place for a whole conversion: an unload waits until
// the session ends, so a conversion runs wholly through the library or
// wholly without it, never half-way into one that is gone. The library is
// loaded (or its load tried) when the session starts. A thread holds one
// session at a time and calls only the session's own functions inside it.
class ConverterSession {
public:
    ConverterSession();
    ~ConverterSession();
    ConverterSession(const ConverterSession&) = delete;
    ConverterSession& operator=(const ConverterSession&) = delete;

    ConverterHandle OpenIgnore(const std::string& targetName, const std::string& sourceName);
    ConverterHandle OpenTranslit(const std::string& targetName, const std::string& sourceName);
    std::string Run(ConverterHandle handle, const std::string& bytes);
    int Close(ConverterHandle& handle);
};

}  // namespace skorvel
