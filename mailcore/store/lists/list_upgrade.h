// The one data upgrade the core runs at start-up: the subscriber files of
// list versions before 0x100 become membership files.
#pragma once

#include <cstdint>

// 1 go on, 0 stop the start. A stored version of 0x100 or more has nothing
// to do. Otherwise, when there are lists, the administrator's question
// whether to convert is asked; a run without a window (windowless or as a
// service) shows nothing: it logs the question and takes its default
// answer, convert. Each list is then converted; one whose conversion fails is
// reported and skipped.
int upgrade_list_files(uint32_t stored_version);
