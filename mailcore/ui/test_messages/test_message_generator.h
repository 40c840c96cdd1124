// The test-message generator: the "GENDATA" dialog asks how many messages,
// from and to whom, with what subject and of what size; OK submits them to
// the core's own queue as ordinary local mail.
#pragma once

#include <windows.h>

// The settings, kept for the life of the process and shown at the next use.
struct test_message_settings {
    int count = 30;
    char sender[256] = "";
    char recipient[256] = "";
    char subject[256] = "";
    int low = 1000;
    int high = 4000;
};

// 1 when messages were generated; 0 when the dialog was cancelled or no
// message builder could be made.
int generate_test_messages();

// Submits the messages the settings describe; the number submitted.
int submit_test_messages(const test_message_settings& settings);

void test_messages_command(HWND frame, UINT command);
