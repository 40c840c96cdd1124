// -FIXIDS (and the second half of -REPAIR): gives every record whose id
// equals an earlier one's, ignoring case, a new id, so the IMAP module can
// tell the messages apart; the module's UID mapping file (.ZNM) is then out
// of date and removed. One pass with a hash set, so a folder of any size
// costs time in proportion to its records.
#pragma once

// Corrections made (0 or more), -1 on error. The index is rewritten through a
// new file that replaces it only when complete.
int fix_folder_ids(const char* path);

// The -FIXIDS driver; always 1, so the run goes on.
int fix_ids_in_folders(const char* pattern);
