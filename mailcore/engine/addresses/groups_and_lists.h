// Names that address classification recognises besides users: [Groups]
// entries and mailing lists.
#pragma once

// The first [Groups] entry named so (ignoring case): its path (260 bytes)
// and, when it has one, its host (128 bytes); either out may be null. 1/0.
int lookup_group(const char* name, char* host_out, char* path_out);

// 1 for a name beginning with ":" or equal (ignoring case) to a line of the
// list file (lines beginning with white space, ";" or "*" skipped); 0
// without a list file.
int is_list_name(const char* name);
