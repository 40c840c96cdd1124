/*
 * Builds a notice's text in two passes. The template is first copied to a temporary file with its
 * codes rewritten, then that copy goes to the notification template expander together with the
 * values the rewritten codes refer to. The P_ numbers tie the passes together: the digit written
 * after ~P is the index into the parameter array. Once the temporary copy has a name, it is
 * deleted on success and on failure alike.
 */
#include "mailcore/engine/notify/notice_template.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "mailcore/engine/delivery/message_header.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/store/templates/notification_template.h"

namespace {

constexpr size_t kTextLimit = 255;

// The digits that translate() writes after ~P must equal these values, so a change here needs the
// same change there.
enum : int { P_EXTRA = 0, P_RECIPIENT = 1, P_FROM = 2, P_REPLY_TO = 3, P_EMPTY = 9 };

// A parameter on one line: a line end in it would cut the template line.
std::string one_line(const std::string& text, size_t limit) {
    // The limit is applied before the leading blanks are dropped, so they count towards it. For
    // example, CR LF, "a", CR LF, "b" becomes "a", two blanks, "b".
    std::string out = text.substr(0, limit);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    size_t start = out.find_first_not_of(" \t");
    return start == std::string::npos ? "" : out.substr(start);
}

// The notice template rewritten in the expander's codes. A leading ';' is
// text here, not a comment, so an empty parameter goes before it.
bool translate(const char* template_path, const char* translated_path) {
    FILE* in = fopen(template_path, "rb");
    if (!in) return false;
    FILE* out = fopen(translated_path, "wb");
    if (!out) {
        fclose(in);
        return false;
    }
    bool line_start = true;
    int c;
    while ((c = fgetc(in)) != EOF) {
        if (line_start && c == ';') fputs("~P9", out);
        line_start = c == '\n';
        if (c != '~') {
            fputc(c, out);
            continue;
        }
        int code = fgetc(in);
        if (code == EOF) break;
        switch (std::toupper(code)) {
        case 'A': fputs("~P0", out); break;
        case 'T': fputs("~P1", out); break;
        case 'F': fputs("~P2", out); break;
        case 'X': fputs("~P3", out); break;
        // These codes mean the same to the expander and pass through with their case kept: "~b"
        // stays "~b", while "~a" becomes "~P0".
        case 'B': case 'D': case 'G': case 'M': case 'N': case 'R': case 'S': case 'Y': case '~':
            fputc('~', out);
            fputc(code, out);
            break;
        // A '~' at the end of a line is dropped but the line end is kept, and line_start is set by
        // hand because c still holds the '~'. Otherwise a ';' opening the next line would miss its
        // ~P9.
        case '\n':
            fputc('\n', out);
            line_start = true;
            break;
        default: break;  // any other code gives nothing
        }
    }
    fclose(in);
    // The error flag has to be read while the stream is open; fclose can still fail when it writes
    // out the last buffer, so both are checked.
    bool written = !ferror(out);
    return fclose(out) == 0 && written;
}

}  // namespace

int expand_notice_template(const char* template_path, const char* output_path, job_record* job,
                           const char* report_path, const char* recipient, const char* extra) {
    if (!template_path || !*template_path || !output_path) return 0;
    char translated[MAX_PATH];
    if (!make_temp_file_name(translated, sizeof translated)) return 0;
    if (!translate(template_path, translated)) {
        DeleteFileA(translated);
        return 0;
    }
    std::string values[kTemplateParameterCount];
    values[P_EXTRA] = extra && *extra ? one_line(extra, kTextLimit) : "[Address unavailable]";
    values[P_RECIPIENT] = one_line(recipient ? recipient : "", kTextLimit);
    // Header values are not cut at kTextLimit as the two texts are; without a job both stay empty.
    if (job) {
        values[P_FROM] = one_line(find_job_header(job, "From"), std::string::npos);
        values[P_REPLY_TO] = one_line(find_job_header(job, "Reply-To"), std::string::npos);
    }
    const char* parameters[kTemplateParameterCount] = {};
    // The pointers are taken after all values are set, because a later assignment could move a
    // string's buffer. Slot P_EMPTY stays null; slots without a value point to an empty string.
    for (int i = 0; i < kTemplateParameterCount; ++i)
        if (i != P_EMPTY) parameters[i] = values[i].c_str();
    int result = expand_notification_template(translated, output_path, report_path, job, parameters);
    DeleteFileA(translated);
    return result == TEMPLATE_NOT_OPENED ? 0 : 1;
}
