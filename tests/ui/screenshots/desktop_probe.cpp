// Drives the running tolvane.exe inside its Wine desktop for a picture and
// writes what it found to a report file (nobody receives its exit code):
//     desktop_probe REPORT open       opens the statistics and System
//                                     Messages windows and tiles the frame
//     desktop_probe REPORT close      closes the frame
// The report's first line is "ok" or "failed", then one line per finding.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> findings;
bool failed = false;

void fail(const std::string& what) {
    failed = true;
    findings.push_back("FAIL " + what);
}

HWND wait_for(const char* class_name, const char* title, HWND parent = nullptr) {
    for (int waited = 0; waited < 60000; waited += 100) {
        HWND found = parent ? FindWindowExA(parent, nullptr, class_name, title) : FindWindowA(class_name, title);
        if (found && IsWindowVisible(found)) return found;
        Sleep(100);
    }
    return nullptr;
}

HWND mdi_client(HWND frame) { return FindWindowExA(frame, nullptr, "MDIClient", nullptr); }

std::vector<std::string> child_titles(HWND client) {
    std::vector<std::string> titles;
    for (HWND child = GetWindow(client, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char text[128] = "";
        GetWindowTextA(child, text, sizeof text);
        if (IsWindowVisible(child)) titles.push_back(text);
    }
    return titles;
}

bool has_child(HWND client, const std::string& title) {
    for (const std::string& t : child_titles(client)) {
        if (t == title) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::string report = argv[1];
    std::string action = argv[2];
    HWND frame = wait_for("Q32FRAME", nullptr);
    if (!frame) {
        fail("no frame window");
    } else if (action == "open") {
        HWND client = mdi_client(frame);
        const char* wanted[] = {"Tolvane Core Process", "System Statistics", "System Messages"};
        PostMessageA(frame, WM_COMMAND, 222, 0);
        PostMessageA(frame, WM_COMMAND, 260, 0);
        for (int waited = 0; waited < 30000; waited += 200) {
            bool all = true;
            for (const char* title : wanted) all = all && has_child(client, title);
            if (all) break;
            Sleep(200);
        }
        for (const char* title : wanted) {
            if (!has_child(client, title)) fail(std::string("no window \"") + title + "\"");
        }
        // A layout in which every window shows its labels and columns
        // whole: the core console across the top, the statistics (every
        // section open) and the System Messages side by side below it.
        ShowWindow(frame, SW_MAXIMIZE);
        Sleep(500);
        RECT area;
        GetClientRect(client, &area);
        int top_height = area.bottom * 45 / 100;
        int left_width = area.right * 40 / 100;
        struct place {
            const char* title;
            int x, y, width, height;
        } places[] = {
            {"Tolvane Core Process", 0, 0, area.right, top_height},
            {"System Statistics", 0, top_height, left_width, area.bottom - top_height},
            {"System Messages", left_width, top_height, area.right - left_width, area.bottom - top_height},
        };
        for (const place& p : places) {
            HWND child = FindWindowExA(client, nullptr, nullptr, p.title);
            if (child) MoveWindow(child, p.x, p.y, p.width, p.height, TRUE);
        }
        if (HWND statistics = FindWindowExA(client, nullptr, nullptr, "System Statistics")) {
            HWND dialog = FindWindowExA(statistics, nullptr, "mdlg_stat", nullptr);
            if (dialog) PostMessageA(dialog, WM_COMMAND, 304, 0);  // expand every section
            else fail("no statistics dialog");
        }
        for (const std::string& title : child_titles(client)) findings.push_back("window " + title);
    } else if (action == "close") {
        PostMessageA(frame, WM_CLOSE, 0, 0);
    }
    FILE* out = std::fopen(report.c_str(), "w");
    if (!out) return 1;
    std::fprintf(out, "%s\n", failed ? "failed" : "ok");
    for (const std::string& line : findings) std::fprintf(out, "%s\n", line.c_str());
    std::fclose(out);
    return failed ? 1 : 0;
}
