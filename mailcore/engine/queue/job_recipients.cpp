// Recipient blocks of a control file (BA:, ES:, RI:, DI:, EA:) and the job
// information record built from the current one.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_internal.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/queue/queue_stream.h"

namespace {

// Reads, appends and rewrites the recipient blocks of an open control file, keeping one block as
// the job's current recipient. Adding or reading a block records the file offsets of its lines in
// the job, and the setters write over those lines in place, so a block has to be current before
// its state or addresses can change. Lines are rewritten at their old width, because a shift would
// spoil the blocks after them. A state change also updates the counts and the next attempt and
// rewrites the status line.
const char NO_ADDRESS[] = "000.000.000.000";
const char STATE_LETTERS[] = "CFRPT";  // indexed by recipient_state
// Four addresses of 15 characters and the three blanks between them: 4 * 15 + 3 = 63.
constexpr int ADDRESSES_WIDTH = 63;

bool usable(const job_record* job) { return job && job->control; }

int state_from_letter(char letter, int current) {
    const char* at = std::strchr(STATE_LETTERS, std::toupper(static_cast<unsigned char>(letter)));
    // The test of letter matters because strchr also finds the terminating NUL, which would give
    // index 5. A letter r becomes R and gives 2; an unknown letter keeps the current state.
    return letter && at ? static_cast<int>(at - STATE_LETTERS) : current;
}

bool filter_passes(int filter, int state) {
    switch (filter) {
    case 1: return state == RCPT_READY;
    case 2: return state == RCPT_FAILED;
    case 4: return state == RCPT_PENDING;
    case 5: return state == RCPT_TRANSIENT;
    default: return true;
    }
}

int format_state_line(char* out, int state, const packed_date* date) {
    char date_text[13];
    // No line end is added: a rewrite leaves the CR LF already in the file, and add_job_recipient
    // writes its own. The 32 is the smallest buffer a caller may pass.
    return std::snprintf(out, 32, "ES: %c %s", STATE_LETTERS[state],
                         write_packed_date_text(date_text, date));
}

void fill_job_id(char* out, const char* control_name) {
    int n = 0;
    while (n < 19 && control_name[n] && control_name[n] != '.') {
        out[n] = control_name[n];
        ++n;
    }
    out[n] = '\0';
}

void fill_common_info(const job_record* job, job_info* info) {
    info->job_state = static_cast<uint8_t>(job->state);
    info->recipient_state = static_cast<uint8_t>(job->recipient_state);
    info->sender = job->sender;
    info->recipient = job->recipient;
    info->message_size = job->message_size;
    info->recipients = static_cast<uint32_t>(job->recipients);
    info->failed = static_cast<uint32_t>(job->failed);
    info->retries = static_cast<uint32_t>(job->retries);
    std::memcpy(info->addresses, job->addresses, sizeof info->addresses);
    fill_job_id(info->job_id, job->control_name);
}

}  // namespace

int add_job_recipient(job_record* job, const char* address) {
    if (!usable(job) || !address || has_line_break(address)) return 0;
    if (job->recipients >= MAX_JOB_RECIPIENTS) return 0;
    if (!qs_seek_end(job->control)) return 0;
    packed_date now;
    get_packed_date(&now);
    char line[96];
    // Each offset is noted just before its line is written, so the new recipient can be changed at
    // once without reading the block back.
    const int64_t block = qs_tell(job->control);
    bool ok = qs_write(job->control, "BA: ", 4) &&
              qs_write(job->control, address, static_cast<int>(std::strlen(address))) &&
              qs_write(job->control, "\r\n", 2);
    const int64_t state_line = qs_tell(job->control);
    int n = format_state_line(line, RCPT_READY, &now);
    ok = ok && qs_write(job->control, line, n) && qs_write(job->control, "\r\n", 2);
    const int64_t addresses_line = qs_tell(job->control);
    n = std::snprintf(line, sizeof line, "RI: %s %s %s %s\r\n", NO_ADDRESS, NO_ADDRESS, NO_ADDRESS,
                      NO_ADDRESS);
    ok = ok && qs_write(job->control, line, n);
    const int64_t diag_line = qs_tell(job->control);
    // 23 is the exact length: 16 for the DI: text, 3 for EA: and two line ends of 2.
    ok = ok && qs_write(job->control, "DI: --------.---\r\nEA:\r\n", 23);
    if (!ok) return 0;
    job->recipients++;
    clear_current_recipient(job);
    job->recipient = tracked_strdup(address, ALLOC_JOB_RECIPIENT);
    job->recipient_state = RCPT_READY;
    job->recipient_date = now;
    job->block_pos = static_cast<int32_t>(block);
    job->state_pos = static_cast<int32_t>(state_line);
    job->addresses_pos = static_cast<int32_t>(addresses_line);
    job->diag_pos = static_cast<int32_t>(diag_line);
    return 1;
}

