/*
 * Stores and fetches one profile entry made of four integers and a text, separated by commas,
 * through the Windows profile functions. Both directions build the same path and fall back to the
 * same key, so what the writer stores under a section the reader finds again.
 */
#include "mailcore/store/mailbox/state_profile.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/text/fields.h"

namespace {

constexpr int kValueSize = 512;
constexpr int kIdCharacters = 33;

bool profile_path(char* out, size_t size, const char* directory) {
    return directory && join_path(out, size, directory, "STATE.ZFJ") != nullptr;
}

}  // namespace

// Succeeds only when all five fields are there: "1,2,3,4,AB" gives the four values and "AB". A
// shorter entry returns 0 but may already have changed the outputs, so they count only after a 1.
int state_profile_read(const char* directory, const char* section, const char* key, state_record* record_out,
                       char* text_out, int size) {
    char path[MAX_PATH];
    if (!profile_path(path, sizeof path, directory) || !section) return 0;
    char value[kValueSize];
    GetPrivateProfileStringA(section, key ? key : "DEFAULT", "", value, sizeof value, path);
    if (!value[0]) return 0;
    char field[kValueSize];
    int position = 0;
    int count = 0;
    if (record_out) *record_out = state_record{};
    if (text_out && size > 0) text_out[0] = '\0';
    while (count < 5 && (position = next_field(value, ", ", field, position)) > 0) {
        if (count < 4) {
            if (record_out) record_out->values[count] = atoi(field);
        } else if (text_out && size > 0) {
            // The smaller of the caller's size and 34 bytes, terminator included, so a longer text
            // is cut rather than refused.
            lstrcpynA(text_out, field, size < kIdCharacters + 1 ? size : kIdCharacters + 1);
        }
        ++count;
    }
    return count == 5;
}

int state_profile_write(const char* directory, const char* section, const char* key, const state_record* record,
                        const char* text) {
    char path[MAX_PATH];
    if (!profile_path(path, sizeof path, directory) || !section) return 0;
    state_record zero{};
    // Missing arguments are written as zeros and an empty text, so the entry keeps its five
    // positions.
    if (!record) record = &zero;
    if (!text) text = "";
    // At most 248 characters, which leaves room in the 512 bytes even if quoting doubles each one
    // to 496.
    if (strlen(text) > kValueSize / 2 - 8) return 0;
    char quoted[kValueSize];
    quote_for_file(quoted, text);
    char value[kValueSize + 64];
    snprintf(value, sizeof value, "%d,%d,%d,%d,%s", record->values[0], record->values[1], record->values[2],
             record->values[3], quoted);
    return WritePrivateProfileStringA(section, key ? key : "DEFAULT", value, path) ? 1 : 0;
}
