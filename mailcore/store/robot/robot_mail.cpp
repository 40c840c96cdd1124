/*
 * Builds the robot's outgoing messages as queue jobs and reads lines and envelope fields back from
 * incoming ones. A message takes one of two paths: new_message_job writes the header straight into
 * a job that the caller fills and hands to finish_message_job, while send_file_message lets the
 * message builder make the job from a file. send_text_message and send_file_reply are fronts for
 * that second path, the former going through a temporary file. On the reading side,
 * read_message_envelope is built on read_message_line and leaves the job positioned at the body.
 */
#include "mailcore/store/robot/robot_mail.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/compose/message_builder.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/dates/date_texts.h"
#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "common/text/case_fold.h"
#include "common/text/text_lines.h"
#include "mailcore/store/headers/addresses.h"
#include "mailcore/store/lists/list_mail.h"

namespace {

// Null gives an empty string. Each CR or LF is replaced separately, so "a\r\nb" becomes "a", two
// blanks, "b"; without this, a value could start a header line of its own.
std::string one_line(const char* text) {
    std::string value = text ? text : "";
    for (char& c : value)
        if (c == '\r' || c == '\n') c = ' ';
    return value;
}

bool header_line(job_record* job, const char* name, const char* value) {
    return append_job_data_line(job, (std::string(name) + one_line(value) + "\r\n").c_str()) == 1;
}

// The value of a header line that begins with name (ignoring case), blanks
// skipped, line end removed.
bool header_value(const char* line, const char* name, std::string* out) {
    // The name is passed with its colon. A header with nothing after the colon still returns true
    // with an empty out, so callers count it as found.
    if (!starts_with_nocase(line, name)) return false;
    const char* value = line + std::strlen(name);
    while (*value == ' ' || *value == '\t') ++value;
    *out = value;
    while (!out->empty() && (out->back() == '\r' || out->back() == '\n')) out->pop_back();
    return true;
}

}  // namespace

char* robot_from_text(char* out, int size) {
    const local_mail_settings& mail = local_mail_config();
    const std::string name = mail.robot_name.empty() ? "postmaster" : mail.robot_name;
    std::snprintf(out, static_cast<size_t>(size), "Mail Server <%s@%s>", name.c_str(), mail.myname.c_str());
    return out;
}

job_record* new_message_job(const char* sender, const char* recipient, const char* subject) {
    char own[256];
    // sender may now point into own, which is why own is declared at function level and not inside
    // this test.
    if (!sender || !sender[0]) sender = robot_from_text(own, sizeof own);
    char target[256];
    // The recipient is checked before the job is created, so this early return has no job to clean
    // up.
    if (!recipient || !extract_address(target, recipient, sizeof target) || !target[0]) return nullptr;
    std::string envelope = accepted_list_sender(sender);
    job_record* job = create_job(QUEUE_CORE, envelope.c_str(), nullptr, JF_NOFILTER);
    if (!job) return nullptr;
    char date[96];
    make_date_header(date, sizeof date);
    // The chain stops at the first append that fails. The date text is appended without a name in
    // front, so it has to carry its own field name, unlike the values given to header_line.
    bool ok = add_job_recipient(job, target) && header_line(job, "To: ", recipient) &&
              header_line(job, "From: ", sender) && append_job_data_line(job, (std::string(date) + "\r\n").c_str());
    if (ok && subject) ok = header_line(job, "Subject: ", subject);
    // This empty line ends the header; whatever the caller appends next is body text.
    ok = ok && append_job_data_line(job, "\r\n");
    if (!ok) {
        finish_message_job(job, false);
        return nullptr;
    }
    return job;
}

// Takes over the job on both paths: the caller must not touch the pointer afterwards. A null job
// gives 0, so a failed new_message_job can be passed straight in.
int finish_message_job(job_record* job, bool ok) {
    if (!job) return 0;
    if (!ok) {
        requeue_job(job, 1);  // a job never closed is deleted
        return 0;
    }
    bool queued = close_job(job) == 1;
    // The job is released whether or not closing it worked; only the close decides the result.
    release_job(job);
    return queued ? 1 : 0;
}

