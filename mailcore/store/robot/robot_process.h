// The mail robot's delivery: local delivery hands it every message addressed
// to the robot's local name. It reads the message's plain text as commands,
// one a line, carries them out and mails the results back to the sender.
#pragma once

struct job_record;

// 0, or -1 with the failure text in error_out (256 bytes): the delivery to
// the robot then counts as failed with that text. buffer and size are the
// caller's work space, unused here.
int robot_process(job_record* job, char* error_out, char* buffer, int size);
