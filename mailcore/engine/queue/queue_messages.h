// The queue's lasting errors go to the system messages under source 19900.
// The system-message list is another unit; the core joins the two at start
// by handing write_system_message to set_queue_message_writer. Until then
// (and in programs without the list) the messages go nowhere.
#pragma once

constexpr int QUEUE_MESSAGE_SOURCE = 19900;

typedef void (*queue_message_writer)(int source, int level, const char* text);
void set_queue_message_writer(queue_message_writer writer);

// Formats and hands one message to the writer.
void queue_message(int level, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