int read_recipient_block(job_record* job) {
    if (!usable(job)) return 0;
    char line[BLOCK_LINE_SIZE];
    int64_t start;
    for (;;) {
        // Taken before the read, so it is the offset of the BA: line itself. Other lines, the
        // header included, are passed over, which lets a walk begin at offset 0.
        start = qs_tell(job->control);
        if (qs_read_line(job->control, line, sizeof line, true) < 0) return 0;
        if (line_has_tag(line, "BA:")) break;
    }
    clear_current_recipient(job);
    strip_line_end(line);
    char address[BLOCK_LINE_SIZE];
    // A bare BA: ends at index 3, and index 4 would lie past its terminator; it gives an empty
    // address.
    copy_trimmed(address, line[3] ? line + 4 : "", BLOCK_LINE_SIZE - 1);
    job->recipient = tracked_strdup(address, ALLOC_JOB_RECIPIENT);
    job->block_pos = static_cast<int32_t>(start);
    for (;;) {
        int64_t at = qs_tell(job->control);
        // A block cut off by the end of the file still counts, with the lines read so far.
        if (qs_read_line(job->control, line, sizeof line, true) < 0) break;
        strip_line_end(line);
        if (line_has_tag(line, "EA:")) break;
        if (line_has_tag(line, "ES:")) {
            // In a full line the letter is at index 4 and the date starts at index 6; a shorter
            // line leaves the missing part unchanged.
            if (std::strlen(line) > 4) job->recipient_state = state_from_letter(line[4], job->recipient_state);
            if (std::strlen(line) > 6) parse_packed_date_text(line + 6, &job->recipient_date);
            job->state_pos = static_cast<int32_t>(at);
        } else if (line_has_tag(line, "RI:")) {
            const char* p = line + 3;
            for (int field = 0; field < 4; ++field) {
                while (*p == ' ') ++p;
                if (!*p) break;
                int n = 0;
                while (p[n] && p[n] != ' ') ++n;
                char piece[RCPT_ADDRESS_SIZE];
                // A long piece is cut to fit, but p moves on by its full length, so the rest does
                // not spill into the next field.
                int keep = n < RCPT_ADDRESS_SIZE - 1 ? n : RCPT_ADDRESS_SIZE - 1;
                std::memcpy(piece, p, keep);
                piece[keep] = '\0';
                copy_trimmed(job->addresses[field], piece, RCPT_ADDRESS_SIZE - 1);
                p += n;
            }
            job->addresses_pos = static_cast<int32_t>(at);
        } else if (line_has_tag(line, "DI:")) {
            copy_trimmed(job->recipient_diag, line[3] ? line + 4 : "", JOB_NAME_SIZE - 1);
            job->diag_pos = static_cast<int32_t>(at);
        }
    }
    return 1;
}

char* next_job_recipient(job_record* job, int filter, job_info* info_out) {
    if (!usable(job)) return nullptr;
    while (read_recipient_block(job)) {
        if (!filter_passes(filter, job->recipient_state)) continue;
        if (info_out) fill_common_info(job, info_out);
        return job->recipient;
    }
    // The last block read stays the current recipient, even if the filter passed over it.
    return nullptr;
}

int set_recipient_state(job_record* job, int state, const packed_date* next_attempt) {
    if (!usable(job) || state < RCPT_COMPLETE || state > RCPT_TRANSIENT) return 0;
    if (job->state_pos < 0) return 0;
    packed_date now;
    get_packed_date(&now);
    char line[32];
    int n = format_state_line(line, state, &now);
    // The file is written first, so a failure here leaves the record's state and counts unchanged.
    if (!rewrite_control_at(job, job->state_pos, line, n)) return 0;
    job->recipient_state = state;
    job->recipient_date = now;
    if (state == RCPT_COMPLETE) job->completed++;
    if (state == RCPT_FAILED) job->failed++;
    if (state == RCPT_READY || state == RCPT_TRANSIENT) {
        // A date from the caller wins. Otherwise the next attempt is worked out once, and the
        // status bit keeps later recipients from moving it.
        if (next_attempt) {
            job->next_attempt = *next_attempt;
        } else if (!(job->status & JOB_NEXT_ATTEMPT_SET)) {
            set_next_attempt(job);
            job->status |= JOB_NEXT_ATTEMPT_SET;
        }
    }
    return write_status_line(job);
}

int set_recipient_addresses(job_record* job, const char* a1, const char* a2, const char* a3,
                            const char* a4) {
    if (!usable(job) || job->addresses_pos < 0) return 0;
    const char* given[4] = {a1, a2, a3, a4};
    char value[4 * RCPT_ADDRESS_SIZE + 8] = "";
    for (int i = 0; i < 4; ++i) {
        const char* text = given[i] ? given[i] : NO_ADDRESS;
        // A line break would end the RI: line early and shift the block.
        int n = 0;
        while (n < RCPT_ADDRESS_SIZE - 1 && text[n] && text[n] != '\r' && text[n] != '\n') ++n;
        std::memcpy(job->addresses[i], text, n);
        job->addresses[i][n] = '\0';
        if (i) std::strcat(value, " ");
        std::strcat(value, job->addresses[i]);
    }
    char padded[ADDRESSES_WIDTH + 1];
    // Pads with blanks and cuts at 63. Two addresses of 8 characters and two placeholders make
    // 8+1+8+1+15+1+15 = 49, so 14 blanks follow and also wipe out older, longer text.
    std::snprintf(padded, sizeof padded, "%-63.63s", value);
    return rewrite_control_at(job, job->addresses_pos + 4, padded, ADDRESSES_WIDTH);
}

int get_job_info(job_record* job, job_info* info_out) {
    if (!job || !info_out || (job->status & JOB_DELETED)) return 0;
    fill_common_info(job, info_out);
    // These two fields are filled in here only; next_job_recipient leaves them as the caller had
    // them.
    info_out->flags = job->flags;
    info_out->bytes_read = job->bytes_read;
    return 1;
}

int get_job_dates(job_record* job, packed_date* submitted_out, packed_date* next_attempt_out) {
    if (!job) return 0;
    if (submitted_out) *submitted_out = job->submitted;
    if (next_attempt_out) *next_attempt_out = job->next_attempt;
    return 1;
}