int send_file_message(const char* file, const char* recipient, const char* sender, const char* subject,
                      char* error_out, int32_t flags) {
    FILE* body = file ? counted_fopen(file, "rb") : nullptr;
    if (!body) {
        if (error_out) std::snprintf(error_out, 128, "%s", "File not found or locked.");
        return -1;
    }
    // One byte of 128 or more settles the question, so reading stops there. A pure ASCII file is
    // read to its end.
    bool eight_bit = false;
    int c;
    while (!eight_bit && (c = std::fgetc(body)) != EOF) eight_bit = c >= 128;
    counted_fclose(body);
    // Declared out here because recipient points into this string until the message is composed.
    std::string postmaster;
    if (!recipient) {
        postmaster = "Mail System <postmaster@" + local_mail_config().myname + ">";
        recipient = postmaster.c_str();
    }
    char own[256];
    if (!sender || !sender[0]) sender = robot_from_text(own, sizeof own);
    // A sender the core would refuse (the postmaster without POSTMASTER)
    // would have the message dropped after it was reported sent.
    std::string envelope = accepted_list_sender(sender);
    std::string title = one_line(subject);
    // With flags 0, "Help" goes out as "Re: Help"; a null subject goes out as a bare "Re: ".
    if (!(flags & SEND_FILE_SUBJECT_AS_GIVEN)) title = "Re: " + title;
    message_builder* builder = compose_new(COMPOSE_PLAIN, eight_bit ? COMPOSE_8BIT : 0);
    // The builder is given the file's name, not its bytes, so the caller must keep the file in
    // place until this function returns.
    bool ok = builder && compose_set_field(builder, COMPOSE_TO, one_line(recipient).c_str()) &&
              compose_set_field(builder, COMPOSE_FROM, one_line(sender).c_str()) &&
              compose_set_field(builder, COMPOSE_SUBJECT, title.c_str()) &&
              compose_set_field(builder, COMPOSE_BODY_FILE, file) &&
              compose_set_field(builder, COMPOSE_JOB_FLAGS, compose_number(JF_NOFILTER));
    job_record* job = ok ? compose_submit(builder, envelope.c_str()) : nullptr;
    bool queued = false;
    if (job) {
        // Submitting only yields a job; the message counts as sent once close_job reports 1.
        queued = close_job(job) == 1;
        release_job(job);
    }
    if (builder) compose_free(builder);
    if (!queued) {
        if (error_out) std::snprintf(error_out, 128, "%s", "Error creating reply.");
        return -1;
    }
    return 0;
}

int send_text_message(const char* recipient, const char* sender, const char* subject, const std::string& text,
                      char* error_out) {
    char path[MAX_PATH];
    FILE* out = make_temp_file_name(path, sizeof path) ? counted_fopen(path, "wb") : nullptr;
    bool written = out && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // Closing flushes buffered bytes, so a full disk may show up only here. The close stands first
    // in the expression so that it runs even after a short write.
    if (out) written = counted_fclose(out) == 0 && written;
    if (!written) {
        if (out) std::remove(path);
        if (error_out) std::snprintf(error_out, 128, "%s", "Error creating reply.");
        return -1;
    }
    int sent = send_file_message(path, recipient, sender, subject, error_out, SEND_FILE_SUBJECT_AS_GIVEN);
    // The temporary file goes whatever the outcome, which is possible because the send has
    // finished with it by now.
    std::remove(path);
    return sent;
}

// Longer output is cut to 8191 characters without any sign to the caller.
std::string text_printf(const char* format, ...) {
    char text[8192];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

int send_file_reply(const char* file, const char* recipient, const char* sender, const char* subject,
                    char* error_out) {
    return send_file_message(file, recipient, sender, subject, error_out, 0);
}

char* read_message_line(job_record* job, char* buffer, int size) {
    if (!read_job_data_line(job, buffer, size)) return nullptr;
    size_t length = std::strlen(buffer);
    bool whole = length && buffer[length - 1] == '\n';
    // No line feed means the line did not fit, or the text ends without one. In the first case the
    // rest is read in pieces and dropped, so the next call starts on a fresh line; in the second
    // the loop finds nothing and ends at once.
    if (!whole) {
        char rest[512];
        while (read_job_data_line(job, rest, sizeof rest)) {
            size_t n = std::strlen(rest);
            if (n && rest[n - 1] == '\n') break;
        }
    }
    strip_line_end(buffer);
    return buffer;
}

void read_message_envelope(job_record* job, char* from_out, int from_size, char* to_out, int to_size,
                           char* subject_out, int subject_size) {
    from_out[0] = to_out[0] = subject_out[0] = '\0';
    rewind_job(job, 2);
    bool have_from = false, have_to = false, have_subject = false;
    char line[1024];
    std::string value;
    // The loop also consumes the empty line that ends the header, so the next read returns the
    // first body line.
    while (read_message_line(job, line, sizeof line) && line[0]) {
        // The flag is set even when no address can be extracted, so a later From: line never
        // replaces the first.
        if (!have_from && header_value(line, "FROM:", &value)) {
            have_from = true;
            extract_address(from_out, value.c_str(), from_size);
        } else if (!have_to && header_value(line, "TO:", &value)) {
            have_to = true;
            extract_address(to_out, value.c_str(), to_size);
        } else if (!have_subject && header_value(line, "SUBJECT:", &value)) {
            have_subject = true;
            std::snprintf(subject_out, static_cast<size_t>(subject_size), "%s", value.c_str());
        }
    }
}
