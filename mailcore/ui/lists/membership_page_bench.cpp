// The membership page of the list settings sheet with a large list: how long
// the real sheet takes to show 100,000 members (or the number given), to
// search them for the last one, and to write one removal and one addition
// back when OK is pressed. Prints figures; not a test.
//   membership_page_bench.exe [members] [folder]
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/dates/packed_date.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/store/lists/list_table.h"
#include "mailcore/store/lists/member_line.h"
#include "mailcore/store/lists/membership_file.h"
#include "mailcore/ui/controls/listselect.h"
#include "mailcore/ui/lists/list_settings_sheet.h"
#include "mailcore/ui/lists/list_sheet_state.h"
#include "mailcore/ui/lists/member_search.h"

namespace {

// Ticks divided by ticks per second, in milliseconds: 25,000,000 ticks at 10,000,000 per second
// give 2500. Only differences between two calls are used.
double now_ms() {
    LARGE_INTEGER frequency, count;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&count);
    return 1000.0 * static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Members are numbered from 0 to g_count - 1. Number 0 is the one removed and the last one is the
// one searched for.
std::string address_of(int i) { return "member" + std::to_string(i) + "@bench.example"; }

// Shared by main and drive, because a timer callback gets no pointer of the caller's.
int g_count = 0;
double g_start = 0, g_shown = 0, g_searched = 0, g_ok = 0;
bool g_found = false;

// Returning FALSE stops the enumeration at the first window with exactly this caption; TRUE goes
// on to the next. Without a match the caller's handle stays null.
BOOL CALLBACK sheet_window(HWND window, LPARAM out) {
    char caption[64] = "";
    GetWindowTextA(window, caption, sizeof caption);
    if (std::string(caption) != "Mailing list settings") return TRUE;
    *reinterpret_cast<HWND*>(out) = window;
    return FALSE;
}

HWND find_sheet() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), sheet_window, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Runs inside the sheet's loop: the membership page, a search, a removal,
// then OK.
void CALLBACK drive(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND sheet = find_sheet();
    // The sheet may not exist yet at this tick. The timer is left running, so the next tick tries
    // again.
    if (!sheet) return;
    // Stopped before the slow steps, so that messages handled during them cannot start a second
    // run.
    KillTimer(nullptr, timer);
    double before = now_ms();
    // Pages count from 0, so this is the fifth. A page is normally created when first selected,
    // which puts the reading of the members into the measured time.
    PropSheet_SetCurSel(sheet, nullptr, 4);
    PropSheet_GetCurrentPageHwnd(sheet);
    g_shown = now_ms() - before;
    before = now_ms();
    // Searching from the top for the last address visits every row, the longest successful search.
    list_node* last = find_member_row(&list_sheet().members, nullptr, address_of(g_count - 1).c_str(), FIND_BY_ADDRESS);
    g_searched = now_ms() - before;
    g_found = last != nullptr;
    // The edits go straight into the page's member list, as its Remove and
    // Add buttons leave them.
    static_cast<member_row*>(list_sheet().members.first->data)->member.reserved = 2;
    member_row added{};
    init_member_record(&added.member, "newcomer@bench.example", "Newcomer");
    added.member.size = sizeof added.member;
    // In this field 2, set on the first row above, marks a removal and 3 an addition. main looks
    // for the effect of both in the saved file.
    added.member.reserved = 3;
    dlist_append(&list_sheet().members, &added, 0);
    // Taken before the button press, which is only posted. main stops this clock once
    // edit_list_settings has returned, so the figure covers saving and closing the sheet.
    g_ok = now_ms();
    PropSheet_PressButton(sheet, PSBTN_OK);
}

}  // namespace

int main(int argc, char** argv) {
    g_count = argc > 1 ? std::atoi(argv[1]) : 100000;
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string folder = argc > 2 ? argv[2] : std::string(temp) + "membership_page_bench";
    CreateDirectoryA(folder.c_str(), nullptr);
    set_base_directory(folder.c_str());
    local_mail_settings settings;
    settings.myname = "bench.example";
    settings.list_file = folder + "\\LISTS.TOL";
    set_local_mail_settings(settings);
    std::string members_path = folder + "\\BENCH.MLF";
    FILE* lists = std::fopen(settings.list_file.c_str(), "w");
    // Defines one list, "bench", the name later given to edit_list_settings, with its members in
    // BENCH.MLF.
    std::fprintf(lists, "bench\n    FILE: %s\n    LIST_ID: 100\n", members_path.c_str());
    std::fclose(lists);
    // Binary mode, because the header line writes its own "\r\n"; text mode would turn that into
    // "\r\r\n".
    FILE* out = std::fopen(members_path.c_str(), "wb");
    std::fprintf(out, "%s for list 'bench@bench.example'\r\n", kMembershipHeader);
    member_record m{};
    m.size = sizeof m;
    char line[kMemberLineSize];
    for (int i = 0; i < g_count; ++i) {
        init_member_record(&m, address_of(i).c_str(), "Bench Member");
        get_packed_date(&m.subscribed.date);
        std::fputs(format_member_line(line, &m), out);
    }
    std::fclose(out);
    lists_startup();
    register_listselect_classes(GetModuleHandleA(nullptr));
    InitCommonControls();

    // Must be set before the sheet opens: edit_list_settings does not return until the sheet
    // closes, and the sheet's message loop is what calls drive.
    SetTimer(nullptr, 0, 50, drive);
    g_start = now_ms();
    int ran = edit_list_settings("bench");
    // Computed before the file is read back, so that the check does not count as saving time.
    double saved = now_ms() - g_ok;
    std::string text;
    if (FILE* in = std::fopen(members_path.c_str(), "rb")) {
        char piece[65536];
        size_t n;
        while ((n = std::fread(piece, 1, sizeof piece, in)) > 0) text.append(piece, n);
        std::fclose(in);
    }
    // The tabs on both sides make this match a whole field, not part of a longer address. An
    // unreadable file leaves the text empty, which passes this test but fails the one for the
    // newcomer.
    bool removed = text.find("\t" + address_of(0) + "\t") == std::string::npos;
    bool added = text.find("\tnewcomer@bench.example\t") != std::string::npos;
    std::printf("membership page with %d members (%.1f MB file):\n", g_count, text.size() / 1048576.0);
    std::printf("  open the membership page (read and list every member): %8.1f ms\n", g_shown);
    std::printf("  search for the last member by address:                 %8.1f ms (%s)\n", g_searched,
                g_found ? "found" : "NOT FOUND");
    std::printf("  OK: write one removal and one addition:                %8.1f ms (%s)\n", saved,
                removed && added ? "both in the file" : "MISSING");
    // The exit code is 0 only when the sheet reported success, the search hit and both edits
    // reached the file.
    return ran && g_found && removed && added ? 0 : 1;
}
