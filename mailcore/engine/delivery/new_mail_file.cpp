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
#include "mailcore/engine/text/case_fold.h"

namespace {

constexpr const char* kNameAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr int kNameAttempts = 30;
std::atomic<unsigned> name_counter{0};

bool write_text(HANDLE file, const std::string& text) {
    DWORD put = 0;
    return WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &put, nullptr) && put == text.size();
}

std::string header_value(const std::string& line) {
    size_t colon = line.find(':');
    size_t start = line.find_first_not_of(" \t", colon + 1);
    return start == std::string::npos ? std::string() : line.substr(start, 64);
}

}  // namespace

std::string make_new_mail_name() {
    std::string name = "Y";
    for (int i = 0; i < 7; i++) name += kNameAlphabet[(static_cast<unsigned>(next_random()) + name_counter++) % 36];
    return name;
}

int write_new_mail_file(job_record* job, const new_mail_request& request, const char* who, char* error_out,
                        new_mail_outcome* outcome) {
    const local_mail_settings& config = local_mail_config();
    char path[MAX_PATH] = "";
    std::string name;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < kNameAttempts && file == INVALID_HANDLE_VALUE; attempt++) {
        name = make_new_mail_name();
        if (!join_path(path, sizeof path, request.directory, name.c_str())) break;
        file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        std::snprintf(error_out, kDeliveryErrorSize, "File creation error delivering to '%.15s'.", who);
        return DELIVERY_DEFERRED;
    }

    char date[64];
    make_received_date(date, sizeof date);
    std::string lines = "Received: from spooler by " + config.myname + " (Tolvane/32 v1.0); " + date + "\r\n";
    if (request.deliver_to) lines += std::string("X-Deliver-to: ") + request.deliver_to + "\r\n";
    if (request.envelope && *request.envelope) lines += std::string("X-Envelope-To: ") + request.envelope + "\r\n";
    bool ok = write_text(file, lines);

    job_flags flags = job->flags;
    int received = 0;
    bool dropping = false;  // inside a dropped field, continuation lines go too
    ok = ok && for_each_message_line(job, [&](const std::string& line, bool in_header) {
        if (in_header && !line.empty()) {
            bool continuation = line[0] == ' ' || line[0] == '\t';
            if (!continuation) {
                const char* text = line.c_str();
                dropping = is_store_only_header(text);
                if (starts_with_nocase(text, "RETURN-RECEIPT-TO:")) {
                    outcome->receipt_asked = true;
                    dropping = true;
                }
                if (starts_with_nocase(text, "RECEIVED:")) received++;
                if (starts_with_nocase(text, "FROM:") && outcome->from.empty()) outcome->from = header_value(line);
                if (starts_with_nocase(text, "SUBJECT:") && outcome->subject.empty())
                    outcome->subject = header_value(line);
                if (starts_with_nocase(text, "PRIORITY:") && starts_with_nocase(header_value(line).c_str(), "URGENT"))
                    outcome->urgent = true;
            }
            if (dropping) return true;
        }
        if (in_header && line.empty() && ((flags & 0x0F) || (flags & 0x200))) {
            char zf[96];
            std::snprintf(zf, sizeof zf, "X-ZFFlags: %ld %d 0 %s\r\n", (flags & 0x200) ? 16L : 0L,
                          static_cast<int>(flags & 0x0F), name.c_str());
            if (!write_text(file, zf)) return false;
        }
        return write_text(file, line + "\r\n");
    });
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
    for (int attempt = 0; attempt < kNameAttempts; attempt++) {
        std::string final_name = (attempt ? make_new_mail_name() : name) + request.extension;
        char final_path[MAX_PATH];
        if (join_path(final_path, sizeof final_path, request.directory, final_name.c_str()) &&
            MoveFileA(path, final_path)) {
            outcome->file_name = final_name;
            return DELIVERED;
        }
    }
    DeleteFileA(path);
    std::snprintf(error_out, kDeliveryErrorSize, "File rename failure for '%.20s'.", who);
    return DELIVERY_DEFERRED;
}
