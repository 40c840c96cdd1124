/*
 * Answers two questions for address classification: whether a name is a configured group and
 * whether it is a mailing list. Groups come from the settings in memory, while the list file is
 * opened and read afresh at each call, so an edit to it counts from the next look-up.
 */
#include "mailcore/engine/addresses/groups_and_lists.h"

#include <cstdio>
#include <cstring>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/files/counted_files.h"
#include "common/text/case_fold.h"
#include "common/text/text_lines.h"

int lookup_group(const char* name, char* host_out, char* path_out) {
    for (const local_group& group : local_mail_config().groups) {
        if (compare_text_nocase(group.name.c_str(), name) != 0) continue;
        if (path_out) std::snprintf(path_out, 260, "%s", group.path.c_str());
        // A group without a host leaves host_out as it was, so the caller has to preset it.
        if (host_out && !group.host.empty()) std::snprintf(host_out, 128, "%s", group.host.c_str());
        return 1;
    }
    return 0;
}

int is_list_name(const char* name) {
    if (name[0] == ':') return 1;
    const std::string& path = local_mail_config().list_file;
    if (path.empty()) return 0;
    FILE* file = counted_fopen(path.c_str(), "r");
    if (!file) return 0;
    char line[250];
    int found = 0;
    while (!found && std::fgets(line, sizeof line, file)) {
        // The buffer holds 249 characters: of a 300-character line the remaining 51 are thrown
        // away here, or they would be compared as a name of their own. The end-of-file test lets a
        // last line without a newline count as whole.
        bool whole = std::strchr(line, '\n') != nullptr || std::feof(file);
        if (!whole) {  // a line too long to be a list name, and its rest
            int c;
            while ((c = std::fgetc(file)) != EOF && c != '\n') {
            }
            continue;
        }
        strip_line_end(line);
        if (line[0] == ' ' || line[0] == '\t' || line[0] == ';' || line[0] == '*' || !line[0]) continue;
        if (compare_text_nocase(line, name) == 0) found = 1;
    }
    counted_fclose(file);
    return found;
}
