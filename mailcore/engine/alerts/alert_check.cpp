/*
 * Fetches notices from a POP3 mailbox into a temporary directory and hands each one to the
 * configured local users. check_alerts drives it: it reads the time of the last check, lets the
 * POP3 client fill the directory, then passes each file to deliver_notice, which resolves the
 * users and stores one copy per mailbox through store_notice. Once the directory exists, each way
 * out removes it, and a successful tcp_start is matched by tcp_stop.
 */
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mailcore/engine/addresses/classify_address.h"
#include "mailcore/engine/alerts/alert_check.h"
#include "mailcore/engine/alerts/pop3_client.h"
#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/delivery/new_mail_file.h"
#include "mailcore/engine/directory/directory_module.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/network/winsock_library.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/routing/stage_locks.h"
#include "mailcore/engine/text/fields.h"

namespace {

constexpr source_id kAlertSource = 29000;
constexpr message_level kAlertLevel = 15;
constexpr int kAlertTimeoutSeconds = 60;

// Gives bare names without the directory. The search is finished and its handle closed before the
// names are returned, so callers may delete the files while they walk the list.
std::vector<std::string> files_in(const std::string& directory, const char* pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((directory + "\\" + pattern).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return names;
}

void remove_directory(const std::string& directory) {
    // RemoveDirectoryA takes only an empty directory, so the files have to go first.
    for (const std::string& name : files_in(directory, "*")) DeleteFileA((directory + "\\" + name).c_str());
    RemoveDirectoryA(directory.c_str());
}

// "host" or "host:port" (the port of a test or private server).
void split_host(const char* text, pop3_account* account) {
    std::snprintf(account->host, sizeof account->host, "%s", text);
    account->port = 110;
    char* colon = std::strrchr(account->host, ':');
    if (!colon) return;
    // Only a port from 1 to 65535 is split off: "pop.example:1100" gives "pop.example" and 1100,
    // while "pop.example:x" reads as 0 and keeps the whole text as host with port 110.
    int port = std::atoi(colon + 1);
    if (port > 0 && port < 65536) {
        account->port = port;
        *colon = '\0';
    }
}

// The callback through which message_reader gets its text: one line per call, or a piece of a line
// longer than the buffer. No terminator is written and the length is returned, so NUL bytes pass
// through; -1 marks the end.
int read_file_piece(void* stream, char* buffer, int size) {
    FILE* file = static_cast<FILE*>(stream);
    int count = 0;
    while (count < size - 1) {
        int c = std::getc(file);
        if (c == EOF) break;
        buffer[count++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    return count > 0 ? count : -1;
}

// A fetched notice is mail from outside like any other: it reaches the
// mailbox by the header rules of a delivery, never copied raw, so the
// server it came from cannot set what only the store may write.
bool store_notice(const std::string& notice, const char* mailbox) {
    FILE* file = std::fopen(notice.c_str(), "rb");
    if (!file) return false;
    message_reader reader(read_file_piece, file);
    int stored = store_new_mail_text(reader, mailbox, nullptr);
    std::fclose(file);
    return stored == 1;
}

void deliver_notice(const std::string& notice, const char* users) {
    char user[128];
    // The returned position is where the next call goes on; zero or less ends the list.
    for (int position = 0; (position = next_quoted_field(users, ", ", nullptr, user, sizeof user, position)) > 0;) {
        if (!user[0]) continue;
        char local[kResolvedUserSize], host[kResolvedHostSize];
        // Anything but ADDRESS_LOCAL is passed over, including an alias to an outside address and
        // ADDRESS_TRY_LATER; the remaining users are still served.
        if (classify_address(user, local, host) != ADDRESS_LOCAL) {
            write_system_message_fmt(kAlertSource, kAlertLevel, "ALERTS: Invalid local user '%.20s' specified", user);
            continue;
        }
        void* access = nullptr;
        if (!begin_user_access(local, host, &access)) {
            // The access is ended even when it could not be begun, with whatever begin_user_access
            // left in the pointer.
            end_user_access(access);
            continue;
        }
        char mailbox[MAX_PATH];
        // Nothing is stored unless the mailbox path was found; a failure of either step goes to
        // the log and does not stop the loop.
        bool copied = get_mailbox_path(mailbox, local, host) == 1 && store_notice(notice, mailbox);
        write_system_message_fmt(kAlertSource, kAlertLevel,
                                 copied ? "ALERTS: New alert distributed to user '%.20s'."
                                        : "ALERTS: Error distributing new alert to user '%.20s'.",
                                 user);
        end_user_access(access);
    }
}

}  // namespace

int check_alerts() {
    const core_config& config = current_core_config();
    // Without users or a host the check is off, and it ends before a file or the network is
    // touched.
    if (!config.alert_users || !config.alert_users[0] || !config.alert_host || !config.alert_host[0]) return 0;
    char state_path[MAX_PATH];
    if (!base_dir_path(state_path, sizeof state_path, "MLNOTIFY.TOL")) return 0;

    pop3_account account{};
    split_host(config.alert_host, &account);
    std::snprintf(account.account, sizeof account.account, "%s", config.alert_account ? config.alert_account : "");
    std::snprintf(account.password, sizeof account.password, "%s", config.alert_password ? config.alert_password : "");
    std::snprintf(account.last_check, sizeof account.last_check, "%s", read_last_alert_check(state_path).c_str());
    account.categories = config.alert_flags;
    account.timeout_seconds = kAlertTimeoutSeconds;
    // This option makes the client send the last check time and ask for the server's own; without
    // it server_time stays empty and no new time would be stored.
    account.options = POP3_ASK_TIME;
    // CreateDirectoryA fails when the name exists, so the directory is new and empty, and emptying
    // it later cannot take files that were there before.
    if (!make_temp_file_name(account.directory, sizeof account.directory) ||
        !CreateDirectoryA(account.directory, nullptr))
        return 0;
    std::string directory = account.directory;

    if (!tcp_start()) {
        remove_directory(directory);
        return 0;
    }
    write_system_message(kAlertSource, kAlertLevel, "ALERTS: checking for new alerts...");
    int fetched = pop3_check_mailbox(&account);
    // After an error, messages already fetched are not delivered: they go with the directory, and
    // the unchanged time lets the next check ask for them again.
    if (fetched > 0) {
        write_system_message_fmt(kAlertSource, kAlertLevel, "ALERTS: %d new alert(s) retrieved.", fetched);
        // Not interleaved with the deliveries of the job workers.
        stage_lock delivering(STAGE_RECIPIENTS);
        // Each notice gets one round over the users, then its file is deleted whatever the
        // outcome.
        for (const std::string& name : files_in(directory, "*.CNM")) {
            std::string notice = directory + "\\" + name;
            deliver_notice(notice, config.alert_users);
            DeleteFileA(notice.c_str());
        }
    } else if (fetched < 0) {
        write_system_message_fmt(kAlertSource, kAlertLevel, "ALERTS: Error %d occurred when checking for new alerts.",
                                 pop3_last_error());
    }
    // The time moves on only after a fetch that worked: a failed one is
    // fetched again from the same point.
    if (fetched >= 0 && account.server_time[0]) write_last_alert_check(state_path, account.server_time);
    tcp_stop(0);
    remove_directory(directory);
    // Also 1 when the fetch failed: the result says that a check was tried, and the error is only
    // in the log.
    return 1;
}
