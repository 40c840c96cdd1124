/*
 * Swaps one section of TOLVANE.INI for the lines of another file. replace_ini_section opens the
 * source and hands its state to rewrite_ini_file, which calls replace_writer at each header and
 * once more at the end, where a section not met is appended.
 */
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "mailcore/engine/config/ini_rewrite.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/threads/general_lock.h"

namespace {

struct replace_state {
    const char* header;
    FILE* source;
    bool done;
};

void copy_source_lines(FILE* out, FILE* source) {
    char block[4096];
    size_t got;
    // Starting as a line end keeps an empty source from adding a line of its own.
    int last = '\n';
    while ((got = fread(block, 1, sizeof block, source)) > 0) {
        fwrite(block, 1, got, out);
        last = block[got - 1];
    }
    if (last != '\n') fputs("\r\n", out);
}

int replace_writer(FILE* out, const char* header, void* opaque) {
    auto& state = *static_cast<replace_state*>(opaque);
    // The source is read through only once, so after the first match later headers are left alone.
    if (state.done || (header && _stricmp(header, state.header) != 0)) return 0;
    fprintf(out, "%s\r\n", state.header);
    copy_source_lines(out, state.source);
    fputs("\r\n", out);
    state.done = true;
    return 1;
}

}  // namespace

int replace_ini_section(const char* header, const char* source_path) {
    lock_scope hold(general_lock());
    FILE* source = fopen(source_path, "rb");
    if (!source) return 0;
    char path[MAX_PATH];
    int result = INI_REWRITE_NOT_REPLACED;
    if (base_dir_path(path, sizeof path, "TOLVANE.INI")) {
        replace_state state{header, source, false};
        result = rewrite_ini_file(path, replace_writer, &state);
    }
    fclose(source);
    return result == INI_REWRITE_DONE ? 1 : 0;
}
