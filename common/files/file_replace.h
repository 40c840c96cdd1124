// Rewriting a file so that a failure at any point leaves the old file as it
// was: the new content goes to a temporary file in the same directory, which
// replaces the original in one rename only once it is complete and flushed.
#pragma once

#include <cstddef>
#include <cstdio>

struct file_replacement {
    FILE* stream;              // write the new content here
    char temp_path[260];
    char target_path[260];
};

// 1 with the temporary file open in the given fopen mode ("w" or "wb"); 0
// when the path does not fit or no temporary file can be made.
int begin_file_replacement(file_replacement* replacement, const char* path, const char* mode);

// Flushes, closes and renames the temporary file over the target, waiting
// up to about a second for another program that has the target open. 1 done;
// 0 when writing or the rename failed, or the target is read-only: the
// temporary file is then deleted and the target left untouched.
int commit_file_replacement(file_replacement* replacement);

// Renames source over target (same volume) in one step. Another program
// reading the target (an administrator's viewer, a virus scanner) makes the
// rename fail while it holds the file open, even when it shares delete; such
// a hold lasts moments, so the rename is tried again, up to `attempts` times
// `delay_ms` apart. 1 done; 0 with the system error in *error (may be null).
int rename_over_file(const char* source, const char* target, int attempts, unsigned delay_ms,
                     unsigned long* error);

// Closes and deletes the temporary file; the target is not touched.
void abandon_file_replacement(file_replacement* replacement);
