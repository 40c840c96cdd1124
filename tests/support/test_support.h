// Small helpers shared by the test programs: scratch folders, fixture paths
// and whole-file reads and writes, all in Windows terms (the programs run
// under Wine).
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Folder of the checked-in fixtures of the calling test program. The build
// defines it once for each test program, in a source of its own, so that the
// folder's path is compiled into that one small file only: every other
// object stays the same in any checkout and comes from the compiler cache.
std::string data_dir();
inline std::string data_path(const std::string& name) { return data_dir() + "\\" + name; }

// A new, empty folder that lives until the ScratchDir is destroyed.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag = "t");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

// A time limit for something that happens soon, stretched where the programs
// run many times slower than usual: the emulated machine sets
// VANTORA_TIMEOUT_SCALE. The test checks the same thing there; it only waits
// longer before calling it a failure.
unsigned long patience_ms(unsigned long ms);

bool write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
void remove_tree(const std::string& path);
// Sets the last write time of a file or folder to noon (UTC) of that day of
// January 2020: long past, and the same time for the same day.
bool set_written_on(const std::string& path, int day);
// Names (not paths) of the files a wildcard pattern such as "C:\\q\\*.CNM"
// finds, folders left out, in the order the file system lists them.
std::vector<std::string> file_names(const std::string& pattern);

}  // namespace testsupport
