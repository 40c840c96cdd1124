// Re-wraps message text to a fixed width for printing. Paragraphs are kept:
// an empty line, a short first line, a change of indentation or of the quote
// prefix ("> " and the like) starts a new one; lines of one paragraph are
// joined and wrapped at blanks, each output line repeating the paragraph's
// indentation or quote prefix.
#pragma once

// Receives one finished line, NUL-terminated, without line end.
typedef void (*reflow_line_output)(void* context, const char* line);
// Delivers the next character (0..255), or -1 at the end of the text.
typedef int (*reflow_char_input)(void* context);

// width 0 means 74; smaller widths are raised to 20. reserved must be 0.
// Always returns 1.
int reflow_text(void* context, reflow_line_output output, reflow_char_input input,
                const char* quote_chars, int reserved, int width);
