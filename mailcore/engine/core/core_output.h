// Where the core's own progress lines go: the core console once the
// administration interface has one, standard output in a windowless run,
// a collector in the tests. One text at a time, whole, from any thread.
#pragma once

#include <string>

#include "mailcore/engine/objects/oif_records.h"

typedef void (*core_output_sink)(const char* text);

// Null restores standard output.
void set_core_output_sink(core_output_sink sink);

// Formats at most 1,023 characters; line ends are the caller's.
void core_output(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The console (MCONSOLE) whose sub-consoles take the jobs' lines; 0 (no
// console: a windowless run) hands each block to the output instead.
void set_job_console(oif_handle console);

// The lines of one job, kept together so that the lines of jobs routed at
// the same time never interleave. With a job console the block is a
// sub-console of it, made at the first line, given each whole line as it
// comes (its time stamp is when it happened) and moved into the console as
// one block by flush. Otherwise the text is handed to the output at flush;
// a block that would pass 64 KB is written out first.
class output_block {
public:
    output_block() = default;
    ~output_block() { flush(); }
    output_block(const output_block&) = delete;
    output_block& operator=(const output_block&) = delete;
    void add(const char* text);
    void flush();

private:
    std::string text_;  // without a sub-console: the block; with one: the unfinished line
    oif_handle sub_ = 0;
    bool tried_ = false;
};
