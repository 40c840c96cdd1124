// The in-memory list of content-control definitions: loading at start-up,
// the one-time conversion of the older SPAMDEF.TOL, and saving.
#include <cstring>
#include <string>

#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/scan/find_files.h"
#include "common/text/case_fold.h"
#include "mailcore/store/content_control/cc_definition.h"
#include "mailcore/store/content_control/cc_rules.h"

// Non-zero means that the list differs from its files; save_cc_definitions writes nothing while it
// is 0.
volatile LONG cc_rules_changed = 0;

namespace {

constexpr alloc_id ALLOC_CC_DEFINITION = 12601;

// The loaders append from a variable local to their loop, so the list has to hold copies of
// sizeof(cc_definition) bytes; kept pointers would outlive what they point to.
list_header definitions = {nullptr, nullptr, 0, sizeof(cc_definition), 0, LIST_COPY_BLOCK};

// A value with none of "\", "/" and ":" names a file in the base directory.
template <size_t N>
void make_absolute(char (&path)[N]) {
    // "RULES.DAT" is joined to the base directory, while "lists\RULES.DAT" stays as written. An
    // empty field stays empty, which keeps its meaning of "no file".
    if (!path[0] || std::strpbrk(path, "\\/:")) return;
    char full[MAX_PATH];
    if (join_path(full, sizeof full, base_directory(), path)) std::snprintf(path, N, "%s", full);
}

// Brings a freshly read definition into the state the list expects, so it runs before the append.
// The editing flag may have come in through the "Flags" line, and the rules start empty because
// refresh_cc_rule_set loads them later.
void prepare(cc_definition* d) {
    d->flags &= ~static_cast<uint32_t>(CC_EDITING);
    make_absolute(d->rule_file);
    make_absolute(d->blacklist);
    make_absolute(d->whitelist);
    d->rules.statements = {nullptr, nullptr, 0, 0, 0, 0};
    d->rules.compiled = nullptr;
}

int by_order(const void* a, const void* b) {
    int32_t x = static_cast<const cc_definition*>(a)->order, y = static_cast<const cc_definition*>(b)->order;
    // Comparing instead of subtracting avoids overflow when the two orders lie far apart, such as
    // 2147483647 and -1.
    return x < y ? -1 : x > y ? 1 : 0;
}

// SPAMDEF.TOL: definitions one after the other, each ended by "[" or END.
// The one whose rules are the old SPAMBUST.DAT becomes BASIC.PNC.
int convert_spamdef(const char* spamdef) {
    FILE* stream = std::fopen(spamdef, "rb");
    if (!stream) return 0;
    int converted = 0;
    bool basic_taken = false;
    // The end-of-file mark is set only by a read that runs into the end. After the last terminator
    // there is therefore one more round, whose read finds no key and is skipped.
    while (!std::feof(stream)) {
        cc_definition d;
        if (read_cc_definition(stream, &d, '=') == 0) continue;
        std::string upper(d.rule_file);
        for (char& c : upper) c = static_cast<char>(upcase_char_ext(static_cast<unsigned char>(c)));
        char path[MAX_PATH] = "";
        // The flag gives BASIC.PNC to the first match alone; a second definition with the same
        // rules gets a name of its own and does not overwrite it.
        if (!basic_taken && upper.find("SPAMBUST.DAT") != std::string::npos) {
            basic_taken = true;
            join_path(path, sizeof path, base_directory(), "BASIC.PNC");
        } else if (!make_unique_file_name(path, sizeof path, base_directory(), nullptr, "PNC")) {
            continue;
        }
        std::snprintf(d.path, sizeof d.path, "%s", path);
        // Counts the definitions appended so far, so the order of the old file is kept.
        d.order = converted;
        prepare(&d);
        if (dlist_append(&definitions, &d, ALLOC_CC_DEFINITION)) ++converted;
    }
    std::fclose(stream);
    return converted;
}

}  // namespace

list_header* cc_definition_list() { return &definitions; }

