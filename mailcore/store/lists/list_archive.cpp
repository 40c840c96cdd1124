/*
 * Opens a list's archive for appending under its date-expanded name and marks the end of each
 * posting on closing.
 */
#include "mailcore/store/lists/list_archive.h"

#include "mailcore/engine/dates/date_template.h"
#include "mailcore/engine/files/counted_files.h"

FILE* open_list_archive(const list_definition& list) {
    if (!list.archive[0]) return nullptr;
    char path[260];
    expand_date_template(path, sizeof path, list.archive);
    return path[0] ? counted_fopen(path, "ab") : nullptr;
}

void close_list_archive(FILE* archive) {
    // Accepts the null that open_list_archive returns for a list without archive.
    if (!archive) return;
    std::fputs("\r\n---------- End of message ----------\r\n\r\n", archive);
    counted_fclose(archive);
}
