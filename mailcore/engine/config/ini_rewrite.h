// Rewriting TOLVANE.INI section by section: the sections a writer owns are
// replaced, every other section (protocol modules, daemons, their own
// settings) is kept byte for byte and in place. The new file is built beside
// the old one and replaces it in one rename, so a failure leaves the old file
// intact.
#pragma once

#include <cstdio>

// Called with each section header met (trailing blanks and line end removed)
// and finally with null; returns non-zero when it has written that section
// itself (its old lines are then dropped). With null it appends whatever it
// has not written yet.
typedef int (*ini_section_writer)(FILE* out, const char* header, void* state);

enum ini_rewrite_result : int {
    INI_REWRITE_DONE = 0,
    INI_REWRITE_CANNOT_CREATE = 1,   // the file did not exist (or could not be read) and creating it failed
    INI_REWRITE_NO_TEMP_FILE = 2,    // the new file could not be made or the old one read
    INI_REWRITE_NOT_REPLACED = 3,    // writing or renaming the new file failed
};

int rewrite_ini_file(const char* path, ini_section_writer writer, void* state);

// Writes the settings back into TOLVANE.INI of the base directory while the
// settings-changed flag is set, after keeping the previous file as .BAK and
// the one before as .BK2. 1 when it wrote, 0 when the settings were unchanged,
// -1 when the file could not be rewritten (it is then left as it was, as
// with a read-only TOLVANE.INI). Holds the general lock.
int save_main_ini();

// Replaces the section of TOLVANE.INI whose header equals header (brackets
// included, any case) by the header and every line of the source file, or
// appends it when the file has no such section. 1 done; 0 when the source
// cannot be opened or the rewrite failed. Holds the general lock.
int replace_ini_section(const char* header, const char* source_path);
