// What a judged job costs at the least on this platform, whatever the
// filter does: read the job's data file, write it anew through a temporary
// file renamed over it, and add one line to a log. Timed alone in a loop on
// the same job files, so the daemon's rate can be set beside it; and what
// single steps the daemon might take cost on their own.
#pragma once

#include <string>
#include <vector>

namespace skorvel::bench {

struct floor_figures {
    double jobsPerSecond = 0;  // the least file work of a job, looped
    double flushMicros = 0;    // one more flush of the rewritten file
    double statMicros = 0;     // one attribute query of a file
    double listingMicros = 0;  // one "SKV_*.dll" search of the program folder
    double logOpenMicros = 0;  // one more opening of the log for a line
};

floor_figures MeasurePlatformFloor(const std::vector<std::string>& dataFiles, const std::string& logFile);
void PrintFloor(const floor_figures& f, double daemonJobsPerSecond);

}  // namespace skorvel::bench
