// The 7z reader writes the files of a solid block while the rest of the block
// is still being decoded: each file must reach the disk only whole and with
// its checksum matched, and damage must stop the unpacking at that file.
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "panel/core/archive/seven_zip_archive.h"
#include "panel/core/updates/staged_install.h"
#include "tests/panel/panel_test_support.h"
#include "tests/support/test_support.h"

using paneltest::wide;

namespace {

std::string archive(const char* name) { return std::string(ARCHIVES_DIR) + "\\" + name; }

// Relative name -> bytes of every file below folder.
void files_below(const std::string& folder, const std::string& prefix, std::map<std::string, std::string>& out) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            files_below(folder + "\\" + name, prefix + name + "\\", out);
        else
            out[prefix + name] = testsupport::read_file(folder + "\\" + name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

std::map<std::string, std::string> files_below(const std::string& folder) {
    std::map<std::string, std::string> out;
    files_below(folder, "", out);
    return out;
}

const std::map<std::string, std::string>& packed() {
    static const std::map<std::string, std::string> tree = files_below(archive("tree"));
    return tree;
}

TEST(SevenZipArchive, UnpacksEveryFileOfItsSolidBlocksWhole) {
    ASSERT_EQ(packed().size(), 60u);
    for (const char* name : {"good.7z", "twoblocks.7z", "nonsolid.7z"}) {
        SCOPED_TRACE(name);
        testsupport::ScratchDir dir("7z");
        panel::SevenZipArchive reader(wide(archive(name)));
        std::uint64_t last = 0;
        bool ordered = true;
        reader.ExtractAll(wide(dir.file("out")), [&](const std::wstring&, std::uint64_t done, std::uint64_t total) {
            ordered = ordered && done >= last && done <= total;
            last = done;
        });
        EXPECT_TRUE(ordered);
        EXPECT_EQ(last, reader.total_size());
        EXPECT_EQ(files_below(dir.file("out")), packed());
    }
}

SIZE_T peak_working_set() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakWorkingSetSize;
}

// One file larger than the 768 MB a 32-bit process could never hold at once
// (make_test_archives.py's big.bin): it streams through bounded memory,
// reaches the disk whole and checked, and leaves no temporary file.
TEST(SevenZipArchive, AFileLargerThanMemoryStreamsThroughBoundedMemory) {
    constexpr std::uint64_t kMiB = 1 << 20, kBigSize = 800 * kMiB + 12345;
    testsupport::ScratchDir dir("7z");
    const SIZE_T before = peak_working_set();
    {
        panel::SevenZipArchive reader(wide(archive("big.7z")));
        ASSERT_EQ(reader.entries().size(), 1u);
        EXPECT_EQ(reader.entries()[0].size, kBigSize);
        reader.ExtractAll(wide(dir.file("out")));
    }
    const SIZE_T grown = peak_working_set() - before;
    EXPECT_LT(grown, SIZE_T{160} << 20) << "the peak working set grew by " << (grown >> 20) << " MB";

    const std::string path = dir.file("out\\big.bin");
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    EXPECT_EQ(static_cast<std::uint64_t>(size.QuadPart), kBigSize);
    for (std::uint64_t mib : {0ull, 1ull, 399ull, 800ull}) {
        LARGE_INTEGER at{};
        at.QuadPart = static_cast<LONGLONG>(mib * kMiB);
        std::uint64_t number = ~0ull;
        DWORD got = 0;
        ASSERT_TRUE(SetFilePointerEx(file, at, nullptr, FILE_BEGIN));
        ASSERT_TRUE(ReadFile(file, &number, sizeof number, &got, nullptr) && got == sizeof number);
        EXPECT_EQ(number, mib);
    }
    CloseHandle(file);
    // No temporary file left beside it.
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(dir.file("out\\*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    std::vector<std::string> names;
    do {
        if (std::string(found.cFileName) != "." && std::string(found.cFileName) != "..") names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    EXPECT_EQ(names, std::vector<std::string>{"big.bin"});
}

TEST(SevenZipArchive, ANameStoredTwiceHoldsTheLaterFile) {
    testsupport::ScratchDir dir("7z");
    panel::SevenZipArchive reader(wide(archive("twice.7z")));
    reader.ExtractAll(wide(dir.file("out")));
    auto expected = packed();
    expected["b\\f030.txt"] = expected.at("b\\f031.txt");
    expected.erase("b\\f031.txt");
    EXPECT_EQ(files_below(dir.file("out")), expected);
}

// A file in the way: a folder where b\f025.txt goes.
void block_file(const std::string& out) {
    CreateDirectoryA(out.c_str(), nullptr);
    CreateDirectoryA((out + "\\b").c_str(), nullptr);
    CreateDirectoryA((out + "\\b\\f025.txt").c_str(), nullptr);
}

TEST(SevenZipArchive, DamageInTheBlockStopsAtTheFileItReaches) {
    struct Case {
        const char* name;
        const char* archive;
        void (*prepare)(const std::string& out);
        const char* why;          // in the error
        const char* first_unmade;  // this file and the next are not written
    };
    const Case cases[] = {
        // Overwritten packed bytes in the middle of the block.
        {"damaged data", "damaged.7z", nullptr, "cannot be unpacked", nullptr},
        // The block decodes, but one file's bytes differ from its checksum.
        {"wrong checksum", "badcrc.7z", nullptr, "f030.txt cannot be unpacked", "b\\f030.txt"},
        // Writing fails while the block is still being decoded (a file
        // already being written beside it may still be finished).
        {"cannot write", "good.7z", block_file, "cannot write", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScratchDir dir("7z");
        const std::string out = dir.file("out");
        if (c.prepare) c.prepare(out);
        try {
            panel::SevenZipArchive reader(wide(archive(c.archive)));
            reader.ExtractAll(wide(out));
            ADD_FAILURE() << "unpacked without an error";
        } catch (const panel::ArchiveError& error) {
            EXPECT_NE(std::string(error.what()).find(c.why), std::string::npos) << error.what();
        }
        const auto written = files_below(out);
        EXPECT_FALSE(written.count("c\\f059.txt")) << "the unpacking went on to the last file";
        for (const auto& [name, bytes] : written) {
            ASSERT_TRUE(packed().count(name)) << name;
            EXPECT_TRUE(bytes == packed().at(name)) << name << " is not whole";
        }
        if (c.first_unmade) {
            std::string next = c.first_unmade;
            next[next.size() - 5]++;
            EXPECT_FALSE(written.count(c.first_unmade));
            EXPECT_FALSE(written.count(next)) << next;
        }
    }
}

// What the reader cannot unpack is refused with the reason, before any file
// is written: a password, or volumes that are not there.
TEST(SevenZipArchive, ProtectedAndSplitArchivesAreRefusedSayingWhy) {
    const struct {
        const char* archive;
        const char* why;
    } cases[] = {
        {"encrypted.7z", "encrypted (protected by a password)"},
        {"encrypted_index.7z", "encrypted (protected by a password)"},
        {"split.7z.001", "the other volumes are missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        testsupport::ScratchDir dir("7z");
        try {
            panel::SevenZipArchive reader(wide(archive(c.archive)));
            reader.ExtractAll(wide(dir.file("out")));
            ADD_FAILURE() << "unpacked without an error";
        } catch (const panel::ArchiveError& error) {
            EXPECT_NE(std::string(error.what()).find(c.why), std::string::npos) << error.what();
        }
        EXPECT_TRUE(files_below(dir.file("out")).empty());
    }
}

TEST(SevenZipArchive, AnInstallFromADamagedBlockChangesNothing) {
    for (const char* name : {"damaged.7z", "badcrc.7z"}) {
        SCOPED_TRACE(name);
        testsupport::ScratchDir dir("7z");
        const std::string target = dir.file("program");
        CreateDirectoryA(target.c_str(), nullptr);
        CreateDirectoryA((target + "\\a").c_str(), nullptr);
        testsupport::write_file(target + "\\a\\f000.txt", "old");
        testsupport::write_file(target + "\\keep.txt", "kept");
        const auto before = files_below(target);
        panel::StagedInstall install;
        install.archive = wide(archive(name));
        install.target = wide(target);
        install.work_folder = wide(dir.path());
        EXPECT_THROW(panel::InstallArchive(install), panel::UpdateError);
        EXPECT_EQ(files_below(target), before);
        EXPECT_FALSE(testsupport::file_exists(dir.file("~update-staging")));
        EXPECT_FALSE(testsupport::file_exists(dir.file("~update-backup")));
    }
}

}  // namespace
