/*
 * Helpers shared by the notice senders: a progress line routed to a worker's output block or to
 * the core output, a temporary copy of a job's message, and the text of the From field.
 */
#include "mailcore/engine/notify/notice_support.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>

#include "mailcore/engine/core/core_output.h"
#include "mailcore/engine/core/core_settings.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/store/headers/addresses.h"

void notice_print(void* console, const char* format, ...) {
    // vsnprintf cuts a longer line to 1023 characters and still ends it with a null.
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (console) {
        auto* block = static_cast<output_block*>(console);
        block->add(text);
        block->add("\n");
    } else {
        core_output("%s\n", text);
    }
}

std::string copy_job_message(job_record* job) {
    char path[MAX_PATH];
    if (!job || !make_temp_file_name(path, sizeof path)) return "";
    if (!copy_job_data_file_to(job, path)) {
        // A partial copy is removed here, since the caller gets "" and has no path to delete.
        DeleteFileA(path);
        return "";
    }
    return path;
}

std::string notice_from_text(const char* sender) {
    char bare[512];
    if (sender && *sender) {
        extract_address(bare, sender, sizeof bare);
        // The extracted address only serves as a test: the sender's text is returned whole, with
        // any display name.
        if (bare[0]) return sender;
    }
    return std::string("Mail Delivery System <postmaster@") + current_core_run_settings().myname + ">";
}
