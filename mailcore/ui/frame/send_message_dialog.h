// Frame command 220, "MESSAGE": a mail message typed at the console is
// dropped into the queue directory as a submission file, which the next
// poll takes like any other local submission.
#pragma once

#include <windows.h>

struct dialog_message {
    const char* from;  // empty: the administrator's address
    const char* to;    // an address list, as typed
    const char* subject;
    const char* body;  // LF or CR LF line ends
    bool urgent;
    bool confirm_delivery;
    bool confirm_reading;
};

// Writes the submission file "<MAILQUEUE>\<random hex>.101"; its path in
// path_out (MAX_PATH). 1 written; 0 for an empty To, when 10 names in a row
// are taken, or the file cannot be written.
int submit_dialog_message(const dialog_message& message, const char* queue_directory, char* path_out);

void send_message_command(HWND frame, UINT command);
