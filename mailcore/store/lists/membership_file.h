// A list's membership file: the list's FILE with the extension ".MLF", a
// header line and one member line per member. Members are changed in place
// by file position, so the file is read and written untranslated. Every
// operation needs the list's lock (list_locks.h) from before the open until
// after the close.
#pragma once

#include <cstdint>

#include "mailcore/store/lists/list_records.h"

constexpr const char* kMembershipHeader = "# Tolvane List Membership File";

// The membership file of a list FILE path (out: 260 bytes). 0 when it does
// not fit.
int membership_file_path(char* out, const char* list_file);

// Null unless the list is in the table and the calling thread holds its
// lock. mode non-zero: read-only; 0: read and write, a missing file created
// with its header (readable only by the core's account and the
// administrators) and the handle placed at its end. A file whose first line
// is not the header is refused.
membership_handle* open_membership_file(list_definition* list, int32_t mode);
void close_membership_file(membership_handle* handle);
// Position of the line last read, -1 when none.
int32_t get_member_record_position(membership_handle* handle);
// position -1: the start. 1, or -1 for a bad handle.
int32_t seek_membership_file(membership_handle* handle, int32_t position);
// Next member from the current position: flags 1 also deleted (D) lines,
// 2 only active (A) ones, else all but D. 1, 0 at the end, -1 bad handle or a
// record size of 0. Copies member_out->size bytes.
int32_t read_next_member(membership_handle* handle, member_record* member_out, int32_t flags);
// The first member that is not deleted with that address (ignoring case).
// 1 found, 0 not, -1 bad handle.
int32_t find_member(membership_handle* handle, member_record* member_out, const char* address);
// Appends the member with today's subscription date; an empty password takes
// the list's DEF_PASSWORD, or with AUTO_PASSWORD a generated one. 1 added,
// 0 already a member, -2 barred (status X), -1 bad arguments or the write
// failed.
int32_t add_member(membership_handle* handle, const member_record* member);
// Rewrites the member line at the record's position (looked up by address
// when the position is 0): in place when the new line has the old length,
// else the old line is marked D and the new one appended. 1, 0 when the old
// line cannot be found or read, -1 bad arguments or the write failed.
int32_t update_member(membership_handle* handle, const member_record* member);
// update_member with status D; 0 for a null or unknown address, -1 bad handle.
int32_t delete_member(membership_handle* handle, const char* address);

// The list a handle was opened for.
list_definition* membership_list(membership_handle* handle);
