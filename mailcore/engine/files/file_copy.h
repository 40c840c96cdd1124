// Copying, moving and comparing files.
#pragma once

#include <cstddef>

// Block size of copy_file (20480 unless a program sets its own).
void set_copy_buffer_size(size_t bytes);

// 1 when both paths name the same file: same volume serial number and same
// file index (so two names of one file, such as a short and a long name or
// a hard link, are caught, and two different files are never confused).
// 0 when they differ or either cannot be opened.
int same_file(const char* path, const char* other_path);

// Copies the source over the destination in binary blocks; 1 on success, 0
// when both name the same file, the source cannot be read, the destination
// cannot be written or memory is short. The copy is written beside the
// destination under a temporary name and moved over it only when complete,
// so a failed copy leaves an existing destination as it was.
int copy_file(const char* destination, const char* source);

// As copy_file, but never replaces anything: 0 when the destination exists,
// also when it appears while the copy is being made (it is then left alone).
int copy_file_as_new(const char* destination, const char* source);

// 0 on success, -1 when the destination exists (file or directory) or the
// move fails. Renames (also across volumes); when the rename is refused,
// copies with copy_file_as_new and deletes the source, and when the source
// cannot be deleted removes the copy again: a failed move leaves the source
// where it was and never touches a destination it did not create.
int move_file(const char* source, const char* destination);
