// -REPAIR: makes a new index for a version-2 folder from its master file,
// one record per message found between the Ctrl+Z bytes. A message whose
// header cannot be read still gets a record (From "Unknown", Subject
// "(None)"), so no later compaction can drop its bytes. The old index stays
// until the new one is complete and on disk.
#pragma once

// 1 rebuilt, 0 failed (#006, #007). The path is used as given.
int rebuild_folder_index(const char* master_path);
