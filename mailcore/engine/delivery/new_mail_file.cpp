#include "mailcore/engine/delivery/new_mail_file.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/dates/date_texts.h"
#include "mailcore/engine/delivery/local_delivery.h"
#include "mailcore/engine/delivery/message_header.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/random/core_random.h"
#include "common/text/case_fold.h"

namespace {

constexpr const char* kNameAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr int kNameAttempts = 30;
std::atomic<unsigned> name_counter{0};

bool write_bytes(HANDLE file, std::string_view text) {
    DWORD put = 0;
    return text.empty() ||
           (WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &put, nullptr) && put == text.size());
}


// Collects the copy and writes it in large blocks: one write per line
// costs a system call per line.
class block_writer {
public:
    explicit block_writer(HANDLE file) : file_(file) { buffer_.reserve(kBlock + kMessagePieceSize + 64); }
    bool put(std::string_view text) {
        buffer_.append(text);
        return buffer_.size() < kBlock || flush();
    }
    bool flush() {
        bool ok = write_bytes(file_, buffer_);
        buffer_.clear();
        return ok;
    }

private:
    static constexpr size_t kBlock = 65536;
    HANDLE file_;
    std::string buffer_;
};

// The first 64 characters of the value, up to a NUL byte.
std::string header_value(std::string_view line) {
    size_t colon = line.find(':');
    size_t start = line.find_first_not_of(" \t", colon + 1);
    if (start == std::string_view::npos) return std::string();
    std::string_view value = line.substr(start, 64);
    return std::string(value.substr(0, value.find('\0')));
}

}  // namespace

std::string make_new_mail_name() {
    std::string name = "Y";
    for (int i = 0; i < 7; i++) name += kNameAlphabet[(static_cast<unsigned>(next_random()) + name_counter++) % 36];
    return name;
}

std::string delivery_file_name(const job_record* job, const char* directory) {
    // FNV-1a over what tells this delivery apart from every other: a job
    // name is reused only after its job is gone, never within the same
    // second of submission.
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](const void* data, size_t length) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < length; i++) hash = (hash ^ bytes[i]) * 1099511628211ull;
    };
    const packed_date& d = job->submitted;
    const unsigned char when[6] = {d.year, d.month, d.day, d.hour, d.minute, d.second};
    mix(job->control_name, std::strlen(job->control_name));
    mix(when, sizeof when);
    mix(&job->block_pos, sizeof job->block_pos);
    for (const char* p = directory; *p; ++p) {
        char c = static_cast<char>(upcase_char_ext(static_cast<unsigned char>(*p)));
        mix(&c, 1);
    }
    std::string name = "Y";
    for (int i = 0; i < 7; i++) {
        name += kNameAlphabet[hash % 36];
        hash /= 36;
    }
    return name;
}

