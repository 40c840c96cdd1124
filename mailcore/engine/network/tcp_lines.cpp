// Lines and blocks over a connection's buffers.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mailcore/engine/network/tcp_client.h"
#include "mailcore/engine/network/tcp_internal.h"

namespace {

constexpr int kFormatSize = 8208;

// Overwrites the whole read buffer, so it may run only when read_count is 0. It returns with the
// first bytes that arrive, without waiting for a full buffer; a time-out, an error and a close by
// the peer all give false.
bool refill(tcp_connection* c) {
    int got = tcp_receive(c, c->read_buffer, c->buffer_size, 0);
    if (got < 1) return false;
    c->read_count = got;
    c->read_position = 0;
    c->bytes_read += got;
    return true;
}

// Without TCP_COLLECT_WRITES the raw write; with it the buffer takes the
// data and goes out each time it fills.
int write_buffered(tcp_connection* c, const char* data, int length) {
    if (!(c->flags & TCP_COLLECT_WRITES)) return tcp_send_raw(c, data, length);
    // Only with an empty buffer may long data skip it, otherwise it would overtake text that is
    // still waiting.
    if (c->write_count == 0 && length > c->buffer_size) return tcp_send_raw(c, data, length);
    int taken = 0;
    while (taken < length) {
        int room = c->buffer_size - c->write_count;
        // With buffer_size 1000, write_count 900 and length 250, the first round takes 100 bytes
        // and sends the full buffer, and the second leaves 150 bytes waiting.
        int part = length - taken < room ? length - taken : room;
        std::memcpy(c->write_buffer + c->write_count, data + taken, static_cast<size_t>(part));
        c->write_count += part;
        taken += part;
        if (c->write_count == c->buffer_size) {
            int written = tcp_send_raw(c, c->write_buffer, c->write_count);
            if (written != c->write_count) return written;
            c->write_count = 0;
        }
    }
    return length;
}

// Text beyond 8207 characters is cut, as vsnprintf keeps one byte of kFormatSize for the null.
// Gives -1 when the memory cannot be had.
int vprintf_ex(int keep_buffered, tcp_connection* c, const char* format, va_list args) {
    char* text = static_cast<char*>(std::malloc(kFormatSize));
    if (!text) return -1;
    std::vsnprintf(text, kFormatSize, format, args);
    int result = tcp_write_text_ex(keep_buffered, c, text);
    std::free(text);
    return result;
}

}  // namespace

// Returns the stored length with its line feed, so an empty line still counts at least 1 and 0
// means failure. If the connection ends in mid-line, the part already read is dropped.
int tcp_read_line(tcp_connection* c, char* buffer, int size) {
    if (!c || !buffer || size < 2) return 0;
    int stored = 0;
    for (;;) {
        if (c->read_count == 0 && !refill(c)) {
            buffer[0] = '\0';
            return 0;
        }
        char ch = c->read_buffer[c->read_position++];
        --c->read_count;
        // Two bytes stay reserved for the line feed and the null. With size 6, "abcdefg" and its
        // line feed become "abcd" plus line feed, length 5; the rest of the line is consumed, so
        // the next call starts at the next line.
        if (stored < size - 2) buffer[stored++] = ch;
        if (ch == '\n') {
            // A cut line still ends with its line feed.
            if (buffer[stored - 1] != '\n') buffer[stored++] = '\n';
            break;
        }
    }
    buffer[stored] = '\0';
    tcp_log(c, ">> %.1000s", buffer);
    return stored;
}

// Adds no null, and returns fewer bytes than asked for when the connection ends or times out.
// Buffered bytes go first, which keeps the order. With buffer_size 4096, 100 bytes buffered and
// count 10000, those 100 are copied, the next are received directly until fewer than 4096 are
// missing, and refill supplies the end.
int tcp_read_bytes(tcp_connection* c, int count, char* buffer, int size) {
    if (!c || !buffer || count <= 0 || size <= 0) return 0;
    if (count > size) count = size;
    int stored = 0;
    while (stored < count) {
        if (c->read_count == 0) {
            // Large remainders go straight into the caller's buffer.
            if (count - stored >= c->buffer_size) {
                int got = tcp_receive(c, buffer + stored, count - stored, 0);
                if (got < 1) break;
                // Counted here because this path bypasses refill, which does the counting for
                // buffered data.
                c->bytes_read += got;
                stored += got;
                continue;
            }
            if (!refill(c)) break;
        }
        int part = count - stored < c->read_count ? count - stored : c->read_count;
        std::memcpy(buffer + stored, c->read_buffer + c->read_position, static_cast<size_t>(part));
        c->read_position += part;
        c->read_count -= part;
        stored += part;
    }
    return stored;
}

// The mask applies to the log copy alone; the text goes out unchanged. bytes_written grows when
// text is accepted, which may be before it leaves write_buffer.
int tcp_write_text(tcp_connection* c, const char* text) {
    if (!c || !text) return -1;
    if (c->log_on) {
        char shown[1100];
        mask_credentials(text, shown, sizeof shown);
        tcp_log(c, "<< %.1000s", shown);
    }
    int written = write_buffered(c, text, static_cast<int>(std::strlen(text)));
    if (written > 0) c->bytes_written += written;
    return written;
}

// Empty text writes 0 bytes and therefore does not trigger the flush; call tcp_flush to send what
// is waiting.
int tcp_write_text_ex(int keep_buffered, tcp_connection* c, const char* text) {
    int written = tcp_write_text(c, text);
    if (written > 0 && !keep_buffered && c->write_count) {
        int flushed = tcp_flush(c);
        if (flushed < 1) return flushed;
    }
    return written;
}

// Leaves its text in write_buffer when TCP_COLLECT_WRITES is set, so a tcp_flush or an unbuffered
// write must follow.
int tcp_printf(tcp_connection* c, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = vprintf_ex(1, c, format, args);
    va_end(args);
    return result;
}

int tcp_printf_ex(int keep_buffered, tcp_connection* c, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = vprintf_ex(keep_buffered, c, format, args);
    va_end(args);
    return result;
}

// An empty buffer gives 1, so a positive result means success in every case. The buffer is emptied
// even when sending fails; that text is not tried again.
int tcp_flush(tcp_connection* c) {
    if (!c) return -1;
    if (c->write_count == 0) return 1;
    int written = tcp_send_raw(c, c->write_buffer, c->write_count);
    c->write_count = 0;
    return written;
}
