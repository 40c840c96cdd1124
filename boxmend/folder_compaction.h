// -COMPRESS: a forced compaction of every matching folder, after the same
// check -CHECK runs. The work is the store's own compaction; this unit
// reports each step as the numbered messages administrators' scripts know.
#pragma once

// 1 compacted (or, unforced, nothing to do), 0 failed. ".ZFM" is added to a
// path without an extension.
int compact_folder(const char* path, bool forced);

// The -COMPRESS driver; always 1. A pattern that matches nothing prints nothing.
int compact_folders(const char* pattern, bool forced);
