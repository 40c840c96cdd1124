// The table's entries, for the units that keep it: the lock functions and
// the writer. Hold the table lock while using an entry.
#pragma once

#include <string>
#include <vector>

#include "mailcore/engine/lists/dlist.h"
#include "mailcore/store/lists/list_records.h"

struct list_table_entry {
    list_definition definition;
    list_header moderators;  // 80-byte texts, in file order
};

list_header* list_table();
// The table entry of that name (ignoring case), or null.
list_table_entry* find_list_entry(const char* name);
// Entries of the file the table could not take, as their lines stood, kept so
// that writing the file loses nothing.
const std::vector<std::vector<std::string>>& unloaded_list_entries();
