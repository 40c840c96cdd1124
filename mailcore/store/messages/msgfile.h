// Message-file handles: one small layer through which everything in the
// server reads a message, whether a plain file or a message inside a folder
// read through its format module. A handle is a number 1..256; 0 (or a
// negative code with MSGFILE_NEGATIVE_CODES) means failure. Handles are
// opened and closed from any thread; one handle is used by one thread at a
// time.
#pragma once

#include <cstdint>
#include <string>

#include "common/record_layout.h"
#include "mailcore/store/formats/format_module.h"

typedef int msgfile_handle;

constexpr int MSGFILE_MAX_HANDLES = 256;
constexpr int MSGFILE_BUFFER_SIZE = 8192;

// Open flags.
enum msgfile_open_flag : int {
    MSGFILE_SIZE_HINT_ZERO = 0x02,
    MSGFILE_SIZE_HINT_24 = 0x04,
    MSGFILE_LINES_WITHOUT_LF = 0x08,
    MSGFILE_DELETE_AT_CLOSE = 0x20,
    MSGFILE_NEGATIVE_CODES = 0x80,
};

// Failure codes of msgfile_open_message with MSGFILE_NEGATIVE_CODES.
enum msgfile_open_error : int {
    MSGFILE_NO_SUMMARY = -1,
    MSGFILE_NO_MODULE = -2,
    MSGFILE_NO_ENTRY = -3,
    MSGFILE_MODULE_REFUSED = -4,
};

// State bits of an entry.
enum msgfile_state : uint32_t {
    MSGFILE_PLAIN = 0x01,
    MSGFILE_AT_END = 0x02,
    MSGFILE_DELETE_FILE = 0x04,
    MSGFILE_CALLERS_DESCRIPTOR = 0x08,
};

#pragma pack(push, 1)
struct msgfile_entry {
    int32_t open_flags;
    uint32_t state;
    message_summary* summary;
    format_module* module;
    void* instance;
    int32_t module_message;
    int32_t descriptor;
    char* path;
    int32_t position;  // message position just after the buffered bytes
    char* buffer;
    int32_t buffer_size;
    int32_t buffered;
    int32_t buffer_position;
};
#pragma pack(pop)
ASSERT_RECORD_SIZE(msgfile_entry, 52);

msgfile_handle msgfile_open_message(message_summary* summary, int flags);
msgfile_handle msgfile_open(const char* path, int flags);
msgfile_handle msgfile_attach_descriptor(int descriptor, int flags);
int msgfile_close(msgfile_handle handle);

// The buffer, or null at the end when nothing was read.
char* msgfile_read_line(char* buffer, int size, msgfile_handle handle);
// Lines are read by the system's one line-end rule (common/line_ends.h): LF,
// CR LF and a CR alone each end a line and come to the caller as one LF.
//
// The next byte with every line end as LF (0xFF as 255, other bytes as signed chars);
// -1 at the end or for a bad handle, 0 for a handle below 1.
int msgfile_getc(msgfile_handle handle);
void msgfile_ungetc(int ignored, msgfile_handle handle);
// Raw read around the buffer: bytes read, 0 at the end, -1 bad handle.
int msgfile_read(msgfile_handle handle, void* buffer, int count);
int32_t msgfile_tell(msgfile_handle handle);
// 2 real seek, 1 moved within the buffer, 0 bad handle, negative position or
// a module without seek.
int msgfile_seek(msgfile_handle handle, int32_t position);
// Length of one unfolded header line; 0 at the header's end.
int msgfile_read_header_line(msgfile_handle handle, char* buffer, int size);
// Pointer to the value within buffer, or null.
char* msgfile_find_header(msgfile_handle handle, const char* field, char* buffer, int size);
char* message_find_header(message_summary* summary, const char* field, char* buffer, int size);

// Save flags.
constexpr int MSGFILE_SAVE_APPEND = 0x01;
constexpr int MSGFILE_SAVE_BODY_ONLY = 0x02;
int msgfile_save_to_file(msgfile_handle handle, const char* path, int flags);
int message_save_to_file(message_summary* summary, const char* path, int flags);

int msgfile_is_new_mail(msgfile_handle handle);

// Handles in use (for tests and the statistics).
int msgfile_open_count();

// One whole line, however long, its line end given as LF when it had one.
// the line had one. False at the end when nothing was read. The decoders use
// it so that an overlong line is never cut.
bool msgfile_read_whole_line(msgfile_handle handle, std::string& line);