namespace {
// The section is set up on the first call, and the language runs the initialiser of a local static
// once even when several threads arrive together. "ready" exists just to carry that call.
CRITICAL_SECTION* definitions_section() {
    static CRITICAL_SECTION section;
    static const bool ready = (InitializeCriticalSection(&section), true);
    (void)ready;
    return &section;
}
}  // namespace

// A thread that holds the section may enter it again, but must leave it as often. Loading, saving
// and releasing do not enter it themselves, so callers that share the list with other threads must
// hold it.
void lock_cc_definitions() { EnterCriticalSection(definitions_section()); }
void unlock_cc_definitions() { LeaveCriticalSection(definitions_section()); }

// Adds to whatever the list already holds and returns the number added. Files without a known key
// are passed over.
int scan_cc_definition_files(const char* directory, list_header* list) {
    char pattern[MAX_PATH];
    if (!join_path(pattern, sizeof pattern, directory, "*.PNC")) return 0;
    int loaded = 0;
    find_record found{};
    for (int r = find_first_file(pattern, &found, 0); r == 0; r = find_next_file(&found)) {
        char path[MAX_PATH];
        if (!join_path(path, sizeof path, directory, found.name)) continue;
        cc_definition d;
        if (read_cc_definition_file(path, &d) == 0) continue;
        // The path is kept because save_cc_definitions writes the definition back to it.
        std::snprintf(d.path, sizeof d.path, "%s", path);
        prepare(&d);
        if (dlist_append(list, &d, ALLOC_CC_DEFINITION)) ++loaded;
    }
    find_close(&found);
    return loaded;
}

int load_cc_definitions(const char* spamdef_path) {
    // The scan below appends, so without this a second load would double the list. Pointers to
    // earlier definitions are invalid from here on.
    release_cc_definitions();
    // A single loaded ".PNC" file is enough to leave the old file alone, which is what makes the
    // conversion happen once.
    if (scan_cc_definition_files(base_directory(), &definitions) > 0) {
        dlist_sort(&definitions, by_order);
        return 1;
    }
    char spamdef[MAX_PATH];
    if (spamdef_path) {
        std::snprintf(spamdef, sizeof spamdef, "%s", spamdef_path);
    } else if (!join_path(spamdef, sizeof spamdef, base_directory(), "SPAMDEF.TOL")) {
        return 1;
    }
    if (convert_spamdef(spamdef) > 0) {
        // Must come before the save, which returns at once while the mark is 0.
        InterlockedExchange(&cc_rules_changed, 1);
        save_cc_definitions(&definitions);
        // The old file goes only once every definition has a file of its own.
        bool all_saved = true;
        for (list_node* n = definitions.first; n; n = n->next) {
            auto* d = static_cast<cc_definition*>(dlist_element(&definitions, n));
            all_saved = all_saved && GetFileAttributesA(d->path) != INVALID_FILE_ATTRIBUTES;
        }
        if (all_saved) DeleteFileA(spamdef);
    }
    return 1;
}

int save_cc_definitions(list_header* list) {
    if (!cc_rules_changed || !list->count) return 1;
    int32_t order = 0;
    for (list_node* n = list->first; n; n = n->next) {
        auto* d = static_cast<cc_definition*>(dlist_element(list, n));
        // Numbers follow the list position, so orders 5, 5 and 9 become 0, 1 and 2, and sorting at
        // the next load gives the same sequence.
        d->order = order++;
        // A file that cannot be written keeps its old content.
        write_cc_definition_file(d->path, d);
    }
    InterlockedExchange(&cc_rules_changed, 0);
    return 1;
}

void release_cc_definitions() {
    // The rule sets are reached through the list elements, so they have to be freed before the
    // list is cleared.
    for (list_node* n = definitions.first; n; n = n->next) {
        free_cc_rule_set(static_cast<cc_definition*>(dlist_element(&definitions, n)));
    }
    dlist_clear(&definitions);
}
