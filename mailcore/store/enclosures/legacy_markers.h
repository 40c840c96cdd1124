// The body lines that open a legacy enclosure: a uuencode "begin" line and
// the BinHex 4.0 introduction. The summary scan and the enclosure lists
// recognise them alike.
#pragma once

// "begin " followed (after blanks) by a digit. name_out, when given, receives
// the text after the mode field.
bool is_uuencode_begin_line(const char* line, const char** name_out = nullptr);

// A line starting with "(THIS FILE MUST BE CONVERTED WITH BINHEX", any case.
bool is_binhex_marker_line(const char* line);
