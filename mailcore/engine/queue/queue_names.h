// Names of queue files and how free ones are chosen. A name is reserved by
// creating its file exclusively while the queue lock is held, so neither two
// threads nor a thread and another process can end up with the same one.
#pragma once

#include <cstddef>

constexpr int QUEUE_PATH_SIZE = 260;
constexpr int NAME_ATTEMPTS = 30;

// Joins name to the queue directory with a backslash; out holds
// QUEUE_PATH_SIZE bytes.
char* queue_file_path(char* out, const char* name);

// "G" for the core queue, "O" for the outgoing queue, "A".."Z" for types
// 256 and above (n modulo 256); 0 for types that have no letter.
char queue_type_letter(int type);

// Chooses a free job stem ("M", letter, 6 hex digits) and reserves it by
// creating its empty .QDF. Returns 1, or 0 after NAME_ATTEMPTS taken names.
int reserve_job_name(char letter, char* stem_out /* 9 bytes */);

// Start-up: notes every job stem present in the queue directory, so that
// stems above all of them are known to be free. Testing a name that does not
// exist costs a scan of the whole directory under some file systems (a
// case-insensitive look-up), so new names are taken from above the highest
// one without testing each of its files; after the counter wraps, each name
// is tested again.
void note_queue_directory_names();

// Chooses a free "MDxxxxxx.QIF" and creates it empty. Returns 1 or 0.
int reserve_diagnostic_name(char* name_out /* 13 bytes */);

// name with its extension replaced (or added); out has JOB_NAME_SIZE bytes.
void replace_extension(char* out, const char* name, const char* extension);

bool queue_file_exists(const char* name);
