// Which messages get an automatic reply, and the record of the senders
// already answered in the current period.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "mailcore/engine/autoreply/autoreply.h"
#include "mailcore/engine/delivery/message_header.h"
#include "mailcore/engine/addresses/notifiable_address.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/store/headers/reply_address.h"

namespace {

// An appended entry is at most 126 characters and a line break, so it fits this buffer with room
// to spare.
constexpr int kListLineSize = 180;
constexpr const char* kPeriodMark = "#PERIOD ";

// Job workers deliver to one mailbox at the same time: the look-up and the
// append of an answered sender must be one step.
std::mutex answered_lock;

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Works on any one header line. Without a colon the result is empty; otherwise it is a view into
// the caller's text, with leading blanks removed and trailing ones kept.
std::string_view value_of(std::string_view line) {
    size_t colon = line.find(':');
    std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    return value;
}

// A header line that marks a message never to be answered: robots, lists,
// bulk mail, other automatic replies and content control's verdict.
bool marks_no_reply(std::string_view line) {
    static const char* const kListFields[] = {"List-Id", "List-Post", "List-Owner", "List-Help", "List-Subscribe",
                                              "List-Unsubscribe", "X-Autoreply-From"};
    // For these fields presence alone decides, so they are tested before a value is taken.
    // X-Autoreply-From is the line send_autoreply puts into its own replies, so two mailboxes
    // running this code do not answer each other.
    for (const char* name : kListFields)
        if (header_field_is(line, name)) return true;
    std::string value = upper(value_of(line));
    if (header_field_is(line, "X-UC-Weight")) return value.find('#') != std::string::npos;
    if (header_field_is(line, "Subject")) return value.find("OUT-OF-OFFICE") != std::string::npos;
    // Only the start of the value counts, so a parameter or comment after the word does not hide
    // it.
    if (header_field_is(line, "Precedence"))
        return value.rfind("BULK", 0) == 0 || value.rfind("LIST", 0) == 0 || value.rfind("JUNK", 0) == 0;
    // Only the word "no" lets the message through. "no" and "no; x" pass, while "none" is refused
    // because its third character is alphanumeric; "auto-replied" and an empty value are refused
    // because they do not begin with NO.
    if (header_field_is(line, "Auto-Submitted"))
        return value.rfind("NO", 0) != 0 || (value.size() > 2 && std::isalnum(static_cast<unsigned char>(value[2])));
    return false;
}

// Walks the message piece by piece and judges the header lines only. The callback's result says
// whether to go on: false at the first body piece or at the first match.
bool header_refuses_reply(job_record* job) {
    bool refused = false;
    for_each_message_piece(job, [&](const message_piece& piece) {
        if (!piece.header) return false;
        // Continuation lines and later pieces of a long line carry no field name, so they are
        // passed over without ending the walk.
        if (!piece.starts || piece.text.empty() || piece.text[0] == ' ' || piece.text[0] == '\t') return true;
        // This is assigned anew for each field line, so the walk must end on a match or a later
        // harmless line would clear it.
        refused = marks_no_reply(piece.text);
        return !refused;
    });
    return refused;
}

bool same_address(const char* line, const char* address) {
    return _stricmp(line, address) == 0;
}

// The start of the period the file records; -1 when it records none.
int64_t period_start(const char* path) {
    FILE* in = std::fopen(path, "rt");
    if (!in) return -1;
    char line[kListLineSize];
    int64_t start = -1;
    // Only the first line is looked at. A mark with no number after it gives 0, which
    // should_autoreply_at then treats as a period long over.
    if (std::fgets(line, sizeof line, in) && std::strncmp(line, kPeriodMark, std::strlen(kPeriodMark)) == 0)
        start = std::strtoll(line + std::strlen(kPeriodMark), nullptr, 10);
    std::fclose(in);
    return start;
}

// A file written before the period was kept inside it: its creation time.
int64_t creation_seconds(const char* path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return -1;
    ULARGE_INTEGER t;
    t.LowPart = data.ftCreationTime.dwLowDateTime;
    t.HighPart = data.ftCreationTime.dwHighDateTime;
    // File times count 100-nanosecond units from 1601. Dividing by 10,000,000 gives seconds, and
    // 11644473600 is the number of seconds from 1601 to 1970, so a count of 116444736000000000
    // becomes 0, the time() epoch.
    return static_cast<int64_t>(t.QuadPart / 10000000ULL) - 11644473600LL;
}

}  // namespace

