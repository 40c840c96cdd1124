// Sorting a region of fixed-size binary records in a file with bounded
// memory: regions that fit the work buffer are sorted in place; larger ones
// are cut into sorted runs in temporary files, merged into one more
// temporary file, and only that complete result is copied over the region.
#pragma once

#include <cstdint>

typedef int (*record_compare)(const void* a, const void* b);

// The region starts at start_offset and holds record_count records
// (0: every whole record to the end of the file). Temporary runs go to
// temp_directory, else %TMP%, else %TEMP%. 1 when the region is sorted, 0 on
// failure (a record larger than half the work buffer, a read, write or create
// error). Until the merge has succeeded the region is not touched, so a run
// that cannot be read back leaves it as it was; no temporary file is left
// behind, except when writing the merged records back fails part-way: that
// file, the only complete copy then, is kept and named in a system message.
// The descriptor must be open for reading and writing in binary mode and
// belongs to the sort for the call.
int external_sort(int descriptor, long start_offset, uint32_t record_size, uint32_t record_count,
                  record_compare compare, const char* temp_directory);

// The work buffer's size; exposed so that tests can size a region that does
// not fit.
uint32_t external_sort_buffer_size();
