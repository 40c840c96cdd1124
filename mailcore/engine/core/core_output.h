// Where the core's own progress lines go: the core console once the
// administration interface has one, standard output in a windowless run,
// a collector in the tests. One text at a time, whole, from any thread.
#pragma once

#include <string>

typedef void (*core_output_sink)(const char* text);

// Null restores standard output.
void set_core_output_sink(core_output_sink sink);

// Formats at most 1,023 characters; line ends are the caller's.
void core_output(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The lines of one job, handed to the output as one block when the job is
// done, so that the lines of jobs routed at the same time never interleave.
// A block that would pass 64 KB is written out first.
class output_block {
public:
    output_block() = default;
    ~output_block() { flush(); }
    output_block(const output_block&) = delete;
    output_block& operator=(const output_block&) = delete;
    void add(const char* text);
    void flush();

private:
    std::string text_;
};
