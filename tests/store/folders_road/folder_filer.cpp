// A stand-in for an outside module that files a user's mail, built against
// the loaded-code header and the store's record layouts only. Called by the
// core as a "daemon:" target with the user's name, it opens the mailbox
// through the services table, moves every new-mail message into a new Unix
// mailbox folder, copies each into the first systemwide folder, reads the
// copies back through the _fplsw_ entries it resolves by name from the
// executable, and writes what it saw into FILER.TXT in the base directory.
// Called with "v2:" before the user's name, it moves the new mail into a new
// version-2 folder instead and writes each message as it reads it back from
// there through a message-file handle into KEPT<n>.TXT.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mailcore/store/mailbox/mailbox_record.h"
#include "sdk/tolvane_module.h"

namespace {

typedef int (*open_entry)(void*, folder_record*, message_summary*, int, int);
typedef int (*read_entry)(int, void*, int);
typedef int16_t (*close_entry)(int);

void report(const services_table* table, const std::string& text) {
    const char* base = table->get_core_variable(CORE_VAR_BASE_DIRECTORY);
    if (!base) return;
    if (FILE* f = std::fopen((std::string(base) + "\\FILER.TXT").c_str(), "ab")) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
}

std::vector<message_summary*> summaries(folder_record* folder) {
    std::vector<message_summary*> out;
    for (list_node* node = folder->summaries ? folder->summaries->first : nullptr; node; node = node->next)
        out.push_back(static_cast<message_summary*>(node->data));
    return out;
}

// The version-2 road: moves, then reads every kept message back.
int16_t keep_in_version2_folder(const services_table* table, const char* user) {
    mailbox_record* mailbox = table->open_mailbox(user, nullptr, 0);
    if (!mailbox) {
        report(table, "open refused\n");
        return 0;
    }
    table->lock_mailbox(mailbox);
    std::string text;
    folder_record* kept = table->folder_create(mailbox, "Zephrin Mail v2.x", "Kept");
    if (kept) {
        table->folder_open(mailbox->new_mail, nullptr, 0);
        int moved = 0;
        for (message_summary* summary : summaries(mailbox->new_mail))
            moved += table->folder_move_message(summary, kept);
        table->folder_close(mailbox->new_mail);
        text += "v2 moved=" + std::to_string(moved) + "\n";
        table->folder_open(kept, nullptr, 0);
        int number = 0;
        for (message_summary* summary : summaries(kept)) {
            std::string bytes;
            msgfile_handle handle = table->msgfile_open_message(summary, 0);
            char buffer[4096];
            for (int count; handle > 0 && (count = table->msgfile_read(handle, buffer, sizeof buffer)) > 0;)
                bytes.append(buffer, count);
            if (handle > 0) table->msgfile_close(handle);
            std::string name = std::string(table->get_core_variable(CORE_VAR_BASE_DIRECTORY)) + "\\KEPT" +
                               std::to_string(++number) + ".TXT";
            if (FILE* f = std::fopen(name.c_str(), "wb")) {
                std::fwrite(bytes.data(), 1, bytes.size(), f);
                std::fclose(f);
            }
        }
        table->folder_close(kept);
        text += "v2 kept=" + std::to_string(number) + "\n";
    } else {
        text += "no folder made\n";
    }
    table->unlock_mailbox(mailbox);
    table->close_mailbox(mailbox, 0);
    report(table, text);
    return 0;
}

}  // namespace

extern "C" int16_t SERVICE_CALL filer_daemon(job_record*, const services_table* table, const char*, const char* user) {
    if (std::strncmp(user, "v2:", 3) == 0) return keep_in_version2_folder(table, user + 3);
    HMODULE core = GetModuleHandleA(nullptr);
    auto open_message = reinterpret_cast<open_entry>(reinterpret_cast<void*>(GetProcAddress(core, "_fplsw_open_message")));
    auto read = reinterpret_cast<read_entry>(reinterpret_cast<void*>(GetProcAddress(core, "_fplsw_read")));
    auto close_message = reinterpret_cast<close_entry>(reinterpret_cast<void*>(GetProcAddress(core, "_fplsw_close_message")));
    if (!open_message || !read || !close_message) {
        report(table, "entries missing\n");
        return 0;
    }
    mailbox_record* mailbox = table->open_mailbox(user, nullptr, 0);
    if (!mailbox) {
        report(table, "open refused\n");
        return 0;
    }
    std::string text;
    table->lock_mailbox(mailbox);
    folder_record* filed = table->folder_create(mailbox, "Unix Mailbox Format", "Filed");
    folder_record* shared = nullptr;
    void* iterator = nullptr;
    while (folder_record* folder = table->next_folder(mailbox, &iterator, 0, -1))
        if (folder->module_slot == FORMAT_SLOT_SYSTEMWIDE && !shared) shared = folder;
    if (!filed || !shared) {
        report(table, filed ? "no shared folder\n" : "no folder made\n");
        table->unlock_mailbox(mailbox);
        table->close_mailbox(mailbox, 0);
        return 0;
    }
    table->hierarchy_place_folder(mailbox, 0x200, filed);
    table->folder_open(mailbox->new_mail, nullptr, 0);
    int moved = 0;
    for (message_summary* summary : summaries(mailbox->new_mail)) moved += table->folder_move_message(summary, filed);
    table->folder_close(mailbox->new_mail);
    text += "moved=" + std::to_string(moved) + " filed=" + std::to_string(filed->messages) + "\n";

    table->folder_open(filed, nullptr, 0);
    for (message_summary* summary : summaries(filed)) {
        int result = table->folder_copy_message(summary, shared);
        text += "copied=" + std::to_string(result) + " subject=" + summary->subject + "\n";
    }
    table->folder_close(filed);

    table->folder_open(shared, nullptr, 0);
    void* instance = mailbox->locations[shared->location]->instances[FORMAT_SLOT_SYSTEMWIDE];
    for (message_summary* summary : summaries(shared)) {
        int handle = open_message(instance, shared, summary, -1, 0);
        if (handle <= 0) {
            text += "unreadable\n";
            continue;
        }
        std::string bytes;
        char buffer[512];
        for (int count; (count = read(handle, buffer, sizeof buffer)) > 0;) bytes.append(buffer, count);
        close_message(handle);
        text += std::string("shared ") + summary->id + " body=" +
                (bytes.find("\r\n\r\nHello from far\r\n") != std::string::npos ? "yes" : "no") + "\n";
    }
    table->folder_close(shared);
    table->unlock_mailbox(mailbox);
    table->close_mailbox(mailbox, 0);
    report(table, text);
    return 0;
}
