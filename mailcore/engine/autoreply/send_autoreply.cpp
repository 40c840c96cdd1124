// The automatic reply itself: a plain text file, or a template whose own
// header lines (but From, To and Date) go into the reply.
#include <cstring>
#include <string>
#include <vector>

#include "mailcore/engine/autoreply/autoreply.h"
#include "mailcore/engine/compose/message_builder.h"
#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/core/core_settings.h"
#include "mailcore/engine/delivery/message_header.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/store/templates/notification_template.h"

namespace {

constexpr int kLineSize = 8192;

// Decides whether the reply is composed with COMPOSE_8BIT. Binary mode makes every byte count, and
// the scan stops at the first one of 128 or more. A file that cannot be opened gives false.
bool has_eight_bit(const char* path, long from) {
    FILE* in = std::fopen(path, "rb");
    if (!in) return false;
    std::fseek(in, from, SEEK_SET);
    int c;
    bool found = false;
    while (!found && (c = std::fgetc(in)) != EOF) found = c >= 128;
    std::fclose(in);
    return found;
}

// The colon must follow the name directly, so "To" does not match "Topic: x". The size test comes
// first so that line[length] is a character of the line.
bool field_is(const std::string& line, const char* name) {
    size_t length = std::strlen(name);
    return line.size() > length && _strnicmp(line.c_str(), name, length) == 0 && line[length] == ':';
}

// Splits an expanded template into its header lines (continuations joined)
// and the body, written to body_path. false when it cannot be read or written.
bool split_template(const char* path, const char* body_path, std::vector<std::string>* header) {
    FILE* in = std::fopen(path, "rb");
    if (!in) return false;
    FILE* body = std::fopen(body_path, "wb");
    if (!body) {
        std::fclose(in);
        return false;
    }
    char line[kLineSize];
    bool in_header = true;
    while (std::fgets(line, sizeof line, in)) {
        if (!in_header) {
            std::fputs(line, body);
            continue;
        }
        // The line break is cut off, so the blank line that ends the header becomes an empty
        // string, whether it ended in CR LF or LF.
        std::string text(line, std::strcspn(line, "\r\n"));
        if (text.empty()) {
            in_header = false;
        } else if ((text[0] == ' ' || text[0] == '\t') && !header->empty()) {
            // The leading blank is kept as the separator: "Subject: a" followed by " b" becomes
            // "Subject: a b".
            header->back() += text;
        } else {
            header->push_back(text);
        }
    }
    std::fclose(in);
    // Must be asked before fclose, after which the stream is gone. The close is checked too,
    // because buffered output may fail only then.
    bool ok = !std::ferror(body);
    return std::fclose(body) == 0 && ok;
}

}  // namespace

int send_autoreply(job_record* job, const char* directory, const char* user, const char* job_address) {
    if (!job || !directory || current_core_config().no_areply) return 0;
    char text_path[MAX_PATH];
    // Chosen before should_autoreply, which records the sender as answered: with no text in force
    // now, the sender must stay unrecorded.
    int kind = find_autoreply_text(directory, text_path, sizeof text_path);
    if (!kind) return 0;
    char reply_to[kReplyAddressSize];
    if (!should_autoreply(job, directory, reply_to)) return 0;

    const char* host = current_core_run_settings().myname;
    std::string own = job_address && *job_address ? job_address : std::string(user ? user : "") + "@" + host;
    // Both names start empty, so each clean-up below deletes only files whose names were really
    // made.
    char expanded[MAX_PATH] = "", body[MAX_PATH] = "";
    std::vector<std::string> header;
    const char* body_path = text_path;
    bool eight_bit;
    if (kind == 2) {
        std::string date = find_job_header(job, "Date");
        // The array is sized by the template code; entries not listed here are null. The strings
        // belong to own and date, which must outlive the expansion.
        const char* parameters[kTemplateParameterCount] = {nullptr, own.c_str(), date.c_str()};
        // The steps run in this order and stop at the first failure: name the expanded file,
        // expand into it, name the body file, split.
        if (!make_temp_file_name(expanded, sizeof expanded) ||
            expand_notification_template(text_path, expanded, nullptr, job, parameters) == TEMPLATE_NOT_OPENED ||
            !make_temp_file_name(body, sizeof body) || !split_template(expanded, body, &header)) {
            if (expanded[0]) DeleteFileA(expanded);
            if (body[0]) DeleteFileA(body);
            return 0;
        }
        body_path = body;
        eight_bit = has_eight_bit(body, 0);
    } else {
        // A rule may name a file that does not exist, which find_autoreply_text does not notice.
        if (GetFileAttributesA(text_path) == INVALID_FILE_ATTRIBUTES) return 0;
        eight_bit = has_eight_bit(text_path, 0);
    }

    int sent = 0;
    if (message_builder* b = compose_new(COMPOSE_PLAIN, eight_bit ? COMPOSE_8BIT : 0)) {
        // This line and the Precedence line below are among those marks_no_reply refuses, so a
        // receiver running the same check will not answer the reply.
        std::string marker = "X-Autoreply-From: " + own;
        compose_set_field(b, COMPOSE_HEADER_LINE, marker.c_str());
        compose_set_field(b, COMPOSE_HEADER_LINE, "Precedence: Bulk");
        compose_set_field(b, COMPOSE_TO, reply_to);
        compose_set_field(b, COMPOSE_FROM, own.c_str());
        if (kind == 2) {
            for (const std::string& line : header) {
                // The reply's own addressing and MIME lines are the builder's.
                if (field_is(line, "From") || field_is(line, "To") || field_is(line, "Date") ||
                    field_is(line, "MIME-Version") || field_is(line, "Content-Type") ||
                    field_is(line, "Content-Transfer-Encoding"))
                    continue;
                if (field_is(line, "Subject")) {
                    // 8 is the length of "Subject:", so the search begins right after the colon. A
                    // subject of blanks only becomes empty.
                    size_t start = line.find_first_not_of(" \t", 8);
                    compose_set_field(b, COMPOSE_SUBJECT, start == std::string::npos ? "" : line.c_str() + start);
                } else {
                    compose_set_field(b, COMPOSE_HEADER_LINE, line.c_str());
                }
            }
        } else {
            // The prefix takes 16 characters and the original subject at most 75, 91 in all, which
            // fits the 120-byte buffer.
            std::string subject = find_job_header(job, "Subject");
            char text[120];
            if (subject.empty())
                std::snprintf(text, sizeof text, "Automatic reply");
            else
                std::snprintf(text, sizeof text, "[Autoreply] Re: %.75s", subject.c_str());
            compose_set_field(b, COMPOSE_SUBJECT, text);
        }
        // Only the path is handed over here, so the temporary body is kept until the builder has
        // been submitted and freed.
        compose_set_field(b, COMPOSE_BODY_FILE, body_path);
        compose_set_field(b, COMPOSE_JOB_FLAGS, compose_number(JF_NOFILTER));
        // An explicit "<>" gives the reply an empty envelope sender. A null or empty string would
        // make compose_submit fall back to the From address, and failure notices could then come
        // back to the mailbox.
        if (job_record* reply = compose_submit(b, "<>")) {
            // The submitted job is still held here: it is closed first, then the handle is
            // released.
            close_job(reply);
            release_job(reply);
            sent = 1;
        }
        // Submitting does not free the builder, so this runs whether or not a job was made.
        compose_free(b);
    }
    if (expanded[0]) DeleteFileA(expanded);
    if (body[0]) DeleteFileA(body);
    return sent;
}
