/*
 * Expands a template file line by line into an output file. expand_notification_template_at opens
 * both files, reads lines with read_template_line and hands each to one template_writer, which
 * gathers plain text and short values in a string and writes it as CR LF lines. Codes for whole
 * blocks first write the gathered text, then copy the job's message or the extra file straight to
 * the output. The result is known only after the output is closed, since buffered data may fail to
 * reach the disk until then.
 */
#include "mailcore/store/templates/notification_template.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/core/core_settings.h"
#include "mailcore/engine/dates/date_texts.h"
#include "mailcore/engine/delivery/message_header.h"
#include "mailcore/engine/files/counted_files.h"
#include "mailcore/store/headers/reply_address.h"

namespace {

constexpr long kBodyLineLimit = 32767;
constexpr int kAddressSize = 256;

enum class message_block { body, first_lines, whole };

// Serves one expansion. It keeps the pointers it is given without owning them, so the output, the
// job and the parameters must outlive it. The boundary is built once, which makes every ~Y of a
// template agree.
class template_writer {
public:
    template_writer(FILE* output, const char* extra_file, job_record* job, const char* const* parameters,
                    unsigned long ticks)
        : output_(output), extra_file_(extra_file), job_(job), parameters_(parameters) {
        char text[32];
        // Upper-case hex without padding: a tick count of 255 gives "Part_Boundary-FF".
        std::snprintf(text, sizeof text, "Part_Boundary-%lX", ticks);
        boundary_ = text;
    }

    void expand_line(const std::string& line) {
        if (!line.empty() && line[0] == ';') return;
        std::string out;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] != '~') {
                out += line[i];
                continue;
            }
            // A single "~" at the end of the line gives nothing, and the text before it is still
            // written.
            if (++i >= line.size()) break;
            // Codes work in either case. The cast is needed because toupper is undefined for
            // negative char values.
            char code = static_cast<char>(std::toupper(static_cast<unsigned char>(line[i])));
            switch (code) {
            case '~': out += '~'; break;
            case 'A': if (job_) out += header_value("To"); break;
            case 'S': if (job_) out += header_value("Subject"); break;
            case 'T': out += reply_address(); break;
            case 'D': out += date_text(); break;
            case 'H':
            case 'N': out += current_core_run_settings().myname; break;
            case 'Y': out += boundary_; break;
            case 'P':
                // The digit is consumed only when it is there: "~P3" takes entry 3, while "~Px"
                // leaves the "x" as plain text.
                if (i + 1 < line.size() && line[i + 1] >= '0' && line[i + 1] <= '9') {
                    int index = line[++i] - '0';
                    const char* value = parameters_ ? parameters_[index] : nullptr;
                    // A value with line ends closes the template line: "X: ~P1 end" with "a\nb"
                    // writes "X: a" and "b", and " end" is dropped.
                    if (value && std::strpbrk(value, "\r\n")) {
                        out += value;
                        write_text_lines(out);
                        return;
                    }
                    if (value) out += value;
                }
                break;
            case 'B': case 'G': case 'M': case 'R':
                // The test keeps a template line that holds only a block code from putting an
                // empty line before the block.
                if (!out.empty()) write_text_lines(out);
                if (code == 'R') {
                    copy_extra_file();
                } else if (job_) {
                    copy_message(code == 'B' ? message_block::body
                                 : code == 'G' ? message_block::first_lines : message_block::whole);
                }
                return;
            default: break;
            }
        }
        // Reached with empty text as well, so an empty template line still gives an empty output
        // line, such as the one that separates headers from body.
        write_text_lines(out);
    }

