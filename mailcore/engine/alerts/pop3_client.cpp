/*
 * Runs the client side of a POP3 session and writes each message to a file of its own.
 * pop3_check_mailbox opens and closes the connection around pop3_retrieve, which logs in, lists
 * and fetches; pop3_command sends one line and has pop3_expect_ok read the answer. The steps share
 * one answer buffer, so an answer has to be used before the next command overwrites it. The error
 * code is a single variable for the process and holds the latest one stored, whichever session
 * stored it.
 */
#include "mailcore/engine/alerts/pop3_client.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mailcore/engine/dates/date_texts.h"
#include "mailcore/engine/network/tls_binding.h"
#include "mailcore/engine/random/core_random.h"
#include "common/text/case_fold.h"

namespace {

constexpr int kMessageLine = 8192;
volatile LONG last_error = 0;

void keep_error(int code) { InterlockedExchange(&last_error, code); }

bool starts_nocase(const char* text, const char* prefix) {
    return compare_text_nocase_n(text, prefix, static_cast<int>(std::strlen(prefix))) == 0;
}

// The answer after its status word, blanks skipped and trailing blanks and
// the line end removed.
void answer_text(const char* line, int skip, char* out, size_t size) {
    // A line shorter than skip gives an empty text instead of a read past its end. With skip 3,
    // "+OK 5 1200" becomes "5 1200".
    const char* p = line + (static_cast<int>(std::strlen(line)) < skip ? std::strlen(line) : skip);
    while (*p == ' ' || *p == '\t') ++p;
    std::snprintf(out, size, "%s", p);
    size_t length = std::strlen(out);
    while (length && (out[length - 1] == ' ' || out[length - 1] == '\t' || out[length - 1] == '\r' ||
                      out[length - 1] == '\n'))
        out[--length] = '\0';
}

// A new file in the account's directory: "P%04X%d.CNM" with a random number
// and an attempt number 0 to 9.
FILE* create_message_file(const pop3_account* account, char* path, size_t size) {
    unsigned random = static_cast<unsigned>(random_below(64000));
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::snprintf(path, size, "%s\\P%04X%d.CNM", account->directory, random, attempt);
        // CREATE_NEW fails on an existing file, so no other message is overwritten; the next digit
        // is then tried, as P0A1F1.CNM after P0A1F0.CNM.
        HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) continue;
        CloseHandle(h);
        return std::fopen(path, "wb");
    }
    return nullptr;
}

// One message after RETR: 1 fetched, 0 the read failed.
bool receive_message(tcp_connection* c, FILE* file, char* line) {
    bool first = true, header = true;
    for (;;) {
        int length = tcp_read_line(c, line, kMessageLine);
        // The connection ended before the closing dot, so the message is incomplete and the caller
        // deletes its file.
        if (length < 1) return false;
        const char* text = line;
        if (text[0] == '.') {
            // A dot alone ends the message. Any other leading dot was doubled by the server for
            // the transfer, and one is taken off: "..x" is stored as ".x".
            if (text[1] == '\r' || text[1] == '\n' || length == 1) return true;
            ++text;
            --length;
        }
        // A mailbox separator is dropped only as the very first line; further down the same words
        // are ordinary text.
        if (first && starts_nocase(text, "FROM ")) {
            first = false;
            continue;
        }
        first = false;
        if (header && (text[0] == '\r' || text[0] == '\n')) header = false;
        if (header && starts_nocase(text, "DATE:")) {
            char date[80];
            // The date that came with the notice survives as a comment, and the header from
            // make_date_header takes its place. Lines after the first empty one are body text and
            // keep their "Date:".
            std::fprintf(file, "Comment: Notification's Original %s", text);
            std::fprintf(file, "%s\r\n", make_date_header(date, sizeof date));
            continue;
        }
        // By length: a NUL byte is carried like any other.
        std::fwrite(text, 1, static_cast<size_t>(length), file);
    }
}

}  // namespace

int pop3_last_error() { return last_error; }

int pop3_expect_ok(char* buffer, int size, tcp_connection* c, int error) {
    if (tcp_read_line(c, buffer, size) < 1) {
        keep_error(error);
        return 0;
    }
    // Only a leading "-" counts as a refusal. The refusal text stays in the buffer for the caller.
    if (buffer[0] == '-') {
        keep_error(error);
        return 0;
    }
    return 1;
}

int pop3_command(tcp_connection* c, char* buffer, int size, int error, const char* format, ...) {
    char command[600];
    va_list args;
    va_start(args, format);
    // Two bytes are held back for the CR LF: at most 597 characters, the line end and the
    // terminator fill the 600 exactly.
    std::vsnprintf(command, sizeof command - 2, format, args);
    va_end(args);
    std::strcat(command, "\r\n");
    if (tcp_write_text_ex(0, c, command) < 1) {
        keep_error(tcp_error_code());
        return 0;
    }
    return pop3_expect_ok(buffer, size, c, error);
}

