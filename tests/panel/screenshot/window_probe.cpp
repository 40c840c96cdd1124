// Looks at the running panel through the window tree, as a user would see
// it, and writes what it found to a report file (it runs inside the Wine
// desktop of the panel, whose exit code nobody receives):
//     window_probe REPORT check LANG STATE STATE STATE STATE
//     window_probe REPORT english     (chooses Languages > English)
//     window_probe REPORT close       (asks the panel to close)
// check: the main window "Vantora" is the foreground window, shows the four
// server groups with the captions of LANG and the status texts of the four
// STATEs (running, stopped, notsetup), no text is cut by its control and
// no two visible controls overlap. The report's first line is "ok" or
// "failed", then one line per finding; the last line gives each status
// label's rectangle on the screen ("label x y w h").
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::wstring> findings;
bool failed = false;

void fail(const std::wstring& what) {
    failed = true;
    findings.push_back(L"FAIL " + what);
}

HWND main_window() {
    for (int waited = 0; waited < 30000; waited += 100) {
        HWND found = FindWindowW(L"#32770", L"Vantora");
        if (found && IsWindowVisible(found)) return found;
        Sleep(100);
    }
    return nullptr;
}

struct Child {
    HWND handle;
    std::wstring cls;
    std::wstring text;
    LONG style;
    RECT rect;  // client coordinates of the main window
};

std::vector<Child> children(HWND window) {
    std::vector<Child> out;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child)) continue;
        Child c{child, L"", L"", GetWindowLongW(child, GWL_STYLE), {}};
        wchar_t buffer[512] = {};
        GetClassNameW(child, buffer, 512);
        c.cls = buffer;
        buffer[0] = 0;
        GetWindowTextW(child, buffer, 512);
        c.text = buffer;
        GetWindowRect(child, &c.rect);
        MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&c.rect), 2);
        out.push_back(c);
    }
    return out;
}

bool is_class(const Child& c, const wchar_t* cls) { return lstrcmpiW(c.cls.c_str(), cls) == 0; }
bool is_group(const Child& c) { return is_class(c, L"Button") && (c.style & BS_TYPEMASK) == BS_GROUPBOX; }
bool is_panel(const Child& c) { return is_class(c, L"Static") && (c.style & SS_SUNKEN); }

// The width of the child's text in the font the window's design gives it
// (a font handle of the panel's process means nothing in this one): Tahoma
// 8 pt, the status labels Tahoma 10 pt bold.
int text_width(const Child& c, bool status_label) {
    HDC dc = GetDC(c.handle);
    HFONT font = CreateFontW(-MulDiv(status_label ? 10 : 8, GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0,
                             status_label ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, c.text.c_str(), static_cast<int>(c.text.size()), &size);
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(c.handle, dc);
    return size.cx;
}

const wchar_t* state_text(const std::wstring& lang, const std::string& state) {
    const bool de = lang == L"de";
    if (state == "running") return de ? L"L\u00e4uft" : L"Running";
    if (state == "stopped") return de ? L"Gestoppt" : L"Stopped";
    return de ? L"Nicht eingerichtet" : L"Not set up";
}

void check(HWND window, const std::wstring& lang, const std::vector<std::string>& states, std::wstring& label_rects) {
    for (int waited = 0; GetForegroundWindow() != window && waited < 5000; waited += 100) Sleep(100);
    if (GetForegroundWindow() != window) fail(L"the main window is not the foreground window");
    const std::vector<Child> all = children(window);
    std::vector<const Child*> groups;
    for (const Child& c : all)
        if (is_group(c)) groups.push_back(&c);
    const wchar_t* de_groups[] = {L"Apache und PHP", L"MySQL-Server", L"Filezilla FTP-Server", L"Tolvane/32 Mail-Server"};
    const wchar_t* en_groups[] = {L"Apache and PHP", L"MySQL Server", L"FileZilla FTP Server", L"Tolvane/32 Mail Server"};
    if (groups.size() != 4) fail(L"groups shown: " + std::to_wstring(groups.size()));
    for (size_t i = 0; i < groups.size() && i < 4; ++i) {
        const std::wstring expected = lang == L"de" ? de_groups[i] : en_groups[i];
        if (groups[i]->text != expected) fail(L"group " + std::to_wstring(i + 1) + L" reads \"" + groups[i]->text + L"\"");
        // The group's status label: the static inside it.
        const Child* label = nullptr;
        for (const Child& c : all)
            if (is_class(c, L"Static") && !is_panel(c) && c.rect.top > groups[i]->rect.top &&
                c.rect.bottom < groups[i]->rect.bottom)
                label = &c;
        if (!label) {
            fail(L"group " + std::to_wstring(i + 1) + L" has no status label");
            continue;
        }
        const std::wstring want = state_text(lang, states[i]);
        if (label->text != want) fail(L"group " + std::to_wstring(i + 1) + L" status \"" + label->text + L"\", expected \"" + want + L"\"");
        RECT screen = label->rect;
        MapWindowPoints(window, HWND_DESKTOP, reinterpret_cast<POINT*>(&screen), 2);
        label_rects += L" " + std::to_wstring(screen.left) + L" " + std::to_wstring(screen.top) + L" " +
                       std::to_wstring(screen.right - screen.left) + L" " + std::to_wstring(screen.bottom - screen.top);
    }
    for (const Child& c : all) {
        if (c.text.empty() || is_group(c) || is_panel(c) || is_class(c, L"Edit")) continue;
        // A button's caption keeps clear of its frame.
        const int room = c.rect.right - c.rect.left - (is_class(c, L"Button") ? 6 : 0);
        const int width = text_width(c, is_class(c, L"Static"));
        if (width > room) fail(L"\"" + c.text + L"\" is cut (" + std::to_wstring(width) + L" > " + std::to_wstring(room) + L")");
        findings.push_back(L"shows \"" + c.text + L"\"");
    }
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j) {
            const Child& a = all[i];
            const Child& b = all[j];
            if (is_group(a) || is_group(b) || is_panel(a) || is_panel(b)) continue;
            RECT both;
            if (IntersectRect(&both, &a.rect, &b.rect)) fail(L"\"" + a.text + L"\" overlaps \"" + b.text + L"\"");
        }
}

