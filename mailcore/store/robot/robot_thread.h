// The robot thread: once a minute for the life of the process it sends due
// list digests (every 16th wake-up), writes and mails the periodic
// statistics reports, and carries out the notices and remailing requests
// that have come due in the NOTIFY directory.
#pragma once

#include <cstdint>

// Starts the thread once; later calls do nothing. 1 running.
int start_robot_thread();

// What one wake-up remembers for the next.
struct robot_schedule {
    int cycles = 0;
    int64_t last_report_file = 0;  // local seconds
    int64_t last_report_mail = 0;
};
// The schedule at the thread's start: the last report file counts as
// written 3590 seconds ago, the last report mail as sent now.
robot_schedule robot_schedule_at(int64_t now);
// One wake-up at local time now (seconds since 1970).
void robot_wake(robot_schedule* schedule, int64_t now);

// The due work of the NOTIFY directory at local time now: each *.MRN and
// *.MSM file whose name, read as a hexadecimal number, is not later than
// now. The number of files handled.
int process_notify_directory(const char* directory, int64_t now);
// Notices: pairs of lines, a user name and a text, each sent to its user as
// "NOTIFY: h:mm, text"; the file is deleted afterwards.
void process_notify_file(const char* path);
// A queued message: its recipients are the addresses of its last To: and
// Cc: header lines, its envelope sender the requester the robot recorded in
// X-Real-Sender: (the From: line only in a file without one). The file goes
// once the job is queued and stays for the next minute when it cannot be.
// 1 queued.
int process_remail_file(const char* path);