// Works on a connection that is already open. Mode 1 stops after the login with 1 or 0, mode 2
// gives the message count, and any other mode fetches and gives the number of files written; a
// failure outside the mode 1 login gives -1.
int pop3_retrieve(tcp_connection* c, pop3_account* account, char* buffer, int size, int mode, int options) {
    keep_error(0);
    account->server_time[0] = '\0';
    if (!pop3_expect_ok(buffer, size, c, POP3_GREETING)) return -1;
    if (options & POP3_STLS) {
        if (!pop3_command(c, buffer, size, POP3_GREETING, "STLS")) {
            // The login would go out in clear: it is not sent at all.
            return -1;
        }
        if (!tcp_start_tls(c, nullptr, account->host, TLS_RELAXED_OPTION)) {
            keep_error(tcp_error_code());
            // With the flag set, tcp_close could free the record that pop3_check_mailbox still
            // looks at and then frees itself, so the flag is taken off for the close and put back.
            uint32_t owned = c->flags & TCP_FREE_ON_CLOSE;  // the caller frees the record
            c->flags &= ~TCP_FREE_ON_CLOSE;
            tcp_close(c);
            c->flags |= owned;
            return -1;
        }
    }
    bool user = pop3_command(c, buffer, size, POP3_USER, "USER %s", account->account);
    bool pass = user && pop3_command(c, buffer, size, POP3_PASS, "PASS %s", account->password);
    if (mode == 1) return pass ? 1 : 0;
    if (!pass) return -1;

    // The time is asked for before the messages are listed, so a notice that arrives during the
    // fetch falls after the stored time and is not passed over by the next check.
    if (options & POP3_ASK_TIME) {
        if (account->last_check[0])
            pop3_command(c, buffer, size, 0, "XALT %s %d", account->last_check, account->categories);
        if (pop3_command(c, buffer, size, 0, "RTIM")) answer_text(buffer, 3, account->server_time, sizeof account->server_time);
        keep_error(0);  // a refused RTIM or XALT is no failure
    }

    if (!pop3_command(c, buffer, size, POP3_STAT, "STAT")) return -1;
    char status[64];
    answer_text(buffer, 3, status, sizeof status);
    // The count is the first number of the answer: "5 1200" gives 5, as atoi stops at the blank.
    int count = std::atoi(status);
    if (count <= 0) return 0;
    if (mode == 2) return count;

    if (!pop3_command(c, buffer, size, POP3_LIST, "LIST")) return -1;
    struct listed {
        int number;
        long size;
    };
    std::vector<listed> messages;
    for (;;) {
        if (tcp_read_line(c, buffer, size) < 1) {
            keep_error(POP3_LIST);
            return -1;
        }
        if (buffer[0] == '.' && (buffer[1] == '\r' || buffer[1] == '\n')) break;
        listed m{};
        // Surplus or malformed entries are ignored but still read up to the dot, or they would be
        // taken for the answer to the first RETR.
        if (static_cast<int>(messages.size()) < count && std::sscanf(buffer, "%d %ld", &m.number, &m.size) == 2)
            messages.push_back(m);
    }

    std::vector<char> line(kMessageLine);
    int fetched = 0;
    for (const listed& m : messages) {
        // A max_size of 0 sets no limit; a message above the limit is neither fetched, counted nor
        // deleted on the server.
        if (account->max_size && m.size > account->max_size) continue;
        char path[MAX_PATH];
        FILE* file = create_message_file(account, path, sizeof path);
        if (!file) {
            keep_error(POP3_NO_FILE);
            return -1;
        }
        bool ok = pop3_command(c, buffer, size, POP3_RETR, "RETR %d", m.number) && receive_message(c, file, line.data());
        // Buffered output may fail only at the close, so its result decides whether the file is
        // whole. The file also has to be closed before DeleteFileA can remove it.
        bool written = std::fclose(file) == 0;
        if (!ok || !written) {
            if (ok) keep_error(POP3_NO_FILE);
            else keep_error(POP3_RETR);
            DeleteFileA(path);
            return -1;
        }
        ++fetched;
        // Sent only once the file is complete on disk. A POP3 server carries out deletions at
        // QUIT, so a session broken off earlier leaves the messages there.
        if (account->delete_after && !pop3_command(c, buffer, size, POP3_DELE, "DELE %d", m.number)) return -1;
    }
    return fetched;
}

int pop3_check_mailbox(pop3_account* account) {
    tcp_connection* c = tcp_new_connection(TCP_FREE_ON_CLOSE, 0, static_cast<uint32_t>(account->timeout_seconds) * 1000);
    if (!c) {
        keep_error(POP3_MEMORY);
        return -1;
    }
    int port = account->port ? account->port : 110;
    SOCKET s = (account->options & POP3_TLS) ? tcp_connect_tls(account->host, port, 0, c, nullptr, 0)
                                             : tcp_connect(account->host, port, c);
    if (s == static_cast<SOCKET>(-1)) {
        keep_error(tcp_error_code());
        // No connection was made, so the record is freed directly; after a session tcp_close does
        // that through TCP_FREE_ON_CLOSE.
        tcp_free_connection(c);
        return -1;
    }
    char buffer[1024];
    int result = pop3_retrieve(c, account, buffer, sizeof buffer, 0, account->options);
    if (c->socket == INVALID_SOCKET) {  // closed by a failed STLS
        tcp_free_connection(c);
        return result;
    }
    int error = pop3_last_error();
    // A non-zero code below POP3_GREETING skips QUIT, and the connection is simply closed.
    if (error == 0 || error >= POP3_GREETING) {
        int kept = error;
        // A failed QUIT turns the result into -1 even when every message was fetched.
        if (!pop3_command(c, buffer, sizeof buffer, POP3_QUIT, "QUIT")) result = -1;
        else keep_error(kept);
    }
    tcp_close(c);
    return result;
}