// Options > Languages > English, through the header button and the keyboard.
void choose_english(HWND window) {
    SetForegroundWindow(window);
    HWND header_button = nullptr;
    for (const Child& c : children(window))
        if (is_class(c, L"Button") && c.rect.top < 41 && c.text == L"Konfiguration") header_button = c.handle;
    if (!header_button) return fail(L"no header button \"Konfiguration\"");
    PostMessageW(header_button, BM_CLICK, 0, 0);
    HWND menu = nullptr;
    for (int waited = 0; !(menu = FindWindowW(L"#32768", nullptr)) && waited < 5000; waited += 100) Sleep(100);
    if (!menu) return fail(L"the options menu did not open");
    Sleep(300);
    // "&Languages", then its first item, "English".
    for (WORD key : {static_cast<WORD>('L'), static_cast<WORD>(VK_RETURN)}) {
        INPUT input[2] = {};
        input[0].type = input[1].type = INPUT_KEYBOARD;
        input[0].ki.wVk = input[1].ki.wVk = key;
        input[1].ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(2, input, sizeof(INPUT));
        Sleep(400);
    }
    for (int waited = 0; waited < 10000; waited += 100) {
        for (const Child& c : children(window))
            if (is_group(c) && c.text == L"Apache and PHP") return;
        Sleep(100);
    }
    fail(L"the window did not switch to English");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    const std::wstring report = argv[1];
    const std::wstring action = argv[2];
    std::wstring label_rects = L"label";
    HWND window = main_window();
    if (!window) {
        fail(L"no visible main window titled \"Vantora\"");
    } else if (action == L"check" && argc >= 8) {
        std::vector<std::string> states;
        for (int i = 4; i < 8; ++i) {
            char state[32] = {};
            WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, state, sizeof state, nullptr, nullptr);
            states.push_back(state);
        }
        check(window, argv[3], states, label_rects);
    } else if (action == L"english") {
        choose_english(window);
    } else if (action == L"close") {
        PostMessageW(FindWindowW(L"TApplication", L"Vantora"), 5735, 99, 0);
    } else {
        fail(L"unknown action " + action);
    }
    FILE* out = _wfopen(report.c_str(), L"w, ccs=UTF-8");
    if (!out) return 1;
    fwprintf(out, L"%ls\n", failed ? L"failed" : L"ok");
    for (const std::wstring& line : findings) fwprintf(out, L"%ls\n", line.c_str());
    fwprintf(out, L"%ls\n", label_rects.c_str());
    fclose(out);
    return failed ? 1 : 0;
}
