/*
 * Writes the lines in text mode into a pending replacement; a failed write abandons it at once,
 * while errors that show only on flushing or closing are left to the commit.
 */
#include "mailcore/engine/files/text_file_replace.h"

#include <cstdio>

#include "common/files/file_replace.h"

int replace_text_file(const char* path, const std::vector<std::string>& lines) {
    file_replacement replacement;
    if (!begin_file_replacement(&replacement, path, "w")) return 0;
    for (const std::string& line : lines) {
        if (std::fprintf(replacement.stream, "%s\n", line.c_str()) < 0) {
            abandon_file_replacement(&replacement);
            return 0;
        }
    }
    return commit_file_replacement(&replacement);
}
