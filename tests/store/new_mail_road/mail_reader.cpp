// A stand-in for an outside module that reads a user's new mail, built
// against the loaded-code header and the store's record layouts only. The
// core calls it as a "daemon:" target with the user's name as parameter; it
// opens the mailbox through the services table, lists the new-mail folder,
// reads each message through the _fpln_ entries it resolves by name from the
// executable, and writes what it saw into READER.TXT in the base directory.
#include <windows.h>

#include <cstdio>
#include <string>

#include "mailcore/store/mailbox/mailbox_record.h"
#include "sdk/tolvane_module.h"

namespace {

typedef int (*open_entry)(void*, folder_record*, message_summary*, int, int);
typedef int (*read_entry)(int, void*, int);
typedef int16_t (*close_entry)(int);

void report(const services_table* table, const std::string& text) {
    const char* base = table->get_core_variable(CORE_VAR_BASE_DIRECTORY);
    if (!base) return;
    if (FILE* f = std::fopen((std::string(base) + "\\READER.TXT").c_str(), "ab")) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" int16_t SERVICE_CALL reader_daemon(job_record*, const services_table* table, const char*,
                                              const char* user) {
    HMODULE core = GetModuleHandleA(nullptr);
    auto open_message = reinterpret_cast<open_entry>(reinterpret_cast<void*>(GetProcAddress(core, "_fpln_open_message")));
    auto read = reinterpret_cast<read_entry>(reinterpret_cast<void*>(GetProcAddress(core, "_fpln_read")));
    auto close_message = reinterpret_cast<close_entry>(reinterpret_cast<void*>(GetProcAddress(core, "_fpln_close_message")));
    if (!open_message || !read || !close_message) {
        report(table, "entries missing\n");
        return 0;
    }
    mailbox_record* mailbox = table->open_mailbox(user, nullptr, 0);
    if (!mailbox) {
        report(table, "open refused\n");
        return 0;
    }
    std::string text = "open uses=" + std::to_string(table->get_use_count(mailbox, nullptr));
    char id[40] = "";
    text += table->mailbox_get_location_id(mailbox, 0, id) ? std::string(" location=") + id : " no-location";
    table->lock_mailbox(mailbox);
    table->refresh_new_mail(mailbox, 0, 0);
    folder_record* folder = mailbox->new_mail;
    void* instance = mailbox->locations[0]->instances[FORMAT_SLOT_NEW_MAIL];
    text += " messages=" + std::to_string(folder->messages) + " unread=" + std::to_string(folder->unread) + "\n";
    list_header* list = folder->summaries;
    for (list_node* node = list->first; node; node = node->next) {
        auto* summary = static_cast<message_summary*>(node->data);
        char date[32];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", summary->written_date.date.year + 1900,
                      summary->written_date.date.month, summary->written_date.date.day);
        text += std::string("message ") + summary->id + " from=" + summary->from + " subject=" + summary->subject +
                " date=" + date + " size=" + std::to_string(summary->size) + "\n";
        int handle = open_message(instance, folder, summary, -1, 0);
        if (handle <= 0) {
            text += "unreadable\n";
            continue;
        }
        std::string bytes;
        char buffer[512];
        for (int count; (count = read(handle, buffer, sizeof buffer)) > 0;) bytes.append(buffer, count);
        close_message(handle);
        text += "read=" + std::to_string(bytes.size()) + " body=" +
                (bytes.find("\r\n\r\nHello from far\r\n") != std::string::npos ? "yes" : "no") + "\n";
    }
    table->unlock_mailbox(mailbox);
    table->close_mailbox(mailbox, 0);
    report(table, text);
    return 0;
}
