/*
 * Tries three header fields in order and stops at the first that yields a non-empty address.
 */
#include "mailcore/store/headers/reply_address.h"

#include <string>

#include "mailcore/engine/delivery/message_header.h"
#include "mailcore/store/headers/addresses.h"

int get_reply_address(job_record* job, char* out, int size) {
    if (!out || size < 1) return 0;
    out[0] = '\0';
    if (!job) return 0;
    for (const char* field : {"Reply-To", "From", "Sender"}) {
        std::string value = find_job_header(job, field);
        if (value.empty()) continue;
        if (extract_address(out, value.c_str(), size) && out[0]) return 1;
        // Emptying out after a failed try keeps a result of 0 paired with an empty text.
        out[0] = '\0';
    }
    return 0;
}
