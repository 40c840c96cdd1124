// Printing messages and text files on a Windows printer: an optional
// formatted header (known fields with their labels), page footers with the
// page number and the date, and for MIME messages the main text followed by
// a list of the other parts.
#pragma once

#include <windows.h>

#include <cstdint>

#include "mailcore/store/messages/msgfile.h"

enum print_flags : uint32_t {
    PRINT_MESSAGE = 0x01,           // the text is a message with a header
    PRINT_REFLOW = 0x02,            // re-wrap long lines first
    PRINT_FORMATTED_HEADER = 0x04,  // known header fields only, with labels (and decode a single-part body)
    PRINT_FOOTERS = 0x08,
    PRINT_NO_HEADER = 0x10,
    PRINT_NO_CONTINUATIONS = 0x20,  // with the formatted header
    PRINT_QUOTES_ITALIC = 0x40,     // lines beginning with '>'
};

struct print_options;
// Draws one line of text at (x, y) in the device's logical units.
typedef void (*print_text_output)(HDC device, int x, int y, const char* text, int length, const print_options* options);

struct print_options {
    uint32_t flags;
    const char* printer;      // null: the default printer
    const char* footer_text;  // left part of the footer
    const char* title;        // not printed
    char font_face[32];       // empty: "Arial" 12 points
    int16_t point_size;
    int16_t font_flags;       // 1 bold, 2 italic
    int16_t top_margin;       // millimetres
    int16_t left_margin;
    print_text_output text_output;  // null: TabbedTextOut with the line's x as tab origin
    int16_t left_position;          // set by the print engine: left margin x 10
    // A device context to draw into instead of a printer (a metafile, for
    // one): no print job is started and pages follow each other in it.
    HDC device;
};

// Prints from the handle's current position. 1 printed, 0 not (no printer,
// no device context, the job refused, or the header-field table missing).
int print_text_document(msgfile_handle handle, print_options* options);

// Prints a message: a MIME multipart message as its main text with the
// outer header and a list of the other parts; a single-part MIME message
// decoded first when the header is formatted. 0 when the message cannot be
// opened or a multipart message has no main text part.
int print_attachment_summary(const char* message_path, print_options* options);

// The print service of loaded modules: flag 1 prints the file as a message
// through print_attachment_summary, else as plain text. 1/0.
int print_message_file(const char* path, const char* printer, int32_t flags, int16_t left_margin, int16_t top_margin,
                       const char* title, const char* footer_text, const char* font_face, int16_t point_size);
