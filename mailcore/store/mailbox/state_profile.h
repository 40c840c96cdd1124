// STATE.ZFJ: the profile file in a mailbox or location directory that keeps
// each location's id, so a location keeps its id from one open to the next.
#pragma once

#include <cstdint>

struct state_record {
    int32_t values[4];
};

// Section and key (null: "DEFAULT") of directory\STATE.ZFJ: the four
// integers and the id (the fifth field, at most 33 characters). 1/0.
int state_profile_read(const char* directory, const char* section, const char* key, state_record* record_out,
                       char* text_out, int size);
// Writes "%d,%d,%d,%d," and the quoted text. 1/0.
int state_profile_write(const char* directory, const char* section, const char* key, const state_record* record,
                        const char* text);
