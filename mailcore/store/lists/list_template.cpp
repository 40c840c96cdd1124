/*
 * Copies a template into an output file while filling in its tilde codes, piece by piece: fgets
 * hands over at most 1023 characters at a time, and the expanded text gathers in a string that
 * lives across pieces. It is written once the template line ends, a parameter cuts it or the file
 * ends, so a long template line arrives in several pieces but leaves as one. The result also tells
 * whether the template had bytes of 128 or more; bytes brought in by parameters are not counted.
 */
#include "mailcore/store/lists/list_template.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/dates/date_texts.h"
#include "mailcore/engine/files/counted_files.h"

namespace {

constexpr size_t kLineLimit = 1023;

// Appends a parameter; true when it held a line end (the rest of the
// template line is then dropped).
bool append_parameter(std::string* line, const char* value) {
    // A null parameter adds nothing and does not cut the line.
    if (!value) return false;
    size_t length = std::strcspn(value, "\r\n");
    line->append(value, length);
    return value[length] != '\0';
}

}  // namespace

int expand_list_template(const char* template_path, const char* output_path, const char* const parameters[10]) {
    FILE* in = template_path && *template_path ? counted_fopen(template_path, "rb") : nullptr;
    if (!in) return 0;
    // Opened after the template, so a template that cannot be opened leaves an existing output
    // file untouched.
    FILE* out = counted_fopen(output_path, "w");
    if (!out) {
        counted_fclose(in);
        return 0;
    }
    bool eight_bit = false;
    char buffer[1024];
    std::string line;
    bool at_line_start = true;
    while (std::fgets(buffer, sizeof buffer, in)) {
        size_t length = std::strlen(buffer);
        bool whole = length && buffer[length - 1] == '\n';
        while (length && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r')) buffer[--length] = '\0';
        for (size_t i = 0; i < length; ++i) eight_bit |= static_cast<unsigned char>(buffer[i]) >= 128;
        // A ";" that merely begins a later piece of a long line is ordinary text, hence the test
        // of at_line_start.
        bool comment = at_line_start && buffer[0] == ';';
        at_line_start = whole;
        if (comment) {
            if (!whole) {  // the rest of a long comment line
                int c;
                while ((c = std::fgetc(in)) != EOF && c != '\n') {
                }
                at_line_start = true;
            }
            continue;
        }
        bool cut = false;
        for (size_t i = 0; i < length && !cut; ++i) {
            if (buffer[i] != '~') {
                line += buffer[i];
                continue;
            }
            char code = ++i < length ? buffer[i] : '\0';
            // Clearing bit 0x20 lets "~p0" work like "~P0". It also turns "~" (0x7E) into "^"
            // (0x5E), so the doubled tilde is tested under default on the unmasked code.
            switch (code & ~0x20) {
            case 'P':
                if (i + 1 < length && buffer[i + 1] >= '0' && buffer[i + 1] <= '9') {
                    cut = append_parameter(&line, parameters ? parameters[buffer[++i] - '0'] : nullptr);
                }
                break;
            case 'H':
            case 'N': line += local_mail_config().myname; break;
            case 'D': {
                char date[96];
                make_date_header(date, sizeof date);
                const char* text = std::strncmp(date, "Date: ", 6) == 0 ? date + 6 : date;
                line += text;
                break;
            }
            default:
                if (code == '~') line += '~';
                break;
            }
        }
        // Applied after each piece, so the gathered line stays within 1023 characters however much
        // the parameters add; the excess is dropped.
        if (line.size() > kLineLimit) line.resize(kLineLimit);
        // When the piece already held the line end there is nothing left to pass over, and reading
        // on would swallow the next template line.
        if (cut && !whole) {
            int c;
            while ((c = std::fgetc(in)) != EOF && c != '\n') {
            }
            at_line_start = true;
        }
        if (whole || cut || std::feof(in)) {
            std::fprintf(out, "%s\n", line.c_str());
            line.clear();
        }
    }
    // A last line of exactly 1023 characters without a line end fills the buffer before the end of
    // file is noticed, so the loop leaves it unwritten.
    if (!line.empty()) std::fprintf(out, "%s\n", line.c_str());
    // Flushing before the close brings out write errors that buffering would hide.
    bool written = std::fflush(out) == 0 && !std::ferror(out);
    counted_fclose(in);
    counted_fclose(out);
    if (!written) return 0;
    return eight_bit ? 2 : 1;
}
