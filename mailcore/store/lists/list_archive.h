// A list's archive: the file ARCHIVE names (its date codes expanded, so one
// file a day, week or month), to which every distributed posting is
// appended followed by an end-of-message line.
#pragma once

#include <cstdio>

#include "mailcore/store/lists/list_records.h"

// The archive opened for appending, or null when the list has none or it
// cannot be opened (the posting is then not archived; its copies still go).
FILE* open_list_archive(const list_definition& list);
// Writes the end-of-message line and closes the archive.
void close_list_archive(FILE* archive);
