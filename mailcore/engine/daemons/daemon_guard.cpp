#include "mailcore/engine/daemons/daemon_guard.h"

#include <windows.h>
#include <intrin.h>

#include <csignal>
#include <cstdint>
#include <cstdio>

namespace {

// Reported for an abort() inside the call: a C++ exception that the outside
// code's own run-time could not carry out of the DLL ends in std::terminate.
constexpr DWORD kAborted = 0xE0000003;

struct guard_frame {
    intptr_t jump[5];  // __builtin_setjmp's buffer
    DWORD code;
    guard_frame* outer;
#if defined(__i386__)
    // The SEH registration chain as it was: frames the faulting code pushed
    // lie in the abandoned part of the stack.
    void* exception_list;
#endif
};

thread_local guard_frame* active = nullptr;

LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;

// Only an exception that nothing inside the call handled arrives here: the
// outside code's own handlers (and its own C++ exceptions) keep working.
LONG WINAPI unhandled_filter(EXCEPTION_POINTERS* info) {
    guard_frame* frame = active;
    if (!frame) return previous_filter ? previous_filter(info) : EXCEPTION_CONTINUE_SEARCH;
    frame->code = info->ExceptionRecord->ExceptionCode;
    __builtin_longjmp(frame->jump, 1);
}

// The C run-time DLL is shared by the core and the code it loads, so its
// SIGABRT handler is one for the whole process. The run-time resets the
// handler when it raises the signal; every guarded call sets it again.
void abort_handler(int) {
    guard_frame* frame = active;
    if (!frame) {
        std::signal(SIGABRT, SIG_DFL);
        std::raise(SIGABRT);
        return;
    }
    frame->code = kAborted;
    __builtin_longjmp(frame->jump, 1);
}

void install_handlers() {
    static bool filter_set = [] {
        previous_filter = SetUnhandledExceptionFilter(unhandled_filter);
        return true;
    }();
    (void)filter_set;
    std::signal(SIGABRT, abort_handler);
}

}  // namespace

bool run_guarded(const std::function<void()>& call, char* what_out, int what_size) {
    install_handlers();
    guard_frame frame{};
    frame.outer = active;
#if defined(__i386__)
    frame.exception_list = reinterpret_cast<void*>(__readfsdword(0));
#endif
    if (__builtin_setjmp(frame.jump) == 0) {
        active = &frame;
        try {
            call();
        } catch (...) {
            active = frame.outer;
            std::snprintf(what_out, static_cast<size_t>(what_size), "an exception was thrown");
            return false;
        }
        active = frame.outer;
        return true;
    }
#if defined(__i386__)
    __writefsdword(0, reinterpret_cast<DWORD>(frame.exception_list));
#endif
    active = frame.outer;
    if (frame.code == kAborted) {
        std::snprintf(what_out, static_cast<size_t>(what_size), "it ended abnormally");
    } else {
        std::snprintf(what_out, static_cast<size_t>(what_size), "exception 0x%08lX",
                      static_cast<unsigned long>(frame.code));
    }
    return false;
}
