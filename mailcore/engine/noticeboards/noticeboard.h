// Noticeboards: public message areas in a directory tree under NOTICEBOARDS.
// Every level's directory holds NB.ID, whose "SHORT NAME:" line names it;
// mail to "<board>%<NB_NAME>" (the board a "."-joined path of short names)
// is stored as one "N*.CNB" file in the board's directory.
#pragma once

#include <cstddef>

#include "mailcore/engine/queue/job_record.h"

// Appends "\<subdirectory>" to path (MAX_PATH bytes) for the first
// subdirectory of the level whose NB.ID names short_name (ignoring case): 1,
// or 0 when none does.
int find_noticeboard_level(const char* level_directory, char* path, const char* short_name);

// The board's directory (MAX_PATH bytes), or null when a component of the
// name has no level or no noticeboards are configured.
char* resolve_noticeboard(const char* board_name, char* path_out);

// 1 stored with a Return-Receipt-To line dropped, 0 stored or discarded as a
// loop, -1 failed with error_out (256 bytes) set.
int deliver_to_noticeboard(job_record* job, const char* address, char* error_out);
