// Long loops (routing, forwarding, notices, list reading) call this once per
// pass: the one place where such a loop would give up its time slice.
#pragma once

inline void loop_yield() {}
