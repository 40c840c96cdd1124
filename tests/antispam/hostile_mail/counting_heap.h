// Counts the bytes this test program holds on the heap through operator
// new, and the highest count since the last reset: a peak that does not
// depend on what Wine or the C runtime keep for themselves.
#pragma once

#include <cstddef>

namespace counting_heap {

std::size_t in_use();
std::size_t peak();
// The peak starts again from what is in use now.
void reset_peak();

}  // namespace counting_heap
