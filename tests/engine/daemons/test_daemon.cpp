// A daemon for the tests, built against the loaded-code header only. It
// writes one line per call into DAEMONS.LOG in the base directory it reads
// from its services table, and takes its behaviour from its parameter:
//   result=N        DAEMON answers N
//   refuse          STARTUP answers 0
//   crash-startup   STARTUP faults
//   crash / throw   DAEMON faults / throws a C++ exception
//   exercise        DAEMON calls services of every unit through the table
//                   and writes what they answered into EXERCISE.TXT
//   subject         DAEMON answers N for a message whose subject is
//                   "verdict N", read through the table, and faults for
//                   "verdict crash"
//   report          CLOSEDOWN writes the core's statistical report of all
//                   sections into STATS.TXT through the table
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "sdk/tolvane_module.h"

namespace {

// Filled by STARTUP, because DAEMON is not given the record. In a copy loaded for a single call no
// STARTUP runs and the question mark is what gets logged.
char daemon_name[80] = "?";

// Opens, appends and closes for each line, so that the several loaded copies can write to one log
// and the line survives a fault that follows. Without a base directory nothing is written.
void log_line(const services_table* table, const std::string& line) {
    const char* base = table->get_core_variable(CORE_VAR_BASE_DIRECTORY);
    if (!base) return;
    std::string path = std::string(base) + "\\DAEMONS.LOG";
    if (FILE* f = std::fopen(path.c_str(), "ab")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

// A null parameter contains no word. The match is by substring, so "crash" is also found in
// "crash-startup" and callers must tell the two apart.
bool has(const char* parameter, const char* word) { return parameter && std::strstr(parameter, word); }

void fault() {
    // The volatile qualifier keeps the compiler from removing the write to address 0, which raises
    // the access violation the core has to catch.
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

int events_seen = 0;
// Adds both the registered user value and the broadcast data, so the total shows that each was
// passed on and how often the handler ran.
int SERVICE_CALL on_event(uint32_t, uint32_t, void* data, uintptr_t user_data) {
    events_seen += static_cast<int>(user_data) + *static_cast<int*>(data);
    return 0;
}

// Services of every unit built so far, called through the table only.
void exercise(const services_table* t, job_record* job) {
    // Results gather in memory and are written in one go at the end, so a fault on the way leaves
    // no half-written EXERCISE.TXT.
    std::string report;
    auto put = [&](const char* key, const std::string& value) { report += std::string(key) + "=" + value + "\n"; };
    // Shared by many of the calls below, so each answer must be put into the report before the
    // next call overwrites it.
    char buffer[1024];

    // The table itself and the core's variables and commands.
    put("size", std::to_string(t->size));
    put("version", std::to_string(t->major_version) + "." + std::to_string(t->minor_version));
    put("base", t->get_core_variable(CORE_VAR_BASE_DIRECTORY));
    put("variable1", t->get_core_variable(1) ? "set" : "null");
    put("unknown_command", std::to_string(static_cast<long long>(t->core_command(1000, 0, 0))));
    // The buffer's address travels as an integer argument, and its content is used just when the
    // command answers 1.
    put("temp_name", t->core_command(7, reinterpret_cast<intptr_t>(buffer), 0) == 1 ? buffer : "none");
    t->no_operation_131();

    // Dates.
    packed_date date{};
    put("get_packed_date", std::to_string(t->get_packed_date(&date)));
    // The weekday is left at 0; formatting the date fills it in, which is why it is reported after
    // format_packed_date and not before.
    packed_date fixed{79, 6, 15, 8, 30, 0, 0};
    t->format_packed_date(1, buffer, &fixed);
    put("format_packed_date", buffer);
    put("weekday_filled", std::to_string(fixed.weekday));
    t->add_seconds_to_packed_date(&fixed, 3600);
    put("plus_hour", std::to_string(fixed.hour));
    // Year byte 90 means 1990. The null second date stands for the present moment, so the
    // comparison is negative.
    packed_date old{90, 1, 1, 0, 0, 0, 1};
    put("older_than_now", t->compare_packed_dates(&old, nullptr) < 0 ? "yes" : "no");
    put("date_header", t->make_date_header(buffer));
    put("zone", t->get_timezone_offset(buffer));

    // The queue: the job this call is about.
    job_info info{};
    put("get_job_info", std::to_string(t->get_job_info(job, &info)));
    put("sender", info.sender ? info.sender : "");
    put("job_id", info.job_id);
    job_info rcpt{};
    const char* first = t->next_job_recipient(job, 0, &rcpt);
    put("first_recipient", first ? first : "");
    // The read position may be anywhere when the daemon is called, so the data is rewound before
    // its first line is read.
    t->rewind_job(job, 2);
    put("first_line", t->read_job_data_line(job, buffer, sizeof buffer) ? buffer : "");
    char data_path[MAX_PATH] = "";
    put("data_path", t->get_job_data_file_path(job, data_path, sizeof data_path) == 1 ? "ok" : "none");
    // The path text stays in data_path after the release; opening the message file and copying it
    // further down depend on it.
    t->release_job_data_file(job);
    put("diagnostic", std::to_string(t->append_job_diagnostic(job, 2, "Noted by the test daemon.")));

    // Addresses and users.
    char user[1024] = "", host[128] = "";
    put("classify_far", std::to_string(t->classify_address("someone@far.example", user, host)));
    put("mailbox_of_nobody", std::to_string(t->get_mailbox_path(buffer, "nobody-here", "")));
    put("network_available", std::to_string(t->network_available(0)));

    // System messages, events and the object interface.
    t->write_system_message(0, 5, "Test daemon: exercised.");
    int one = 1;
    // The handler is registered with user value 10, receives one broadcast and is removed before
    // the second, which must leave the counter at 11.
    put("register", std::to_string(t->register_event_handler(77, 1, on_event, 10)));
    t->broadcast_event(77, 1, &one, 0);
    t->unregister_event_handler(77, 1, on_event);
    t->broadcast_event(77, 1, &one, 0);
    put("events_seen", std::to_string(events_seen));
    put("hub", t->hub ? "set" : "null");
    put("oif_bad_handle", std::to_string(t->oif_use_handle(0x12345)));

    // The mail store: addresses, MIME and message files.
    t->extract_address(buffer, "Ann Example <ann@far.example>", sizeof buffer);
    put("extract_address", buffer);
    put("base64_length", std::to_string(t->encode_base64(buffer, "hello", 5)));
    // Ends the text at the encoded length of "hello", 8 characters, so that old buffer content
    // cannot follow it into the report.
    buffer[8] = '\0';
    put("base64", buffer);
    t->decode_header_text(buffer, "=?ISO-8859-1?Q?Caf=E9_au_lait?=");
    put("decoded_header", buffer);
    // An empty path gives handle 0, and a handle that is not positive is neither read nor closed.
    msgfile_handle handle = data_path[0] ? t->msgfile_open(data_path, 0) : 0;
    put("msgfile_first_line", handle > 0 && t->msgfile_read_line(buffer, sizeof buffer, handle) ? buffer : "");
    if (handle > 0) t->msgfile_close(handle);

    // Notification templates, file-name dates and text insertion.
    std::string base = t->get_core_variable(CORE_VAR_BASE_DIRECTORY);
    // Binary mode keeps the line feeds as they are, so the services are given files with bare \n
    // endings.
    auto write = [](const std::string& file, const char* text) {
        if (FILE* f = std::fopen(file.c_str(), "wb")) {
            std::fputs(text, f);
            std::fclose(f);
        }
    };
    // Returns the first line or the last, without its ending. A missing file gives an empty
    // string, and a line longer than 255 characters is read in pieces, of which the last counts.
    auto last_line = [](const std::string& file, bool first) {
        std::string found;
        char line[256];
        if (FILE* f = std::fopen(file.c_str(), "rb")) {
            while (std::fgets(line, sizeof line, f)) {
                found = line;
                if (first) break;
            }
            std::fclose(f);
        }
        while (!found.empty() && (found.back() == '\n' || found.back() == '\r')) found.pop_back();
        return found;
    };
    write(base + "\\NOTICE.TPL", "; comment\nRe: ~S for ~P1\n~M\n");
    // The index follows the number in the template, so ~P1 takes element 1; the rest of the array
    // is null.
    const char* parameters[10] = {nullptr, "you"};
    put("template", std::to_string(t->expand_notification_template((base + "\\NOTICE.TPL").c_str(),
                                                                   (base + "\\NOTICE.OUT").c_str(), nullptr, job,
                                                                   parameters)));
    put("notice_first_line", last_line(base + "\\NOTICE.OUT", true));
    put("notice_last_line", last_line(base + "\\NOTICE.OUT", false));
    t->expand_date_template(buffer, "LOG~Y.TXT");
    put("date_template", buffer);
    write(base + "\\FRAGMENT.TXT", "Sent through the test daemon.\n");
    // The text is inserted into a copy, so the job's own data file in the queue keeps its content.
    if (data_path[0]) CopyFileA(data_path, (base + "\\INSERT.EML").c_str(), FALSE);
    put("insert", std::to_string(t->insert_message_text(nullptr, (base + "\\INSERT.EML").c_str(),
                                                        (base + "\\FRAGMENT.TXT").c_str(), nullptr, 0)));
    put("inserted_last_line", last_line(base + "\\INSERT.EML", false));

    std::string path = base + "\\EXERCISE.TXT";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(report.data(), 1, report.size(), f);
        std::fclose(f);
    }
}

// Reads the header lines up to the blank one, so a matching line in the body is not taken for the
// subject. A message without such a subject gives 0.
int verdict_of_subject(const services_table* t, job_record* job) {
    char line[1024];
    // An earlier daemon or the core may have read on, and the subject would be missed without
    // starting again at the top.
    t->rewind_job(job, 2);
    while (t->read_job_data_line(job, line, sizeof line) && line[0] != '\r' && line[0] != '\n') {
        // Must be tested before the number: atoi finds no digits in "crash" and would answer 0.
        if (std::strncmp(line, "Subject: verdict crash", 22) == 0) fault();
        // The prefix has 17 characters, so "Subject: verdict 2" is read from the digit on and
        // gives 2; atoi stops at the line ending.
        if (std::strncmp(line, "Subject: verdict ", 17) == 0) return std::atoi(line + 17);
    }
    return 0;
}

}  // namespace

extern "C" {

// Keeps its name for later calls, checks the head of the services table and logs the result before
// it acts on the parameter, so even a refused or faulting start leaves its line. Answering 0 asks
// the core to drop the daemon.
int16_t SERVICE_CALL test_startup(const services_table* table, uint32_t* flags, daemon_record* record,
                                  const char* parameter) {
    std::snprintf(daemon_name, sizeof daemon_name, "%s", record->name);
    // Comparing the size shows whether the core and this DLL were built with the same table
    // layout, on which the position of each service pointer depends.
    bool header_ok = table->size == sizeof(services_table) && table->major_version == 4 &&
                     table->minor_version == 218 && !table->zero[0] && !table->zero[1] && !table->zero[2] &&
                     !table->zero[3];
    log_line(table, std::string("STARTUP ") + record->name + (header_ok ? " table-ok" : " table-bad") +
                        " flags=" + std::to_string(*flags) + " parameter=" + parameter);
    if (has(parameter, "crash-startup")) fault();
    return has(parameter, "refuse") ? 0 : 1;
}

// Logs first and then follows its parameter. "exercise" does not end the call: it goes on to the
// "result=" search and answers 0 when there is none.
int16_t SERVICE_CALL test_daemon(job_record* job, const services_table* table, const char* address,
                                 const char* parameter) {
    log_line(table, std::string("DAEMON ") + daemon_name + " " + address + " " + parameter);
    if (has(parameter, "throw")) throw std::string("daemon failure");
    // Excludes "crash-startup", whose text contains "crash" but which concerns STARTUP alone.
    if (has(parameter, "crash") && !has(parameter, "crash-startup")) fault();
    if (has(parameter, "exercise")) exercise(table, job);
    if (has(parameter, "subject")) return static_cast<int16_t>(verdict_of_subject(table, job));
    const char* result = parameter ? std::strstr(parameter, "result=") : nullptr;
    // Skips the 7 characters of "result=", so "result=-5" gives -5; without the word the answer is
    // 0.
    return static_cast<int16_t>(result ? std::atoi(result + 7) : 0);
}

// Takes the name from the record it is handed, not from daemon_name. The report is written just
// when the parameter asks for it and the base directory is known.
int16_t SERVICE_CALL test_closedown(const services_table* table, int32_t, daemon_record* record, const char*) {
    log_line(table, std::string("CLOSEDOWN ") + record->name);
    const char* base = table->get_core_variable(CORE_VAR_BASE_DIRECTORY);
    if (has(record->parameter, "report") && base) {
        table->stats_write_report(0, (std::string(base) + "\\STATS.TXT").c_str(), 0);
    }
    return 0;
}

// Uses the record's name because a daemon that is merely configured has had no STARTUP, and
// daemon_name would still be "?".
int16_t SERVICE_CALL test_configure(const services_table* table, daemon_record* record, const char* parameter) {
    log_line(table, std::string("CONFIGURE ") + record->name + " " + parameter);
    return 1;
}

// Packs both numbers into the answer so that a caller can see they arrived unchanged and in order,
// as long as flags stays below 10.
int32_t SERVICE_CALL test_command(int32_t command, int32_t flags, void*) { return command * 10 + flags; }
}

// The entries have exactly the types the core calls them through (on the
// 32-bit target the calling convention is part of the type).
static_assert(std::is_same_v<decltype(&test_startup), daemon_startup_entry>);
static_assert(std::is_same_v<decltype(&test_daemon), daemon_job_entry>);
static_assert(std::is_same_v<decltype(&test_closedown), daemon_closedown_entry>);
static_assert(std::is_same_v<decltype(&test_configure), daemon_configure_entry>);
static_assert(std::is_same_v<decltype(&test_command), daemon_command_entry>);
