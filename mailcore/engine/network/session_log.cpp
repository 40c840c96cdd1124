// Session logs: one file per connection, one line per event, every CR and
// LF of the logged text made visible. Secrets a client sends (the arguments
// of PASS and APOP, the credentials of AUTH) never reach the file.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "mailcore/engine/network/tcp_client.h"
#include "mailcore/engine/network/tcp_internal.h"
#include "common/text/case_fold.h"

namespace {

char log_directory[MAX_PATH];  // with a trailing "\" when set
char log_suffix[16] = "LOG";
int logging_on = 0;
volatile LONG file_counter = 0;

void copy_text(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text ? text : ""); }

bool starts_with_word(const char* text, const char* word) {
    size_t length = std::strlen(word);
    return compare_text_nocase_n(text, word, static_cast<int>(length)) == 0 &&
           (text[length] == ' ' || text[length] == '\t');
}

}  // namespace

void set_session_log_options(const char* directory, const char* suffix, int on) {
    if (directory) {
        copy_text(log_directory, sizeof log_directory - 1, directory);
        size_t length = std::strlen(log_directory);
        if (length && log_directory[length - 1] != '\\' && log_directory[length - 1] != '/') {
            log_directory[length] = '\\';
            log_directory[length + 1] = '\0';
        }
    }
    if (suffix) copy_text(log_suffix, sizeof log_suffix, suffix);
    if (on != -1) logging_on = on;
}

int get_session_log_options(char* directory_out, int size) {
    if (directory_out && size > 0) copy_text(directory_out, static_cast<size_t>(size), log_directory);
    return logging_on;
}

bool session_logging_on() { return logging_on != 0; }

void set_connection_log(tcp_connection* connection, const char* path, int on) {
    if (!connection) return;
    if (path) copy_text(connection->log_path, sizeof connection->log_path, path);
    if (on != -1) connection->log_on = on != 0;
}

void mask_credentials(const char* text, char* out, size_t size) {
    // "PASS secret", "APOP user digest", "AUTH PLAIN credentials": the
    // command (and for APOP the user, for AUTH the mechanism) stays, the
    // rest becomes "****". The line end stays as it was.
    const char* keep_end = nullptr;
    if (starts_with_word(text, "PASS")) {
        keep_end = text + 5;
    } else if (starts_with_word(text, "APOP") || starts_with_word(text, "AUTH")) {
        const char* p = text + 5;
        while (*p == ' ') ++p;
        while (*p && *p != ' ' && *p != '\r' && *p != '\n') ++p;
        keep_end = *p == ' ' ? p + 1 : nullptr;
    }
    if (!keep_end) {
        copy_text(out, size, text);
        return;
    }
    const char* line_end = keep_end + std::strcspn(keep_end, "\r\n");
    std::snprintf(out, size, "%.*s****%s", static_cast<int>(keep_end - text), text, line_end);
}

int tcp_log(tcp_connection* connection, const char* format, ...) {
    if (!connection || !connection->log_on) return 0;
    if (!connection->log_path[0]) {
        if (!log_directory[0]) return 0;
        unsigned number = static_cast<unsigned>(InterlockedIncrement(&file_counter)) & 0xFFFF;
        std::snprintf(connection->log_path, sizeof connection->log_path, "%sTCP%.4X.%s", log_directory, number,
                      log_suffix);
    }
    char text[1200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    SYSTEMTIME now;
    GetLocalTime(&now);
    FILE* file = std::fopen(connection->log_path, "ab");
    if (!file) return 0;
    int written = std::fprintf(file, "%02d:%02d:%02d.%03ld: ", now.wHour, now.wMinute, now.wSecond,
                               static_cast<long>(GetTickCount() % 1000));
    for (const char* p = text; *p; ++p) {
        if (*p == '\r') {
            written += std::fprintf(file, "<cr>");
        } else if (*p == '\n') {
            written += std::fprintf(file, "<lf>");
        } else {
            std::fputc(*p, file);
            ++written;
        }
    }
    std::fputs("\r\n", file);
    std::fclose(file);
    return written + 2;
}
