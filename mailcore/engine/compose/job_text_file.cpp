/*
 * Streams a file into a queue job through one fixed buffer, carrying the last byte across reads;
 * the first failed append ends the loop.
 */
#include "mailcore/engine/compose/job_text_file.h"

#include <cstdio>

#include "mailcore/engine/queue/job_files.h"

int append_text_file_to_job(job_record* job, const char* path) {
    FILE* in = path ? fopen(path, "rb") : nullptr;
    if (!in) return 0;
    char buffer[8192];
    // Worst case is a block of bare line feeds, where 8192 bytes become 16384.
    char converted[2 * sizeof buffer];
    // Outlives each block, so a CR LF pair split between two reads gains no second CR.
    char previous = 0;
    size_t got;
    int ok = 1;
    while (ok && (got = fread(buffer, 1, sizeof buffer, in)) > 0) {
        size_t n = 0;
        for (size_t i = 0; i < got; ++i) {
            char c = buffer[i];
            if (c == '\n' && previous != '\r') converted[n++] = '\r';
            converted[n++] = c;
            previous = c;
        }
        ok = append_job_data(job, converted, static_cast<int>(n)) == 1;
    }
    if (ferror(in)) ok = 0;
    fclose(in);
    return ok;
}
