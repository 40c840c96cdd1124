#include "mailcore/engine/core/core_output.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "mailcore/engine/console/standard_output.h"

namespace {

core_output_sink output_sink = nullptr;
constexpr size_t kBlockLimit = 65536;

CRITICAL_SECTION* output_lock() {
    static CRITICAL_SECTION lock;
    static const bool ready = (InitializeCriticalSection(&lock), true);
    (void)ready;
    return &lock;
}

void put(const char* text) {
    EnterCriticalSection(output_lock());
    if (output_sink) {
        output_sink(text);
    } else {
        write_standard_output(text);
    }
    LeaveCriticalSection(output_lock());
}

}  // namespace

void set_core_output_sink(core_output_sink sink) {
    EnterCriticalSection(output_lock());
    output_sink = sink;
    LeaveCriticalSection(output_lock());
}

void core_output(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    put(text);
}

void output_block::add(const char* text) {
    if (text_.size() + std::strlen(text) > kBlockLimit) flush();
    text_ += text;
}

void output_block::flush() {
    if (text_.empty()) return;
    put(text_.c_str());
    text_.clear();
}
