#include "mailcore/engine/delivery/message_header.h"

#include <cstring>

#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/text/case_fold.h"

namespace {
constexpr const char* kStoreOnlyHeaders[] = {"X-ZFFLAGS:", "X-ZFDFROM:", "X-ZFDSUBJECT:", "X-FILE:"};

bool field_named(const std::string& line, const char* name) {
    size_t length = std::strlen(name);
    return line.size() > length && line[length] == ':' && compare_text_nocase_n(line.c_str(), name, static_cast<int>(length)) == 0;
}
}  // namespace

void rewind_message(job_record* job) {
    rewind_job(job, 2);
    seek_job_file(job, 0, 2);
}

bool read_message_line(job_record* job, std::string* out) {
    out->clear();
    char chunk[8192];
    bool any = false;
    while (read_job_data_line(job, chunk, sizeof chunk)) {
        any = true;
        size_t length = std::strlen(chunk);
        bool ended = length && chunk[length - 1] == '\n';
        out->append(chunk, length);
        if (ended) break;
    }
    while (!out->empty() && (out->back() == '\n' || out->back() == '\r')) out->pop_back();
    return any;
}

bool is_store_only_header(const char* line) {
    for (const char* name : kStoreOnlyHeaders)
        if (starts_with_nocase(line, name)) return true;
    return false;
}

std::string find_job_header(job_record* job, const char* name) {
    std::string value;
    bool collecting = false, done = false;
    for_each_message_line(job, [&](const std::string& line, bool header) {
        if (!header || line.empty()) return false;
        bool continuation = line[0] == ' ' || line[0] == '\t';
        if (collecting && continuation) {
            value += " " + line.substr(line.find_first_not_of(" \t"));
            return true;
        }
        if (collecting) {
            done = true;
            return false;
        }
        if (field_named(line, name)) {
            collecting = true;
            size_t start = line.find_first_not_of(" \t", std::strlen(name) + 1);
            value = start == std::string::npos ? std::string() : line.substr(start);
        }
        return true;
    });
    (void)done;
    return value;
}
