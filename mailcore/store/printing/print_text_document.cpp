/*
 * Prints a text or message line by line onto pages of a device context. If reflow is asked for,
 * the input is first re-wrapped into a temporary copy, which is then printed in its place. The
 * print loop decides what each line is (hidden or formatted header, quote, plain text, start of an
 * enclosure) and asks the page writer for a position before it draws. The page writer owns fonts,
 * page breaks, footers and the print job, and its destructor undoes whatever was set up, so the
 * loop can return at any point.
 */
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mailcore/engine/dates/date_texts.h"
#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/resource/resource_file.h"
#include "mailcore/engine/text/reflow.h"
#include "mailcore/store/mime/encoded_words.h"
#include "mailcore/store/parts/part_lines.h"
#include "mailcore/store/printing/print_options.h"

namespace {

constexpr int kHeaderFieldItem = 36;
constexpr int kLineKept = 150;        // 149 characters of a line are printed
constexpr int kReflowLineKept = 4096;
constexpr int kReflowWidth = 70;
constexpr int kMaxBlankRun = 35;
constexpr const char* kBinhexMarker = "(THIS FILE MUST BE CONVERTED WITH BINHEX";

// The prefix is matched against the start of a header line without regard to case; the label is
// what gets printed in its place.
struct header_field {
    std::string prefix;
    std::string label;
};

// The header-field table of the resource data file: an i16 count, then
// 60-byte entries of a 30-byte prefix and a 30-byte label.
bool load_header_fields(std::vector<header_field>& fields) {
    unsigned length = 0;
    auto* item = static_cast<unsigned char*>(load_resource_item(kHeaderFieldItem, 0, nullptr, &length));
    if (!item) return false;
    // The count is read byte by byte, low byte first; an item shorter than two bytes counts as
    // empty.
    int count = length >= 2 ? static_cast<int16_t>(item[0] | (item[1] << 8)) : 0;
    // An entry is taken only if all its 60 bytes are there: two entries need 122 bytes, so an item
    // of 121 yields one whatever its count says.
    for (int i = 0; i < count && 2u + 60u * (i + 1) <= length; ++i) {
        const char* entry = reinterpret_cast<const char*>(item + 2 + 60 * i);
        // strnlen is needed because a prefix or label that fills its 30 bytes has no terminator.
        header_field field{std::string(entry, strnlen(entry, 30)), std::string(entry + 30, strnlen(entry + 30, 30))};
        while (!field.label.empty() && field.label.back() == ' ') field.label.pop_back();
        fields.push_back(field);
    }
    tracked_free(item);
    return count > 0;
}

// A body line that starts an enclosure ends what is printed.
bool starts_enclosure(const char* line) {
    if (_strnicmp(line, kBinhexMarker, strlen(kBinhexMarker)) == 0) return true;
    // The digit tells a uuencode header from prose: "begin 644 a.txt" matches, "begin the work"
    // does not.
    return strncmp(line, "begin ", 6) == 0 && isdigit(static_cast<unsigned char>(line[6]));
}

void default_text_output(HDC device, int x, int y, const char* text, int length, const print_options*) {
    TabbedTextOutA(device, x, y, text, length, 0, nullptr, x);
}

// The profile entry has the form "name,driver,port", and only the part before the first comma is
// wanted. The result is empty when no default printer is set, which makes begin fail.
std::string default_printer() {
    char device[512];
    GetProfileStringA("windows", "device", "", device, sizeof device);
    std::string name = device;
    size_t comma = name.find(',');
    return comma == std::string::npos ? name : name.substr(0, comma);
}

// Pages on a device context in 0.1 mm units (y grows upwards, so lines go
// to negative y).
class page_writer {
public:
    ~page_writer() { release(); }

