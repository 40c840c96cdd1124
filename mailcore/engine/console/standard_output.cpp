#include "mailcore/engine/console/standard_output.h"

#include <cstdio>

namespace {

// The C runtime leaves stdout unbuffered when it is no console, and then
// writes it one character at a time, each write asking the system whether
// the handle is a console: a console line cost some eighty system calls,
// made while the output lock keeps every worker waiting. Buffered and
// flushed after each text, it costs one write.
bool buffered_once() {
    static const bool done = std::setvbuf(stdout, nullptr, _IOFBF, 16384) == 0;
    return done;
}

}  // namespace

void write_standard_output(const char* text) {
    buffered_once();
    std::fputs(text, stdout);
    std::fflush(stdout);
}
