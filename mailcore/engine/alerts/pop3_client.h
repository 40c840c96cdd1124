// The POP3 retrieval the alert check uses: log in, ask the server's time,
// list the waiting messages and fetch each into a file of its own.
#pragma once

#include "mailcore/engine/network/tcp_client.h"

enum pop3_options : int {
    POP3_STLS = 0x04,        // STLS after the greeting; the login never goes out in clear
    POP3_TLS = 0x08,         // TLS from the start of the connection
    POP3_ASK_TIME = 0x10,    // RTIM after the login (the alert check)
};

enum pop3_error : int {
    POP3_GREETING = 128,  // also: STLS refused, the login is not sent in clear
    POP3_USER = 129,
    POP3_PASS = 130,
    POP3_STAT = 131,
    POP3_MEMORY = 132,
    POP3_LIST = 133,
    POP3_NO_FILE = 134,
    POP3_RETR = 135,
    POP3_DELE = 136,
    POP3_QUIT = 137,
};

struct pop3_account {
    char host[64];
    char account[64];
    char password[64];
    char directory[260];  // for the retrieved messages
    long max_size;        // 0: any
    int delete_after;
    int options;  // pop3_options
    int timeout_seconds;
    int port;  // 0: 110
    // Out: the server's time from RTIM, empty when it was not asked or
    // refused.
    char server_time[33];
    // Sent after the login with the alert check, ignored when refused.
    char last_check[80];
    int categories;
};

int pop3_last_error();

// Messages fetched, or -1.
int pop3_check_mailbox(pop3_account* account);
// Mode 0: messages fetched; mode 1: 1 when the login succeeded, else 0; mode
// 2: messages waiting. -1 on a failure, 0 when the mailbox is empty.
int pop3_retrieve(tcp_connection* connection, pop3_account* account, char* buffer, int size, int mode,
                  int options);
// Sends the formatted command; 1 when its answer does not start with "-",
// else 0 with the error number (or the TCP error when sending failed) kept.
int pop3_command(tcp_connection* connection, char* buffer, int size, int error, const char* format, ...);
// Reads one answer line the same way.
int pop3_expect_ok(char* buffer, int size, tcp_connection* connection, int error);