// Serves both lists: AREPLY.KFS is only searched, AREPLY.KFL is searched and extended. A file that
// cannot be opened counts as holding nothing, and a failed append still returns 0. Callers that
// add must hold answered_lock.
int address_in_list_file(const char* address, const char* path, int add) {
    if (!address || !path) return 0;
    if (FILE* in = std::fopen(path, "rt")) {
        char line[kListLineSize];
        bool found = false;
        while (!found && std::fgets(line, sizeof line, in)) {
            size_t length = std::strcspn(line, "\r\n");
            // A buffer without a line break is still a complete line when the file ended there, so
            // a last entry lacking its newline is matched too.
            bool whole = line[length] != '\0' || std::feof(in);
            line[length] = '\0';
            if (!whole) {  // a longer line is no address of ours
                int c;
                // Reads away the rest, or its tail would come back from the next fgets as a line
                // of its own and might equal an address.
                while ((c = std::fgetc(in)) != EOF && c != '\n') {
                }
                continue;
            }
            found = same_address(line, address);
        }
        std::fclose(in);
        if (found) return 1;
    }
    if (add) {
        if (FILE* out = std::fopen(path, "at")) {
            std::fprintf(out, "%.126s\n", address);
            std::fclose(out);
        }
    }
    return 0;
}

int may_answer_automatically(job_record* job, char* reply_to_out) {
    reply_to_out[0] = '\0';
    // Replies from send_autoreply are submitted with this flag, which stops them from being
    // answered in turn.
    if (get_job_flags(job) & JF_NOFILTER) return 0;
    job_info info{};
    get_job_info(job, &info);
    if (!info.sender || !is_notifiable_address(info.sender)) return 0;  // no reply to an empty sender
    if (header_refuses_reply(job)) return 0;

    char address[kReplyAddressSize];
    if (!get_reply_address(job, address, sizeof address) || !address[0]) return 0;
    std::string bare = address;
    // Brackets go so that list entries compare with the bare form: "<a@b>" becomes "a@b".
    bare.erase(std::remove_if(bare.begin(), bare.end(), [](char c) { return c == '<' || c == '>'; }), bare.end());
    // The envelope sender passed the same test above, but the header may name a different address,
    // and that one gets the reply.
    if (bare.empty() || !is_notifiable_address(bare.c_str())) return 0;
    std::snprintf(reply_to_out, kReplyAddressSize, "%s", bare.c_str());
    return 1;
}

int should_autoreply_at(job_record* job, const char* directory, char* reply_to_out, int64_t now) {
    if (!job || !directory || !reply_to_out) return 0;
    char answer[kReplyAddressSize];
    if (!may_answer_automatically(job, answer)) return 0;
    std::string bare = answer;
    reply_to_out[0] = '\0';

    char path[MAX_PATH];
    std::snprintf(path, sizeof path, "%s\\AREPLY.KFS", directory);
    if (address_in_list_file(bare.c_str(), path, 0)) return 0;

    // Held to the end of the function: expiring the file, starting a new one and adding the sender
    // must not interleave between workers. The AREPLY.KFS look-up above only reads and needs no
    // lock.
    std::lock_guard<std::mutex> hold(answered_lock);
    std::snprintf(path, sizeof path, "%s\\AREPLY.KFL", directory);
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) {
        int64_t start = period_start(path);
        if (start < 0) start = creation_seconds(path);
        // An age of exactly 172800 seconds still belongs to the period; 172801 ends it. A start
        // more than one period ahead, as after the clock was set back, also discards the file,
        // which would otherwise block replies for too long.
        if (start < 0 || now - start > kAutoreplyPeriodSeconds || start > now + kAutoreplyPeriodSeconds)
            DeleteFileA(path);
    }
    // Asked again because the file may have been deleted just above; a missing and an expired
    // record are both restarted here.
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
        FILE* out = std::fopen(path, "wt");
        if (!out) return 0;  // without the record, every message would be answered
        std::fprintf(out, "%s%lld\n", kPeriodMark, static_cast<long long>(now));
        if (std::fclose(out) != 0) return 0;
    }
    // Looks up and records in one call. The sender counts as answered from here on, even if
    // composing the reply fails later.
    if (address_in_list_file(bare.c_str(), path, 1)) return 0;
    std::snprintf(reply_to_out, kReplyAddressSize, "%s", bare.c_str());
    return 1;
}

int should_autoreply(job_record* job, const char* directory, char* reply_to_out) {
    return should_autoreply_at(job, directory, reply_to_out, static_cast<int64_t>(std::time(nullptr)));
}