    // Sets up the device, then the fonts, then the measurements that depend on them, and only then
    // starts the job and page one. It may return false half-way: release checks each item before
    // undoing it.
    bool begin(print_options* options) {
        options_ = options;
        if (options->device) {
            dc_ = options->device;
        } else {
            std::string printer = options->printer && *options->printer ? options->printer : default_printer();
            if (printer.empty()) return false;
            dc_ = CreateDCA("WINSPOOL", printer.c_str(), nullptr, nullptr);
            if (!dc_) return false;
            own_dc_ = true;
        }
        // A device passed in by the caller gets its mapping mode and other settings back through
        // this saved state.
        saved_ = SaveDC(dc_);
        SetMapMode(dc_, MM_LOMETRIC);
        SetBkMode(dc_, TRANSPARENT);
        const char* face = options->font_face[0] ? options->font_face : "Arial";
        // The point size counts only together with a face name; without one it is Arial at 12
        // points.
        int points = options->font_face[0] && options->point_size > 0 ? options->point_size : 12;
        // One inch is 254 units and 72 points, so 12 points give 42 units and 10 points give 35.
        int height = points * 254 / 72;
        bool italic = (options->font_flags & 2) != 0;
        int weight = (options->font_flags & 1) ? FW_BOLD : FW_NORMAL;
        // The negative height asks for the character height itself, without the internal leading.
        normal_ = CreateFontA(-height, 0, 0, 0, weight, italic, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
        bold_ = CreateFontA(-height, 0, 0, 0, FW_BOLD, italic, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
        italic_ = CreateFontA(-height, 0, 0, 0, weight, TRUE, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
        if (!normal_ || !bold_ || !italic_) return false;
        original_font_ = SelectObject(dc_, normal_);
        SIZE extent{};
        // This sample label sets the width of the label column; values start 100 units (10 mm) to
        // its right. The normal font must already be selected, as the line height comes from the
        // same measurement.
        GetTextExtentPoint32A(dc_, "ORGANIZATION:", 13, &extent);
        line_height_ = extent.cy > 0 ? extent.cy : height;
        value_x_ = options->left_margin * 10 + extent.cx + 100;
        options->left_position = static_cast<int16_t>(options->left_margin * 10);
        page_height_ = GetDeviceCaps(dc_, VERTSIZE) * 10;
        page_width_ = GetDeviceCaps(dc_, HORZSIZE) * 10;
        top_ = options->top_margin * 10;
        footers_ = (options->flags & PRINT_FOOTERS) != 0;
        if (own_dc_) {
            DOCINFOA document{};
            document.cbSize = sizeof document;
            document.lpszDocName = "Tolvane";
            if (StartDocA(dc_, &document) <= 0) return false;
            // Set only once the job has started, so release never aborts a document that was not
            // begun.
            in_document_ = true;
        }
        return start_page();
    }

    // Makes room for one more line, starting a new page when this one is
    // full; the line's y.
    int next_line_y() {
        // With a page height of 2970, a top margin of 200, lines of 50 and footers, the limit is
        // 2970 - 200 - 100 = 2670, which holds 49 lines. The top margin is also kept free at the
        // bottom.
        int limit = page_height_ - top_ - (footers_ ? 2 * line_height_ : 0);
        // The test for lines_ > 0 lets a page take at least one line, however large the margins;
        // without it the first call could eject an empty page.
        if (lines_ > 0 && top_ + (lines_ + 1) * line_height_ > limit) {
            end_page();
            start_page();
        }
        // The count rises after use, so the first line sits at the top margin. With a margin of
        // 200 and lines of 50, the third is at -300.
        return -(top_ + line_height_ * lines_++);
    }

    void text(int x, int y, const char* text, int length, HGDIOBJ font) {
        SelectObject(dc_, font);
        (options_->text_output ? options_->text_output : default_text_output)(dc_, x, y, text, length, options_);
        // The normal font is put back each time because the footer measures its texts with
        // whatever font is selected.
        SelectObject(dc_, normal_);
    }

    int left() const { return options_->left_margin * 10; }
    int value_x() const { return value_x_; }
    HGDIOBJ normal() const { return normal_; }
    HGDIOBJ bold() const { return bold_; }
    HGDIOBJ italic() const { return italic_; }

    // Ends the last page, footer included, before closing the job. The document mark is cleared
    // first, so the destructor does not abort a second time after a failed EndDoc.
    bool finish() {
        end_page();
        if (!in_document_) return true;
        in_document_ = false;
        if (EndDoc(dc_) > 0) return true;
        AbortDoc(dc_);
        return false;
    }

private:
    // On a borrowed device a page is only a new count; no page is started there and drawing begins
    // again at the top.
    bool start_page() {
        ++page_;
        lines_ = 0;
        return !own_dc_ || StartPage(dc_) > 0;
    }

    void end_page() {
        // The footer must be drawn before EndPage, while the page is still open.
        if (footers_) footer();
        if (own_dc_) EndPage(dc_);
    }

    void footer() {
        // With the same numbers as in next_line_y, the footer text is at -2720 and the rule at
        // -2695, half a line above it. The body ends by -2670, so the two do not meet.
        int bottom = -(page_height_ - top_ - line_height_);
        int rule = bottom + line_height_ / 2;
        int right = page_width_ - left();
        MoveToEx(dc_, left(), rule, nullptr);
        LineTo(dc_, right, rule);
        if (options_->footer_text && *options_->footer_text)
            text(left(), bottom, options_->footer_text, static_cast<int>(strlen(options_->footer_text)), normal_);
        char number[32];
        int length = snprintf(number, sizeof number, "-- %d --", page_);
        SIZE extent{};
        GetTextExtentPoint32A(dc_, number, length, &extent);
        // Centred between the margins by subtracting the measured width; the date below is set
        // flush with the right margin in the same way.
        text((left() + right - extent.cx) / 2, bottom, number, length, normal_);
        char date[64];
        make_date_header(date, sizeof date);
        const char* value = strncmp(date, "Date: ", 6) == 0 ? date + 6 : date;
        GetTextExtentPoint32A(dc_, value, static_cast<int>(strlen(value)), &extent);
        text(right - extent.cx, bottom, value, static_cast<int>(strlen(value)), normal_);
    }

    // The order matters: the job is aborted while the device still exists, and the fonts are
    // deselected before they are deleted, since GDI does not delete a font in use. A borrowed
    // device is restored but not deleted.
    void release() {
        if (in_document_) AbortDoc(dc_);
        if (dc_ && original_font_) SelectObject(dc_, original_font_);
        if (dc_ && saved_) RestoreDC(dc_, saved_);
        for (HGDIOBJ font : {normal_, bold_, italic_})
            if (font) DeleteObject(font);
        if (own_dc_ && dc_) DeleteDC(dc_);
        dc_ = nullptr;
    }

    print_options* options_ = nullptr;
    HDC dc_ = nullptr;
    bool own_dc_ = false;
    bool in_document_ = false;
    int saved_ = 0;
    HGDIOBJ normal_ = nullptr, bold_ = nullptr, italic_ = nullptr, original_font_ = nullptr;
    int line_height_ = 0, value_x_ = 0, page_height_ = 0, page_width_ = 0, top_ = 0;
    bool footers_ = false;
    // Lines used on the current page, not in the document; start_page sets it back to zero.
    int page_ = 0, lines_ = 0;
};

// The re-wrapped copy of the text (flag 0x02) in a temporary file.
// The one context the re-wrapper hands both callbacks.
struct reflow_source {
    msgfile_handle handle;
    FILE* output;
    std::string line;
    // Index of the next character to hand out from line; once it reaches the end, another line is
    // read.
    size_t at = 0;
    // Once set it stays set, so further calls keep returning -1 without touching the handle.
    bool ended = false;
    int blanks = 0;
};

// Feeds the re-wrapper one character at a time from a buffered line, and -1 at the end of the
// input or at the start of an enclosure.
int reflow_next_char(void* context) {
    auto* source = static_cast<reflow_source*>(context);
    for (;;) {
        if (source->ended) return -1;
        if (source->at < source->line.size()) {
            char c = source->line[source->at++];
            if (c == ' ') {
                // Drops the spaces after the 35th in a row: a run of 40 comes out as 35. Any other
                // character, a newline included, starts the count again.
                if (++source->blanks > kMaxBlankRun) continue;
            } else {
                source->blanks = 0;
            }
            // Through unsigned char, byte 0xFF is returned as 255 and cannot be taken for the end
            // mark -1.
            return static_cast<unsigned char>(c);
        }
        char head[kReflowLineKept];
        part_line line;
        if (!read_part_line(source->handle, head, sizeof head, &line) || starts_enclosure(head)) {
            source->ended = true;
            return -1;
        }
        skip_rest_of_line(source->handle, &line);
        source->line.assign(head, static_cast<size_t>(line.kept));
        // The newline is added back here, so an empty line still reaches the re-wrapper as one
        // character.
        source->line += '\n';
        source->at = 0;
    }
}

void reflow_write_line(void* context, const char* line) {
    FILE* output = static_cast<reflow_source*>(context)->output;
    fputs(line, output);
    fputc('\n', output);
}

bool write_reflowed_copy(msgfile_handle handle, bool message, const char* path) {
    FILE* output = counted_fopen(path, "wb");
    if (!output) return false;
    // The header is copied line by line in full length, up to and including the empty line.
    // Re-wrapping would break its fields, and print_lines needs the empty line to find the body.
    // The handle is then at the body, where the re-wrapper starts.
    if (message) {
        char head[kReflowLineKept];
        part_line line;
        while (read_part_line(handle, head, sizeof head, &line)) {
            fwrite(head, 1, static_cast<size_t>(line.kept), output);
            copy_rest_of_line(handle, &line, output);
            fputc('\n', output);
            if (line.kept == 0) break;
        }
    }
    reflow_source source;
    source.handle = handle;
    source.output = output;
    reflow_text(&source, reflow_write_line, reflow_next_char, "+>!#]}", 0, kReflowWidth);
    // Read before the close, which ends the stream; a failed close also makes the copy unusable.
    bool written = !ferror(output);
    return counted_fclose(output) == 0 && written;
}

int print_lines(msgfile_handle handle, print_options* options) {
    const uint32_t flags = options->flags;
    const bool message = (flags & PRINT_MESSAGE) != 0;
    // Hiding the header wins when both header flags are set. Without PRINT_MESSAGE neither has an
    // effect.
    const bool skip_header = message && (flags & PRINT_NO_HEADER);
    const bool formatted = message && !skip_header && (flags & PRINT_FORMATTED_HEADER);
    std::vector<header_field> fields;
    // Loaded before the printer is opened, so a missing table leaves no print job behind.
    if (formatted && !load_header_fields(fields)) return 0;

    page_writer pages;
    if (!pages.begin(options)) return 0;
    bool in_header = message;
    bool previous_printed = false;
    char head[kLineKept];
    part_line line;
    while (read_part_line(handle, head, sizeof head, &line)) {
        skip_rest_of_line(handle, &line);
        // Lines of a hidden or formatted header are dealt with entirely in this block. The empty
        // line that ends the header is swallowed here, whereas an unformatted header falls through
        // and has it printed.
        if (in_header && (skip_header || formatted)) {
            if (line.kept == 0) {
                in_header = false;
                continue;
            }
            if (skip_header) continue;
            // Digits at the start of the line are passed over before matching: "12Subject: x" is
            // treated as "Subject: x".
            const char* text = head;
            while (isdigit(static_cast<unsigned char>(*text))) ++text;
            char decoded[1024];
            // Decoding is tried only on lines containing "=?"; if it does not return 1, the raw
            // text is used.
            if (strstr(text, "=?") && decode_header_text(decoded, text) == 1) text = decoded;
            if (*text == ' ' || *text == '\t') {
                // A continuation follows the fate of its field: it is dropped if the field was not
                // printed.
                if (!previous_printed || (flags & PRINT_NO_CONTINUATIONS)) continue;
                while (*text == ' ' || *text == '\t') ++text;
                int y = pages.next_line_y();
                // The limit is applied again because decoded text can be longer than the line
                // buffer.
                pages.text(pages.value_x(), y, text, static_cast<int>(strnlen(text, kLineKept - 1)), pages.bold());
                continue;
            }
            // Cleared before the search, so a field missing from the table hides its continuation
            // lines too.
            previous_printed = false;
            for (const header_field& field : fields) {
                if (field.prefix.empty() || _strnicmp(text, field.prefix.c_str(), field.prefix.size()) != 0) continue;
                const char* value = strchr(text, ':');
                // Normally the value begins after the first colon; without a colon it begins right
                // after the matched prefix.
                value = value ? value + 1 : text + field.prefix.size();
                while (*value == ' ' || *value == '\t') ++value;
                int y = pages.next_line_y();
                pages.text(pages.left(), y, field.label.c_str(), static_cast<int>(field.label.size()), pages.normal());
                pages.text(pages.value_x(), y, value, static_cast<int>(strnlen(value, kLineKept - 1)), pages.bold());
                previous_printed = true;
                // The first matching entry wins, so the order of the table matters where one
                // prefix begins another.
                break;
            }
            continue;
        }
        if (in_header && line.kept == 0) in_header = false;
        // Tested only in the body, so a header line cannot stop the print. Plain text has no
        // header and is tested from its first line. Nothing after the enclosure's first line is
        // printed.
        if (!in_header && starts_enclosure(head)) break;
        bool quote = message && (flags & PRINT_QUOTES_ITALIC) && head[0] == '>';
        int y = pages.next_line_y();
        pages.text(pages.left(), y, head, line.kept, quote ? pages.italic() : pages.normal());
    }
    return pages.finish() ? 1 : 0;
}

}  // namespace

int print_text_document(msgfile_handle handle, print_options* options) {
    if (!options || handle <= 0) return 0;
    if (!(options->flags & PRINT_REFLOW)) return print_lines(handle, options);
    char copy[MAX_PATH];
    if (!make_temp_file_name(copy, sizeof copy)) return 0;
    int result = 0;
    if (write_reflowed_copy(handle, (options->flags & PRINT_MESSAGE) != 0, copy)) {
        msgfile_handle reflowed = msgfile_open(copy, 0);
        // The flags are passed on unchanged, so the copied header is still hidden or formatted in
        // this second reading.
        if (reflowed > 0) {
            result = print_lines(reflowed, options);
            msgfile_close(reflowed);
        }
    }
    // Reached whether or not the copy or the print succeeded, so the temporary file does not stay
    // behind.
    DeleteFileA(copy);
    return result;
}
