// Membership file of a large list: how long look-up, add and delete take
// with 100,000 members (or the number given). Prints figures; not a test.
//   membership_bench.exe [members] [folder]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/dates/packed_date.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/resource/resource_file.h"
#include "mailcore/store/lists/list_locks.h"
#include "mailcore/store/lists/list_table.h"
#include "mailcore/store/lists/member_line.h"
#include "mailcore/store/lists/membership_file.h"

namespace {

// Counter ticks divided by ticks per second, in milliseconds. The starting point is arbitrary, so
// just the difference of two calls means something.
double now_ms() {
    LARGE_INTEGER frequency, count;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&count);
    return 1000.0 * static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The address follows from the number alone, so the timed loops can ask for any member without
// keeping a list of them.
std::string address_of(int i) { return "member" + std::to_string(i) + "@bench.example"; }

}  // namespace

// The order of the set-up matters: the settings name the list file, that file must be written
// before lists_startup, and the list must be locked before open_membership_file, which otherwise
// returns null. For every deletion to hit, at least 419 members are needed, as the last one asks
// for number count / 2 + 209.
int main(int argc, char** argv) {
    int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string folder = argc > 2 ? argv[2] : std::string(temp) + "membership_bench";
    CreateDirectoryA(folder.c_str(), nullptr);
    set_base_directory(folder.c_str());
    local_mail_settings settings;
    settings.myname = "bench.example";
    settings.list_file = folder + "\\LISTS.TOL";
    set_local_mail_settings(settings);
    std::string members_path = folder + "\\BENCH.MLF";
    // A file left by an earlier run would otherwise be opened and added to.
    DeleteFileA(members_path.c_str());
    FILE* lists = std::fopen(settings.list_file.c_str(), "w");
    std::fprintf(lists, "bench\n    FILE: %s\n    LIST_ID: 100\n", members_path.c_str());
    std::fclose(lists);
    lists_startup();
    list_definition list{};
    if (find_list(&list, "bench", 0, nullptr, nullptr, nullptr) != 0 || !lock_list("bench", 0)) {
        std::fprintf(stderr, "membership_bench: the list could not be set up in %s\n", folder.c_str());
        return 1;
    }
    // Mode 0 creates the file with its header, so the lines appended below follow a valid first
    // line.
    membership_handle* handle = open_membership_file(&list, 0);
    if (!handle) return 1;
    // The file is filled line by line, as a long-lived list grows.
    {
        FILE* out = std::fopen(members_path.c_str(), "ab");
        member_record m{};
        m.size = sizeof m;
        char line[kMemberLineSize];
        for (int i = 0; i < count; ++i) {
            init_member_record(&m, address_of(i).c_str(), "Bench Member");
            get_packed_date(&m.subscribed.date);
            std::fputs(format_member_line(line, &m), out);
        }
        // Closing writes out what this second stream still buffers; the handle reads the same file
        // through its own stream and must find all the lines.
        std::fclose(out);
    }
    const int rounds = 20;
    member_record found{};
    found.size = sizeof found;
    double start = now_ms();
    int hits = 0;
    // Asks for members near the end, 99999, 99992 and so on down to 99866 by default, so each
    // look-up scans nearly the whole file. Comparing with 1 keeps an error of -1 out of the hits.
    for (int r = 0; r < rounds; ++r) hits += find_member(handle, &found, address_of(count - 1 - r * 7).c_str()) == 1;
    double lookup = (now_ms() - start) / rounds;
    start = now_ms();
    for (int r = 0; r < rounds; ++r) {
        member_record added{};
        added.size = sizeof added;
        init_member_record(&added, ("new" + std::to_string(r) + "@bench.example").c_str(), "New");
        // The address is new, so the time includes a full scan for a duplicate before the line is
        // appended.
        add_member(handle, &added);
    }
    double add = (now_ms() - start) / rounds;
    start = now_ms();
    int deleted = 0;
    // Starts in the middle and goes up in steps of 11, so about half the file is scanned before
    // each deletion.
    for (int r = 0; r < rounds; ++r) deleted += delete_member(handle, address_of(count / 2 + r * 11).c_str()) == 1;
    double remove = (now_ms() - start) / rounds;
    start = now_ms();
    int read = 0;
    // Goes back to the start, as the handle was opened for writing at the end and the look-ups
    // moved its reading position. With all 20 additions and 20 deletions done, the walk reads
    // count members again.
    seek_membership_file(handle, -1);
    while (read_next_member(handle, &found, 0) == 1) ++read;
    double walk = now_ms() - start;
    close_membership_file(handle);
    unlock_list("bench");
    // Queried after the close; the zeroed structure makes a failed query print 0.0 MB.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExA(members_path.c_str(), GetFileExInfoStandard, &data);
    std::printf("membership file: %d members, %.1f MB\n", count, data.nFileSizeLow / 1048576.0);
    std::printf("look-up (find_member):   %8.2f ms each (%d/%d found)\n", lookup, hits, rounds);
    std::printf("add (add_member):        %8.2f ms each\n", add);
    std::printf("delete (delete_member):  %8.2f ms each (%d/%d deleted)\n", remove, deleted, rounds);
    std::printf("read every member:       %8.2f ms (%d read)\n", walk, read);
    DeleteFileA(members_path.c_str());
    return 0;
}
