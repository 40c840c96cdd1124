// Changing the header of a message file in place: header lines dropped by
// name or pattern, new lines appended at the end of the header. Content
// control marks messages this way; the filtering rules and loaded modules
// use it too.
#pragma once

// lines_to_add and names_to_remove are null-terminated lists (either may be
// null). A remove entry is a header name compared without regard to case,
// or, when it holds a ":", a pattern matched against the whole line; a
// dropped line takes its continuation lines with it. The new file is
// written beside the message ("<name>.$$$", or ".$$1" for a ".$$$" file)
// and renamed over it in one step, so a failure at any point leaves the
// message as it was. 1 done; 0 when either file cannot be opened or the
// replacement fails.
int rewrite_message_headers(const char* message_file, const char* const* lines_to_add,
                            const char* const* names_to_remove);
