// Moving every message of one folder into another, for 1,000 and 10,000
// messages: the cost per message must not grow with the folder.
//   folder_move_bench [directory]
#include <windows.h>

#include <cstdio>
#include <string>

#include "mailcore/store/folders/folder_operations.h"
#include "mailcore/store/formats/format_table.h"
#include "mailcore/store/formats/single_file/single_file_module.h"
#include "mailcore/store/formats/unix_mailbox/unix_mailbox_module.h"
#include "mailcore/store/formats/version2/version2_module.h"

namespace {

double seconds_since(const LARGE_INTEGER& start) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Does by hand what folder_create_ex does, but without a mailbox, so neither folder is ever taken
// for new mail. out must stay where it is afterwards, because summaries points into the record
// itself.
bool make_folder(int slot, const char* name, folder_record* out) {
    format_module* module = format_module_table()->slots[slot];
    *out = folder_record{};
    lstrcpynA(out->name, name, sizeof out->name);
    if (!module->create_folder(module->default_instance, out)) return false;
    out->module_slot = static_cast<uint16_t>(slot);
    prepare_summary_list(out);
    return true;
}

// Seconds to move every message of a new folder of count messages.
double time_moves(const std::string& directory, int from_slot, int to_slot, int count) {
    std::string sample = directory + "\\sample.txt";
    std::string body;
    for (int line = 0; line < 40; ++line) body += "A line of an ordinary message body, line " + std::to_string(line) + "\r\n";
    FILE* file = fopen(sample.c_str(), "wb");
    fprintf(file, "From: Ann <ann@example.com>\r\nSubject: benchmark\r\nDate: Tue, 15 Dec 2026 10:20:30 +0100\r\n\r\n%s",
            body.c_str());
    fclose(file);
    folder_record source, target;
    if (!make_folder(from_slot, "Source", &source) || !make_folder(to_slot, "Target", &target)) return -1;
    message_summary summary{};
    if (!folder_import_message_file(&source, sample.c_str(), &summary, 0, 0)) return -1;
    // Opened with a listing, because the next line takes the imported message's summary from the
    // list.
    folder_open(&source, nullptr, 0);
    // Copied by value, since folder_close empties the list that holds the original.
    message_summary first = *static_cast<message_summary*>(dlist_element(source.summaries, source.summaries->first));
    // The imported message is the first of the count, so 1,000 messages take 999 copies. A failed
    // copy shows up later as moved differing from count.
    for (int i = 1; i < count; ++i) folder_copy_message(&first, &source);
    folder_close(&source);
    // Opening again rebuilds the list through the module's search, so the moves start from
    // summaries read from the stored folder. All of this lies outside the timed part.
    folder_open(&source, nullptr, 0);
    folder_open(&target, nullptr, 0);
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    int moved = 0;
    // Relies on a successful move taking its summary off the source's list; otherwise the same
    // message would come up again. A failed move ends the loop.
    while (source.summaries->first) {
        auto* next = static_cast<message_summary*>(dlist_element(source.summaries, source.summaries->first));
        if (!folder_move_message(next, &target)) break;
        ++moved;
    }
    double elapsed = seconds_since(start);
    folder_close(&source);
    folder_close(&target);
    // Counts both sides: the moves that reported success and the messages the target has on its
    // counter, which folder_close itself does not reset.
    if (moved != count || target.messages != count) {
        printf("  moved %d of %d\n", moved, count);
        return -1;
    }
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    // GetTempPathA ends its path with a backslash, so the directory name is added without one.
    std::string root = argc > 1 ? argv[1] : std::string(temp) + "folder_move_bench";
    // The result is ignored, so a directory that already exists will do.
    CreateDirectoryA(root.c_str(), nullptr);
    struct Road {
        const char* name;
        int from, to;
    };
    for (const Road& road : {Road{"version 2 -> version 2", FORMAT_SLOT_VERSION2, FORMAT_SLOT_VERSION2},
                             Road{"version 2 -> Unix mailbox", FORMAT_SLOT_VERSION2, FORMAT_SLOT_UNIX_MAILBOX}}) {
        printf("%s\n", road.name);
        double per_message[2] = {0, 0};
        int index = 0;
        for (int count : {1000, 10000}) {
            // Count and destination slot together give each of the four runs a directory of its
            // own.
            std::string directory = root + "\\run" + std::to_string(count) + "-" + std::to_string(road.to);
            CreateDirectoryA(directory.c_str(), nullptr);
            // Installed again for each run because the directory is handed over here; make_folder
            // then creates its folders through the modules' default instances.
            install_format_module(FORMAT_SLOT_SINGLE_FILE, single_file_register, directory.c_str());
            install_format_module(FORMAT_SLOT_VERSION2, fpv2_register, directory.c_str());
            install_format_module(FORMAT_SLOT_UNIX_MAILBOX, fpux_register, directory.c_str());
            double elapsed = time_moves(directory, road.from, road.to, count);
            if (elapsed < 0) {
                printf("  %6d messages: failed\n", count);
                return 1;
            }
            // Microseconds per message: 0.5 s for 1,000 messages gives 0.5 * 1e6 / 1000 = 500.
            per_message[index++] = elapsed * 1e6 / count;
            printf("  %6d messages: %8.3f s, %7.1f us per message\n", count, elapsed, elapsed * 1e6 / count);
        }
        // About 1 when the cost per message stays the same; a cost growing in step with the folder
        // would give about 10.
        printf("  cost per message at 10,000 / at 1,000: %.2f\n", per_message[1] / per_message[0]);
    }
    discard_format_modules();
    return 0;
}
