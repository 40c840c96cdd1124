/*
 * Prepares a message for the text printer and hands it over as one file. A multipart message
 * becomes a temporary file with its main text under the outer header, followed by a list of the
 * other sections. A single-part MIME message is decoded to a temporary file if a formatted header
 * is wanted, and anything else is printed from its own file. The temporary file lives until
 * printing ends. A second entry point takes loose arguments, builds the options from them and
 * prints either a message or plain text.
 */
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/store/formats/format_module.h"
#include "mailcore/store/headers/summary_scan.h"
#include "mailcore/store/mime/mime_header.h"
#include "mailcore/store/parts/attachment_entries.h"
#include "mailcore/store/parts/part_files.h"
#include "mailcore/store/printing/print_options.h"

namespace {

// The label of a part in the list of other sections.
std::string summary_label(const attachment_entry& entry) {
    // A label already stored in the entry wins; the names below are only for entries without one.
    // Images other than GIF and JPEG fall through to the content type.
    if (entry.type_label[0]) return entry.type_label;
    const message_part& part = *entry.part;
    switch (part.type) {
    case PART_MESSAGE: return "E-Mail message";
    case PART_APPLICATION: return "Binary data";
    case PART_IMAGE:
        if (part.subtype == PART_GIF) return "GIF image";
        if (part.subtype == PART_JPEG) return "JPEG image";
        break;
    case PART_TEXT: return part.subtype == PART_HTML ? "HTML Data" : "Text";
    default: break;
    }
    char type[128];
    attachment_content_type(&entry, type, sizeof type);
    return type[0] ? type : "[Type unknown]";
}

// The main text with the outer header, then a list of the other parts.
bool write_summary(const char* message_path, const char* path) {
    message_parts context{};
    list_header entries{};
    attachment_entry* main_text = find_main_text_part(message_path, &context, &entries);
    // The main text is written first and the file then reopened for appending, so the list lands
    // after it.
    bool done = main_text && save_attachment_entry(&context, main_text, path, EXTRACT_WITH_HEADER);
    FILE* output = done ? counted_fopen(path, "ab") : nullptr;
    if (output) {
        fputs("\r\n\r\n", output);
        fputs(std::string(51, '-').c_str(), output);
        fputs("\r\nAttachments or other sections of this message:\r\n\r\n", output);
        int inside_message = -1;  // level of a message part whose parts are passed over
        for (list_node* node = entries.first; node; node = node->next) {
            const auto* entry = static_cast<const attachment_entry*>(dlist_element(&entries, node));
            const message_part& part = *entry->part;
            // For a message part at level 2, the parts after it at level 3 or deeper are skipped
            // as its contents. The next part at level 2 or above is looked at again and resets the
            // mark. This test has to come first, or a skipped inner part would clear the mark.
            if (inside_message >= 0 && part.level > inside_message) continue;
            inside_message = part.type == PART_MESSAGE ? part.level : -1;
            // The main text is recognised by its address in the entry list. It is left out because
            // it is already printed above, and multiparts because they only hold other parts.
            if (entry == main_text || part.type == PART_MULTIPART) continue;
            // A display name of "-" counts as no name.
            const char* name = entry->display_name[0] && strcmp(entry->display_name, "-") != 0 ? entry->display_name
                                                                                                : "[No filename]";
            // Name and label are cut to 50 characters each to keep a list line short.
            fprintf(output, "  %.50s, %.50s, %ld bytes\r\n", name, summary_label(*entry).c_str(),
                    static_cast<long>(entry->estimated_size));
        }
        // The stream's error state must be read before the close, and the close itself can still
        // fail while flushing; either one makes the summary fail.
        done = !ferror(output);
        if (counted_fclose(output) != 0) done = false;
    }
    close_message_parts(&context, &entries);
    return done;
}

}  // namespace

int print_attachment_summary(const char* message_path, print_options* options) {
    if (!message_path || !options) return 0;
    msgfile_handle handle = msgfile_open(message_path, 0);
    if (handle <= 0) return 0;
    message_summary summary{};
    scan_message_summary(handle, &summary);
    // An empty temp means there is no temporary file to delete; the exits below test its first
    // character.
    char temp[MAX_PATH] = "";
    const char* printed = message_path;
    const bool mime = (summary.flags & MSG_MIME) != 0;
    if (mime && (summary.flags & MSG_MULTIPART)) {
        msgfile_close(handle);
        // write_summary works from the path, so the handle is closed first. Zero keeps the close
        // further down from closing it a second time.
        handle = 0;
        if (!make_temp_file_name(temp, sizeof temp) || !write_summary(message_path, temp)) {
            if (temp[0]) DeleteFileA(temp);
            return 0;
        }
        printed = temp;
    } else if (mime && (options->flags & PRINT_FORMATTED_HEADER)) {
        // The summary scan has read from this handle, so decoding must go back to the start. If
        // decoding fails, the original file is printed instead.
        msgfile_seek(handle, 0);
        if (decode_message_to_file(handle, temp, 1)) printed = temp;
    }
    if (handle > 0) msgfile_close(handle);
    int result = 0;
    // Opened afresh because printing starts at the handle's current position.
    msgfile_handle print_handle = msgfile_open(printed, 0);
    if (print_handle > 0) {
        // This changes the caller's options, and the flag stays set after the return.
        options->flags |= PRINT_MESSAGE;
        result = print_text_document(print_handle, options);
        msgfile_close(print_handle);
    }
    if (temp[0]) DeleteFileA(temp);
    return result;
}

int print_message_file(const char* path, const char* printer, int32_t flags, int16_t left_margin, int16_t top_margin,
                       const char* title, const char* footer_text, const char* font_face, int16_t point_size) {
    // Zeroed options leave the device and the text output null and the font flags clear, so the
    // print goes to a printer with the default drawing.
    print_options options{};
    options.flags = static_cast<uint32_t>(flags);
    options.printer = printer;
    options.footer_text = footer_text;
    options.title = title;
    // Copies at most 31 characters and always terminates; without a face name the field stays
    // empty and the default font applies.
    if (font_face) lstrcpynA(options.font_face, font_face, sizeof options.font_face);
    options.point_size = point_size;
    options.left_margin = left_margin;
    options.top_margin = top_margin;
    // A null path is refused inside that call; the plain text branch has to check it itself.
    if (flags & PRINT_MESSAGE) return print_attachment_summary(path, &options);
    msgfile_handle handle = path ? msgfile_open(path, 0) : 0;
    if (handle <= 0) return 0;
    int result = print_text_document(handle, &options);
    msgfile_close(handle);
    return result;
}
