// Opening and closing files through these wrappers keeps two counts, open
// streams and open descriptors, which the core thread publishes to the
// statistics (counters 1018 and 1017) so that a leak shows while the server
// runs. Each wrapper behaves as the library call it wraps. The counts are
// statistics only and are updated without a lock.
#pragma once

#include <cstdint>
#include <cstdio>

FILE* counted_fopen(const char* path, const char* mode);
FILE* counted_fdopen(int descriptor, const char* mode);
int counted_fclose(FILE* stream);
int counted_open(const char* path, int flags, int mode);
int counted_sopen(const char* path, int flags, int share_mode, int permission);
int counted_close(int descriptor);

int32_t open_stream_count();
int32_t open_descriptor_count();
