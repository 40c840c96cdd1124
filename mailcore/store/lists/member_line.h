// One line of a membership file: ten TAB-separated fields (status letter,
// address, name, 16 option characters, postings, subscribed, last posting,
// until, password, comment) ending CR LF.
#pragma once

#include <cstddef>

#include "mailcore/store/lists/list_records.h"

constexpr int kMemberLineSize = 1024;  // lines of up to 1023 characters

// "yymmddhhmmss"; fewer than 12 digits give an all-zero date.
void parse_packed_date_digits(const char* text, packed_date* out);
// out holds at least 13 bytes.
char* format_packed_date_digits(char* out, const packed_date* date);

// 1 when the line (its line end may be there) is a member line; member_out
// (its size and reserved words kept) gets its fields. Options start as sixteen
// "-"; a last field is taken only when it is the tenth.
int parse_member_line(const char* line, member_record* member_out);
// The line with its CR LF, in out (kMemberLineSize bytes). TABs and line ends
// inside a text field become blanks, so that no field can add another or a
// line of its own.
char* format_member_line(char* out, const member_record* member);

// A record with every option "-", status A, the address and name given.
void init_member_record(member_record* member, const char* address, const char* name);

// An address fit to be mailed and written into a member line: printable,
// no blanks or control characters, one "@" with text on both sides, shorter
// than the record's field. A header line broken by a bare CR or a stray
// blank (a forged From) is no member address.
bool is_member_address(const char* address);
