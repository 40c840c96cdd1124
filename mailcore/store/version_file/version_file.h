// TOLVANE.VIF in the base directory: which versions of its data formats the
// files on disk have. Read once at start-up, after the lists are loaded; each
// stored version gets its upgrade step, then the file is written with the
// current versions, so an upgrade runs once.
#pragma once

// 1 go on, 0 stop the start (an upgrade step refused; the file is then left
// as it was). A file that exists but cannot be opened gives 1 without
// upgrades; a missing one runs every step from version 0.
int read_version_file();
// Writes the file with the current versions; nothing when it cannot be
// created. 1 written, 0 not.
int write_version_file(const char* path);
