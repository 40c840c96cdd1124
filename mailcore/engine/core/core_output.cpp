#include "mailcore/engine/core/core_output.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "mailcore/engine/console/console_print.h"
#include "mailcore/engine/console/standard_output.h"
#include "mailcore/engine/objects/object_interface.h"

namespace {

core_output_sink output_sink = nullptr;
oif_handle job_console = 0;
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

void set_job_console(oif_handle console) {
    EnterCriticalSection(output_lock());
    job_console = console;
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
    if (!tried_) {
        tried_ = true;
        EnterCriticalSection(output_lock());
        oif_handle console = job_console;
        LeaveCriticalSection(output_lock());
        // Without a sub-console (none could be had) the block is kept here.
        if (console && oif_add(console, nullptr, nullptr, &sub_, 0) != OIF_OK) sub_ = 0;
    }
    if (!sub_) {
        if (text_.size() + std::strlen(text) > kBlockLimit) flush();
        text_ += text;
        return;
    }
    // The console takes lines: a piece without its line end waits for it.
    text_ += text;
    size_t end = text_.rfind('\n');
    if (end == std::string::npos) {
        // A "line" that never ends is printed as it stands, not kept.
        if (text_.size() > kBlockLimit) {
            print_on_console(sub_, text_.c_str(), text_.size());
            text_.clear();
        }
        return;
    }
    print_on_console(sub_, text_.c_str(), end + 1);
    text_.erase(0, end + 1);
}

void output_block::flush() {
    if (sub_) {
        if (!text_.empty()) print_on_console(sub_, text_.c_str(), text_.size());
        text_.clear();
        oif_do_method(sub_, "Update", nullptr, 0, nullptr, 0);
        oif_delete(sub_);
        sub_ = 0;
        tried_ = false;
        return;
    }
    if (text_.empty()) return;
    put(text_.c_str());
    text_.clear();
}
