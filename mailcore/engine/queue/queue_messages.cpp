/*
 * Formats each message into a fixed buffer and passes it to the installed writer.
 */
#include "mailcore/engine/queue/queue_messages.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {
std::atomic<queue_message_writer> message_writer{nullptr};
}

void set_queue_message_writer(queue_message_writer writer) { message_writer.store(writer); }

void queue_message(int level, const char* format, ...) {
    // Loaded once, so the pointer tested is the one called, even if another thread replaces it.
    queue_message_writer writer = message_writer.load();
    if (!writer) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    writer(QUEUE_MESSAGE_SOURCE, level, text);
}