namespace {

// Creates the file under the delivery's own name (a left-over half file of a
// killed run is overwritten), else under free random names.
HANDLE create_message_file(const job_record* job, const new_mail_request& request, std::string* name, char* path) {
    *name = delivery_file_name(job, request.directory);
    if (!join_path(path, MAX_PATH, request.directory, name->c_str())) return INVALID_HANDLE_VALUE;
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    for (int attempt = 0; attempt < kNameAttempts && file == INVALID_HANDLE_VALUE; attempt++) {
        *name = make_new_mail_name();
        if (!join_path(path, MAX_PATH, request.directory, name->c_str())) break;
        file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    return file;
}

}  // namespace

namespace {

// Copies the message as the store gets it: every line ending in CR LF, the
// header without the fields only the store may write (and without
// Return-Receipt-To:, which the outcome remembers), an X-ZFFlags: line for
// the job's flags before the header's empty line. False when a write fails.
bool copy_for_store(message_reader& reader, block_writer& out, job_flags flags, const std::string& name,
                    new_mail_outcome* outcome, int* received) {
    bool dropping = false;  // inside a dropped field, continuation lines go too
    message_piece piece;
    while (reader.next(&piece)) {
        std::string_view text = piece.text;
        bool blank = piece.starts && piece.ends && text.empty();
        if (piece.header && !blank) {
            bool continuation = !piece.starts || text[0] == ' ' || text[0] == '\t';
            if (!continuation) {
                dropping = is_store_only_header(text);
                if (header_field_is(text, "RETURN-RECEIPT-TO")) {
                    outcome->receipt_asked = true;
                    dropping = true;
                }
                if (header_field_is(text, "RECEIVED")) ++*received;
                if (header_field_is(text, "FROM") && outcome->from.empty()) outcome->from = header_value(text);
                if (header_field_is(text, "SUBJECT") && outcome->subject.empty())
                    outcome->subject = header_value(text);
                if (header_field_is(text, "PRIORITY") && starts_with_nocase(header_value(text).c_str(), "URGENT"))
                    outcome->urgent = true;
            }
            if (dropping) continue;
        }
        if (piece.header && blank && ((flags & 0x0F) || (flags & 0x200))) {
            char zf[96];
            std::snprintf(zf, sizeof zf, "X-ZFFlags: %ld %d 0 %s\r\n", (flags & 0x200) ? 16L : 0L,
                          static_cast<int>(flags & 0x0F), name.c_str());
            if (!out.put(zf)) return false;
        }
        if (!out.put(text) || (piece.ends && !out.put("\r\n"))) return false;
    }
    return out.flush();
}

// Gives the complete file its final name (the extension added), trying new
// names while one is taken. With own_name, the first name taken means the
// message is there already: false with *taken_out set.
bool rename_into_place(const char* path, const std::string& name, const char* directory, const char* extension,
                       bool own_name, std::string* final_out, std::string* taken_out) {
    for (int attempt = 0; attempt < kNameAttempts; attempt++) {
        std::string final_name = (attempt ? make_new_mail_name() : name) + extension;
        char final_path[MAX_PATH];
        if (join_path(final_path, sizeof final_path, directory, final_name.c_str()) &&
            MoveFileExA(path, final_path, MOVEFILE_WRITE_THROUGH)) {
            *final_out = final_name;
            return true;
        }
        DWORD error = GetLastError();
        if (attempt == 0 && own_name && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) {
            *taken_out = final_name;
            return false;
        }
    }
    return false;
}

}  // namespace

int write_new_mail_file(job_record* job, const new_mail_request& request, const char* who, char* error_out,
                        new_mail_outcome* outcome) {
    const local_mail_settings& config = local_mail_config();
    char path[MAX_PATH] = "";
    std::string name;
    HANDLE file = create_message_file(job, request, &name, path);
    const bool own_name = name == delivery_file_name(job, request.directory);
    if (file == INVALID_HANDLE_VALUE) {
        std::snprintf(error_out, kDeliveryErrorSize, "File creation error delivering to '%.15s'.", who);
        return DELIVERY_DEFERRED;
    }

    char date[64];
    make_received_date(date, sizeof date);
    std::string lines = "Received: from spooler by " + config.myname + " (Tolvane/32 v1.0); " + date + "\r\n";
    if (request.deliver_to) lines += std::string("X-Deliver-to: ") + request.deliver_to + "\r\n";
    if (request.envelope && *request.envelope) lines += std::string("X-Envelope-To: ") + request.envelope + "\r\n";
    block_writer out(file);
    int received = 0;
    bool ok = out.put(lines);
    if (ok) {
        rewind_message(job);
        message_reader reader(job);
        ok = copy_for_store(reader, out, job->flags, name, outcome, &received);
    }
    // Delivered means on the disk: the file's bytes before its name.
    ok = ok && FlushFileBuffers(file);
    CloseHandle(file);
    if (!ok) {
        DeleteFileA(path);
        std::snprintf(error_out, kDeliveryErrorSize, "%.15s - mailbox error (mailbox full)", who);
        return DELIVERY_DEFERRED;
    }
    if (received > config.maxhops) {
        DeleteFileA(path);
        outcome->loop = true;
        return DELIVERED;
    }
    std::string final_name, taken;
    if (rename_into_place(path, name, request.directory, request.extension, own_name, &final_name, &taken)) {
        outcome->file_name = final_name;
        return DELIVERED;
    }
    DeleteFileA(path);
    if (!taken.empty()) {
        // This delivery's own file is there: an earlier run stored the
        // message and stopped before the recipient was marked.
        outcome->earlier = true;
        outcome->file_name = taken;
        return DELIVERED;
    }
    std::snprintf(error_out, kDeliveryErrorSize, "File rename failure for '%.20s'.", who);
    return DELIVERY_DEFERRED;
}

int store_new_mail_text(message_reader& reader, const char* directory, std::string* name_out) {
    char path[MAX_PATH] = "";
    std::string name;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < kNameAttempts && file == INVALID_HANDLE_VALUE; attempt++) {
        name = make_new_mail_name();
        if (!join_path(path, sizeof path, directory, name.c_str())) return 0;
        file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return 0;
    }
    if (file == INVALID_HANDLE_VALUE) return 0;
    block_writer out(file);
    new_mail_outcome outcome;
    int received = 0;
    bool ok = copy_for_store(reader, out, 0, name, &outcome, &received) && FlushFileBuffers(file);
    CloseHandle(file);
    std::string final_name, taken;
    if (!ok || !rename_into_place(path, name, directory, ".CNM", false, &final_name, &taken)) {
        DeleteFileA(path);
        return 0;
    }
    if (name_out) *name_out = final_name;
    return 1;
}
