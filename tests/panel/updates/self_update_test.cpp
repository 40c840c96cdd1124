// A self-update through the real vantora.exe: the start-up check finds the
// panel outdated and prompts, the update window installs the panel's
// archive, and the new executable starts with the hand-off. The new
// executable is restart_probe.exe under the panel's name, so the test can
// tell it from the old one.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "panel/core/settings/sqlite_database.h"
#include "tests/panel/panel_test_support.h"
#include "tests/panel/support/standin_tree.h"
#include "tests/panel/updates/update_site.h"
#include "tests/support/start_failure.h"
#include "tests/support/test_support.h"

using paneltest::wide;

namespace {

struct Found {
    DWORD pid;
    std::wstring title;     // of the window, empty: any
    std::wstring contains;  // text of a child, empty: any
    HWND window = nullptr;
};

BOOL CALLBACK child_with_text(HWND child, LPARAM param) {
    auto* f = reinterpret_cast<Found*>(param);
    wchar_t text[512] = {};
    GetWindowTextW(child, text, 512);
    if (std::wstring(text).find(f->contains) != std::wstring::npos) {
        f->window = child;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK dialog_of(HWND hwnd, LPARAM param) {
    auto* f = reinterpret_cast<Found*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    wchar_t cls[64] = {}, title[256] = {};
    GetClassNameW(hwnd, cls, 64);
    GetWindowTextW(hwnd, title, 256);
    if (owner != f->pid || lstrcmpW(cls, L"#32770") != 0 || !IsWindowVisible(hwnd)) return TRUE;
    if (!f->title.empty() && f->title != title) return TRUE;
    if (!f->contains.empty()) {
        Found child{f->pid, L"", f->contains};
        EnumChildWindows(hwnd, child_with_text, reinterpret_cast<LPARAM>(&child));
        if (!child.window) return TRUE;
    }
    f->window = hwnd;
    return FALSE;
}

// A shown dialog of the process with that title and a child showing that text.
HWND wait_for_dialog(DWORD pid, const std::wstring& title, const std::wstring& contains) {
    HWND found = nullptr;
    paneltest::WaitFor(
        [&] {
            Found f{pid, title, contains};
            EnumWindows(dialog_of, reinterpret_cast<LPARAM>(&f));
            return (found = f.window) != nullptr;
        },
        90000);
    return found;
}

HWND child_of_class(HWND parent, const wchar_t* cls, const wchar_t* text = nullptr) {
    return FindWindowExW(parent, nullptr, cls, text);
}

void press(HWND dialog, HWND button) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

std::wstring image_of(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return {};
    wchar_t path[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    QueryFullProcessImageNameW(process, 0, path, &size);
    CloseHandle(process);
    return path;
}

void set_setting(const std::string& database, const std::wstring& key, const std::wstring& value) {
    SqliteConnection connection;
    connection.set_database(wide(database));
    connection.connect();
    SqliteQuery query(connection);
    query.set_sql(L"UPDATE general SET value = :v WHERE setting = :k");
    query.bind("v", value);
    query.bind("k", key);
    query.exec_sql();
}

TEST(SelfUpdate, ReplacesThePanelsExecutableAndTheNewOneTakesOver) {
    const std::string probe = testsupport::read_file(paneltest::bin_folder() + "restart_probe.exe");
    const std::string panel = testsupport::read_file(paneltest::bin_folder() + "vantora.exe");
    ASSERT_FALSE(probe.empty());
    paneltest::UpdateSite site;
    site.add_file("panel", "vantora.exe", probe);
    ASSERT_TRUE(site.start());
    site.write_list({{"Vantora", "0.91", site.url("panel.7z"), "", site.sha256("panel")},
                     {"Apache", "2.4", site.url("apache.7z"), "", ""}});

    testsupport::ScratchDir dir("self");
    ASSERT_TRUE(paneltest::copy_from_bin("vantora.exe", dir.path()));
    ASSERT_TRUE(paneltest::copy_from_bin("settings.s3db", dir.path()));
    ASSERT_TRUE(paneltest::copy_language_files(dir.path()));
    set_setting(dir.file("settings.s3db"), L"download_server", wide(site.base_url()));
    set_setting(dir.file("settings.s3db"), L"check_updates", L"1");

    std::wstring cmd = L"\"" + wide(dir.file("vantora.exe")) + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // vantora.exe asks for administrator rights in its manifest: this start
    // from an ordinary process relies on Wine ignoring that.
    ASSERT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        << testsupport::start_failure(GetLastError());
    CloseHandle(pi.hThread);
    struct Ender {
        HANDLE process;
        ~Ender() {
            if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) TerminateProcess(process, 1);
            CloseHandle(process);
        }
    } ender{pi.hProcess};

    // The start-up check's prompt, once the list has arrived.
    HWND prompt = wait_for_dialog(pi.dwProcessId, L"", L"Es ist ein Update verf\u00fcgbar! Anzeigen?");
    ASSERT_NE(prompt, nullptr);
    PostMessageW(prompt, WM_COMMAND, IDOK, 0);

    // The update window (in the language of the prefix), its list filled by
    // its own fetch.
    HWND window = wait_for_dialog(pi.dwProcessId, L"Updates", L"");
    ASSERT_NE(window, nullptr);
    HWND list = child_of_class(window, L"SysListView32");
    ASSERT_NE(list, nullptr);
    // Showing the window fetches the list again and rebuilds it, which drops
    // a selection: choose the entry once that rebuild is over (a selection
    // made before it is cleared by it).
    auto list_requests = [&] {
        std::string log = site.log();
        size_t n = 0;
        for (size_t at = log.find("/updates.xml"); at != std::string::npos; at = log.find("/updates.xml", at + 1)) ++n;
        return n;
    };
    ASSERT_TRUE(paneltest::WaitFor([&] { return list_requests() >= 2; }, 60000));
    ASSERT_TRUE(paneltest::WaitFor([&] { return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 2; }, 60000));
    auto selected = [&] { return SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED); };
    SendMessageW(list, WM_KEYDOWN, VK_HOME, 0);
    paneltest::WaitFor([&] { return selected() != 0; }, 20000);
    SendMessageW(list, WM_KEYDOWN, VK_HOME, 0);
    ASSERT_EQ(selected(), 0);
    press(window, child_of_class(window, L"Button"));

    HWND done = wait_for_dialog(pi.dwProcessId, L"Fertig", L"Das Update wurde durchgef\u00fchrt.");
    ASSERT_NE(done, nullptr);
    PostMessageW(done, WM_COMMAND, IDOK, 0);

    // The old panel ends; the new executable runs under the panel's name
    // and bears the panel's title.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    EXPECT_EQ(testsupport::read_file(dir.file("vantora.exe")), probe);
    EXPECT_EQ(testsupport::read_file(dir.file("vantora_old.exe")), panel);
    EXPECT_NE(site.log().find("/panel.7z direct JEDI-VCL"), std::string::npos);
    HWND successor = nullptr;
    ASSERT_TRUE(paneltest::WaitFor([&] { return (successor = FindWindowW(L"TApplication", L"Vantora")) != nullptr; },
                                   60000));
    DWORD pid = 0;
    GetWindowThreadProcessId(successor, &pid);
    EXPECT_EQ(testsupport::read_file(formkit::narrow(image_of(pid))), probe);
    HANDLE next = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
    ASSERT_NE(next, nullptr);
    PostMessageW(successor, 5735, 99, 0);
    if (WaitForSingleObject(next, 15000) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "the new panel did not close on the hand-off";
        TerminateProcess(next, 1);
    }
    CloseHandle(next);
}

}  // namespace