private:
    void put(const char* data, size_t length) { std::fwrite(data, 1, length, output_); }
    void put_line_end() { put("\r\n", 2); }

    // The text as lines, each ended by CR LF whatever ended it before.
    void write_text_lines(const std::string& text) {
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find_first_of("\r\n", start);
            if (end == std::string::npos) {
                put(text.data() + start, text.size() - start);
                put_line_end();
                return;
            }
            put(text.data() + start, end - start);
            put_line_end();
            // CR LF counts as one line end, and so does a lone CR or LF.
            if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
            start = end + 1;
            // Text that finishes with a line end gets no extra empty line: "a\n" writes one line,
            // not two.
            if (start == text.size()) return;
        }
    }

    std::string header_value(const char* name) { return find_job_header(job_, name); }

    std::string reply_address() {
        char address[kAddressSize];
        return job_ && get_reply_address(job_, address, sizeof address) ? address : "";
    }

    static std::string date_text() {
        char date[64];
        make_date_header(date, sizeof date);
        const char* value = date;
        // The header name is cut off because the template supplies its own text around ~D.
        if (std::strncmp(value, "Date: ", 6) == 0) value += 6;
        return value;
    }

    // Only the body block skips header pieces, so the first_lines count includes the header lines.
    // A limit of -1 means no limit.
    void copy_message(message_block block) {
        long limit = block == message_block::body          ? kBodyLineLimit
                     : block == message_block::first_lines ? current_core_config().returnlines
                                                           : -1;
        long lines = 0;
        for_each_message_piece(job_, [&](const message_piece& piece) {
            if (block == message_block::body && piece.header) return true;
            if (limit >= 0 && lines >= limit) return false;
            put(piece.text.data(), piece.text.size());
            // A long line can come in several pieces. Only the piece that ends the line counts, so
            // the limit is in lines, not pieces.
            if (piece.ends) {
                put_line_end();
                ++lines;
            }
            return true;
        });
    }

    void copy_extra_file() {
        if (!extra_file_) return;
        FILE* extra = counted_fopen(extra_file_, "rb");
        if (!extra) return;
        char buffer[4096];
        // fgets returns at most 4,095 bytes, so a longer line arrives in parts and gets CR LF only
        // after its last one. line_open remembers a final line without a line end, which is closed
        // after the loop.
        bool line_open = false;
        while (std::fgets(buffer, sizeof buffer, extra)) {
            size_t length = std::strlen(buffer);
            bool ends = length > 0 && buffer[length - 1] == '\n';
            if (ends) --length;
            if (length > 0 && buffer[length - 1] == '\r') --length;
            put(buffer, length);
            if (ends) put_line_end();
            line_open = !ends;
        }
        if (line_open) put_line_end();
        counted_fclose(extra);
    }

    FILE* output_;
    const char* extra_file_;
    job_record* job_;
    const char* const* parameters_;
    std::string boundary_;
};

// One template line without its line end; false at the end of the file.
bool read_template_line(FILE* input, std::string& line, bool& eight_bit) {
    line.clear();
    int c;
    // Tells an empty line from the end of the file: "\n" returns true with an empty line, and a
    // last line without a line end is still returned.
    bool any = false;
    while ((c = std::fgetc(input)) != EOF) {
        any = true;
        if (c == '\n') break;
        // Set but not cleared here, so the flag covers the whole template, comment lines included.
        // Inserted values do not affect it.
        if (c >= 128) eight_bit = true;
        if (c != '\r') line += static_cast<char>(c);
    }
    return any;
}

}  // namespace

int expand_notification_template_at(const char* template_path, const char* output_path, const char* extra_file,
                                    job_record* job, const char* const* parameters, unsigned long ticks) {
    if (!template_path || !output_path) return TEMPLATE_NOT_OPENED;
    // The template is opened first, so a missing one does not create or empty the output file.
    FILE* input = counted_fopen(template_path, "rb");
    if (!input) return TEMPLATE_NOT_OPENED;
    FILE* output = counted_fopen(output_path, "wb");
    if (!output) {
        counted_fclose(input);
        return TEMPLATE_NOT_OPENED;
    }
    template_writer writer(output, extra_file, job, parameters, ticks);
    bool eight_bit = false;
    std::string line;
    while (read_template_line(input, line, eight_bit)) writer.expand_line(line);
    counted_fclose(input);
    // The error state must be read before the close ends the stream. The close flushes the
    // remaining data and can fail by itself, so both results count.
    bool written = !std::ferror(output);
    if (counted_fclose(output) != 0 || !written) {
        DeleteFileA(output_path);
        return TEMPLATE_NOT_OPENED;
    }
    return eight_bit ? TEMPLATE_DONE_8BIT : TEMPLATE_DONE;
}

int expand_notification_template(const char* template_path, const char* output_path, const char* extra_file,
                                 job_record* job, const char* const* parameters) {
    return expand_notification_template_at(template_path, output_path, extra_file, job, parameters,
                                           GetTickCount());
}
