// When a database's write-ahead log is copied back into the file. SQLite
// does it once the log holds 1,000 pages, which a job's training of a few
// hundred scattered tokens reaches every few messages; each copy flushes
// the log and the file, and those flushes cost more than the rest of the
// job. Here the copy waits until a second has passed since the last one
// of that file (or the log grew past a bound, so it never grows without
// end); closing the last connection still copies everything back. A crash
// or power cut leaves a consistent database and costs at most the training
// committed since the last copy.
#pragma once

#include <string>

struct sqlite3;

namespace skorvel {

void PaceCheckpoints(sqlite3* db, const std::string& fileName);

}  // namespace skorvel
