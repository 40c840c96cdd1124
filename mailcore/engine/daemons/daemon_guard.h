// Calls into outside code under a guard: an exception that the outside code
// does not handle itself (access violation, illegal instruction, division by
// zero ...) or a C++ exception leaving it ends that call instead of the
// process. The guard cannot make the
// outside code's own state sound again; it only keeps the core and its jobs.
#pragma once

#include <functional>

// Runs call on this thread. True when it returned normally; false when it
// faulted or threw, with what_out naming the fault (at least 64 bytes).
bool run_guarded(const std::function<void()>& call, char* what_out, int what_size);
