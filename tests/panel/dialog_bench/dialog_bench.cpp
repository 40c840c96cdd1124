#include "tests/panel/dialog_bench/dialog_bench.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <set>

#include "panel/core/main_window/tform1.h"
#include "panel/core/process/process_launch.h"
#include "panel/core/process/process_search.h"
#include "panel/core/registry/machine_key.h"
#include "panel/core/servers/service_key.h"
#include "panel/core/utilities/firewall.h"
#include "panel/formkit/application.h"
#include "tests/support/png_file.h"
#include "tests/support/window_picture.h"
#include "tests/panel/panel_test_support.h"

#ifndef SCREENSHOT_DIR
// Used when the build names no folder; pictures then land in dialogs below the working directory.
#define SCREENSHOT_DIR "."
#endif

namespace bench {
namespace {

// Passwords are stored as hex so that a tab or line break in one cannot break the account file's
// lines. Bytes are read as unsigned, so 0xE9 indexes digits 14 and 9 and gives "e9"; a signed
// value would index before the table.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Takes two digits at a time, so "6162" gives "ab"; an odd last digit is dropped. Text such as
// "zz" makes std::stoi throw, so pass only what hex wrote.
std::string unhex(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

// Creates every level in turn, because CreateDirectoryA makes just one. For C:\a\b it skips "C:"
// (two characters), then makes C:\a and C:\a\b; the loop runs one step past the end for the last
// level. Results are ignored, since a folder that already exists is the usual case.
void make_folders(const std::string& path) {
    std::string built;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\') {
            if (built.size() > 2) CreateDirectoryA(built.c_str(), nullptr);
        }
        if (i < path.size()) built += path[i];
    }
}

struct AccountLine {
    std::string user, host, password;
};

// Each line is user, tab, host, tab, hex password. A missing file gives an empty list, and a line
// with fewer than two tabs is skipped.
std::vector<AccountLine> read_accounts(const std::string& file) {
    std::vector<AccountLine> out;
    if (!testsupport::file_exists(file)) return out;
    const std::string text = testsupport::read_file(file);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // With no tab at all, t1 + 1 wraps round to 0 and the second search finds nothing either,
        // so both can be checked afterwards.
        std::size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        if (t1 == std::string::npos || t2 == std::string::npos) continue;
        out.push_back({line.substr(0, t1), line.substr(t1 + 1, t2 - t1 - 1), unhex(line.substr(t2 + 1))});
    }
    return out;
}

}  // namespace

DialogBench::DialogBench() {
    using paneltest::CopyStandin;
    // Everything below is copied into this tree, and the main window is made on it, so the tree
    // comes first and the window last.
    tree_ = std::make_unique<paneltest::StandinTree>(dir_.path());
    const std::string& root = tree_->root;
    EXPECT_TRUE(paneltest::copy_from_bin("settings.s3db", dir_.path()));
    EXPECT_TRUE(paneltest::copy_language_files(dir_.path()));
    for (const char* sub : {"mysql\\data", "tools", "tool-bench"}) CreateDirectoryA((root + sub).c_str(), nullptr);
    for (const char* tool : {"mysql", "mysqladmin", "mysqldump"})
        EXPECT_TRUE(CopyStandin(std::string(tool) + ".exe", root + "mysql\\bin\\" + tool + ".exe")) << tool;
    EXPECT_TRUE(CopyStandin("htpasswd.exe", root + "Apache2\\bin\\htpasswd.exe"));
    for (const char* tool : {"net", "sc", "grant"})
        EXPECT_TRUE(CopyStandin(std::string(tool) + ".exe", root + "tools\\" + tool + ".exe")) << tool;
    // Child processes inherit the environment as it is when they start, so this must be set before
    // the first tool runs.
    SetEnvironmentVariableA("VANTORA_TOOL_BENCH", (root + "tool-bench").c_str());

    main_ = std::make_unique<TForm1>(paneltest::app(), wfolder());
    LangCode = L"de";
    capture_ = std::make_unique<formkit::MessageBoxCapture>(paneltest::app());
    // Each hook notes the request and answers true, so the panel carries on as if it had been
    // done. The lambdas hold this, so the bench must not be moved or outlived by them.
    panel::SetFirewallHandler([this](const std::wstring& name, const std::wstring& executable) {
        firewall.push_back({name, executable});
        return panel::FirewallResult{true, {}};
    });
    panel::SetProcessStarter([this](const std::wstring& command_line, WORD) {
        started.push_back(command_line);
        return true;
    });
    panel::SetShellOpener([this](const std::wstring& file, const std::wstring& parameters, int) {
        opened.push_back({file, parameters});
        return true;
    });
}

// Services and servers are ended first, while their executables still exist: Windows does not let
// the file of a running program be deleted. The folder's own members are destroyed after this
// body.
DialogBench::~DialogBench() {
    for (const std::wstring& name : services_) {
        SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
        // A name that was never installed gives a null handle and is skipped, so a test may
        // register the service before it makes the panel install it.
        SC_HANDLE service = manager ? OpenServiceW(manager, name.c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE)
                                    : nullptr;
        if (service) {
            SERVICE_STATUS status{};
            ControlService(service, SERVICE_CONTROL_STOP, &status);
            // ControlService only asks for the stop. The wait also ends at once for a service that
            // was not running, because the first query already reports it stopped.
            paneltest::WaitFor([&] { return QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_STOPPED; },
                               20000);
            DeleteService(service);
            CloseServiceHandle(service);
        }
        if (manager) CloseServiceHandle(manager);
    }
    StopMysqld();
    panel::SetFirewallHandler({});
    panel::SetProcessStarter({});
    panel::SetShellOpener({});
    if (!services_root_.empty()) {
        // The look-up goes back to its default before the key it pointed at is deleted.
        panel::SetServicesRegistryRoot({});
        panel::DeleteMachineTree(services_root_);
    }
    capture_.reset();
    main_.reset();
    SetEnvironmentVariableA("VANTORA_TOOL_BENCH", nullptr);
}

std::wstring DialogBench::wfolder() const { return paneltest::wide(folder()); }

std::vector<ToolCall> DialogBench::Calls() const { return ReadToolCalls(folder() + "tool-bench"); }

// Calls returns a fresh list on each use, so its entries can be moved out without touching the
// records on disk.
std::vector<ToolCall> DialogBench::CallsOf(const std::string& tool) const {
    std::vector<ToolCall> out;
    for (ToolCall& call : Calls())
        if (call.tool == tool) out.push_back(std::move(call));
    return out;
}

// Removes only the records; prepared answers stay in force.
void DialogBench::ClearCalls() {
    testsupport::remove_tree(folder() + "tool-bench\\calls");
}

// The first line is the exit code and the rest is the text: exit code 1 with "denied" is stored as
// "1\ndenied". Each tool has one such file, shared with Hang, so the last of the two calls counts.
void DialogBench::Answer(const std::string& tool, int exit_code, const std::string& text) {
    make_folders(folder() + "tool-bench\\answers");
    testsupport::write_file(folder() + "tool-bench\\answers\\" + tool + ".txt", std::to_string(exit_code) + "\n" + text);
}

// The word takes the place of the exit code that Answer writes on the first line.
void DialogBench::Hang(const std::string& tool) {
    make_folders(folder() + "tool-bench\\answers");
    testsupport::write_file(folder() + "tool-bench\\answers\\" + tool + ".txt", "hang\n");
}

// The result is ignored, so clearing a tool that has no answer does nothing.
void DialogBench::ClearAnswer(const std::string& tool) {
    DeleteFileA((folder() + "tool-bench\\answers\\" + tool + ".txt").c_str());
}

::testing::AssertionResult DialogBench::CommandLinesFreeOf(const std::vector<std::string>& secrets) const {
    for (const ToolCall& call : Calls())
        for (const std::string& secret : secrets)
            if (!secret.empty() && call.command_line.find(secret) != std::string::npos)
                return ::testing::AssertionFailure() << call.tool << " was given a secret on its command line: "
                                                     << call.command_line;
    // These lines were recorded as wide strings, so the secret is widened before the search; the
    // tools' own records above are compared as bytes.
    for (const std::wstring& line : started)
        for (const std::string& secret : secrets)
            if (!secret.empty() && line.find(paneltest::wide(secret)) != std::wstring::npos)
                return ::testing::AssertionFailure() << "a secret on a started command line: " << formkit::narrow(line);
    return ::testing::AssertionSuccess();
}

// Rewrites the whole file with the changed list. User and host together are the key, so root at
// two hosts makes two accounts. Both are written as they are, so neither may contain a tab or line
// break.
void DialogBench::SetMysqlAccount(const std::string& user, const std::string& host, const std::string& password) {
    const std::string file = folder() + "mysql\\data\\standin-accounts.txt";
    std::vector<AccountLine> accounts = read_accounts(file);
    bool found = false;
    for (AccountLine& a : accounts)
        if (a.user == user && a.host == host) {
            a.password = password;
            found = true;
        }
    if (!found) accounts.push_back({user, host, password});
    std::string text;
    for (const AccountLine& a : accounts) text += a.user + "\t" + a.host + "\t" + hex(a.password) + "\n";
    testsupport::write_file(file, text);
}

// An account with an empty password gives an empty string, while an unknown account gives nullopt;
// callers can tell the two apart.
std::optional<std::string> DialogBench::MysqlPassword(const std::string& user, const std::string& host) const {
    for (const AccountLine& a : read_accounts(folder() + "mysql\\data\\standin-accounts.txt"))
        if (a.user == user && a.host == host) return a.password;
    return std::nullopt;
}

// A database is simply a folder in the data directory. Empty statements write no file, so a table
// file already there is kept.
void DialogBench::AddDatabase(const std::string& name, const std::string& statements) {
    CreateDirectoryA((folder() + "mysql\\data\\" + name).c_str(), nullptr);
    if (!statements.empty()) testsupport::write_file(folder() + "mysql\\data\\" + name + "\\standin-tables.sql", statements);
}

// A plain file of that name does not count as a database.
bool DialogBench::DatabaseExists(const std::string& name) const {
    DWORD attributes = GetFileAttributesA((folder() + "mysql\\data\\" + name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// No table file and an empty one both read as an empty string; use DatabaseExists to tell whether
// the database is there.
std::string DialogBench::DatabaseStatements(const std::string& name) const {
    const std::string file = folder() + "mysql\\data\\" + name + "\\standin-tables.sql";
    return testsupport::file_exists(file) ? testsupport::read_file(file) : std::string();
}

void DialogBench::StartMysqld() {
    if (mysqld_) return;
    // CreateProcessW may write into the command line it is given, so this must be a modifiable
    // string and not a constant.
    std::wstring command = L"\"" + wfolder() + L"mysql\\bin\\mysqld.exe\" --standalone --console";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                               &pi));
    CloseHandle(pi.hThread);
    // Kept before the wait below, so that a server that starts but never answers is still ended by
    // StopMysqld. A failed ASSERT leaves only this method; the calling test goes on unless it
    // checks.
    mysqld_ = pi.hProcess;
    const int port = tree_->db_port;
    ASSERT_TRUE(paneltest::WaitFor([port] { return paneltest::PortAnswers(port); }, 60000))
        << "the stand-in database server did not answer on port " << port;
}

void DialogBench::StopMysqld() {
    if (mysqld_) {
        TerminateProcess(mysqld_, 0);
        // TerminateProcess returns before the process is gone, so its end is waited for. Clearing
        // the handle afterwards lets StartMysqld start a new server.
        WaitForSingleObject(mysqld_, 10000);
        CloseHandle(mysqld_);
        mysqld_ = nullptr;
    }
    panel::KillTask(wfolder() + L"mysql\\bin\\mysqld.exe");
}

// Made on the first call and the same afterwards. The process id keeps test programs running side
// by side apart, and the delete clears what an earlier process with the same id may have left.
std::wstring DialogBench::ServicesRoot() {
    if (services_root_.empty()) {
        services_root_ = L"Software\\VantoraTest\\Services-" + std::to_wstring(GetCurrentProcessId());
        // In the view the panel uses for every machine key.
        panel::DeleteMachineTree(services_root_);
        HKEY key;
        if (panel::CreateMachineKey(services_root_, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) RegCloseKey(key);
        panel::SetServicesRegistryRoot(services_root_);
    }
    return services_root_;
}

// Answers can be given only when a capture is made, so the capture is replaced and the boxes shown
// so far are carried over. The old one is reset first so that two never exist at once. A reference
// taken from boxes before this call is no longer valid.
void DialogBench::AnswerBoxes(std::deque<int> answers) {
    std::vector<formkit::ShownMessage> earlier = std::move(capture_->shown);
    capture_.reset();
    capture_ = std::make_unique<formkit::MessageBoxCapture>(paneltest::app(), std::move(answers));
    capture_->shown = std::move(earlier);
}

std::string DialogBench::BoxTexts() const {
    std::string out;
    for (const formkit::ShownMessage& box : capture_->shown) out += formkit::narrow(box.caption + L": " + box.text) + "\n";
    return out;
}

// Handling the waiting messages here means the form has dealt with what showing it queued before
// the test goes on.
void DialogBench::Show(formkit::Form& form) {
    form.show();
    paneltest::app().process_messages();
}

void DialogBench::Hide(formkit::Form& form) { form.hide(); }

void DialogBench::Type(formkit::Control& control, const std::wstring& text) {
    SetFocus(control.handle());
    control.set_text(text);
    // A combo box sends CBN_EDITCHANGE when a user types but not when code sets its text, so the
    // form is told here.
    if (control.kind() == formkit::ControlKind::ComboBox)
        control.form().send(WM_COMMAND, MAKEWPARAM(control.id(), CBN_EDITCHANGE),
                            reinterpret_cast<LPARAM>(control.handle()));
}

// Sends only the notification that the form's handler waits for; the keyboard focus itself stays
// where it is.
void DialogBench::Leave(formkit::Control& control) {
    control.form().send(WM_COMMAND, MAKEWPARAM(control.id(), EN_KILLFOCUS), reinterpret_cast<LPARAM>(control.handle()));
}

bool DialogBench::Click(formkit::Control& control) {
    bool pressed = control.click();
    paneltest::app().process_messages();
    return pressed;
}

// Takes the first line that matches exactly. Selecting by index sends no notification, so the one
// that fits the kind of control is sent by hand.
bool DialogBench::Choose(formkit::Control& control, const std::wstring& text) {
    for (int i = 0; i < control.item_count(); ++i) {
        if (control.item(i) != text) continue;
        control.set_item_index(i);
        const bool combo = control.kind() == formkit::ControlKind::ComboBox;
        control.form().send(WM_COMMAND, MAKEWPARAM(control.id(), combo ? CBN_SELCHANGE : LBN_SELCHANGE),
                            reinterpret_cast<LPARAM>(control.handle()));
        return true;
    }
    return false;
}

// Nothing is sent by hand here, because a list view reports a change of selection itself, even
// when code makes it.
bool DialogBench::ChooseRow(formkit::Control& list, const std::wstring& text) {
    for (int row = 0; row < list.row_count(); ++row)
        if (list.cell(row, 0) == text) {
            list.select_row(row);
            paneltest::app().process_messages();
            return true;
        }
    return false;
}

// Asks the control itself, not the form's sheets, so each position in the result is the tab's
// index; ClickTab depends on that. Captions are cut at 255 characters by the buffer.
std::vector<std::wstring> DialogBench::Tabs(const formkit::Control& pages) const {
    std::vector<std::wstring> captions;
    const auto count = static_cast<int>(SendMessageW(pages.handle(), TCM_GETITEMCOUNT, 0, 0));
    for (int index = 0; index < count; ++index) {
        wchar_t buffer[256] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = buffer;
        item.cchTextMax = 256;
        SendMessageW(pages.handle(), TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
        captions.emplace_back(buffer);
    }
    return captions;
}

bool DialogBench::ClickTab(formkit::Control& pages, const std::wstring& caption) {
    const std::vector<std::wstring> captions = Tabs(pages);
    const auto found = std::find(captions.begin(), captions.end(), caption);
    if (found == captions.end()) return false;
    const auto index = static_cast<int>(found - captions.begin());
    RECT r{};
    SendMessageW(pages.handle(), TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    // The middle of the tab: a rectangle from (2, 2) to (62, 22) is clicked at (32, 12). Mouse
    // messages make the control send its change notifications, which selecting the tab with
    // TCM_SETCURSEL would not.
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageW(pages.handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(pages.handle(), WM_LBUTTONUP, 0, at);
    paneltest::app().process_messages();
    // Also false when the caption was found but the tab did not become the chosen one.
    return SendMessageW(pages.handle(), TCM_GETCURSEL, 0, 0) == index;
}

// open does not return until its dialog closes, so the work has to be queued before open is
// called. The queued call runs once and is not repeated if it finds no new modal form.
void DialogBench::WhileModal(const std::function<void()>& open, const std::function<void(formkit::Form&)>& inside) {
    struct State {
        std::set<formkit::Form*> before;
        const std::function<void(formkit::Form&)>* inside;
        bool seen = false;
        bool done = false;  // open has returned: a late call does nothing
    };
    // Shared with the queued call, which may still be waiting when this method returns. The done
    // flag then keeps it from using inside, which points at the caller's function.
    auto state = std::make_shared<State>();
    // Forms made earlier count too (the program makes its dialogs at
    // start); only one that is modal already is not the one open shows.
    for (formkit::Form* form : paneltest::app().forms())
        if (form->is_modal()) state->before.insert(form);
    state->inside = &inside;
    // Runs from inside the modal loop that open starts.
    paneltest::app().queue_call([state] {
        if (state->done) return;
        for (formkit::Form* form : paneltest::app().forms()) {
            if (!form->is_modal() || state->before.count(form)) continue;
            state->seen = true;
            paneltest::app().process_messages();
            (*state->inside)(*form);
            // Without this the modal loop would go on and open would never return. The check
            // leaves alone a form that inside has already closed.
            if (form->is_modal() && form->visible()) form->close();
            return;
        }
    });
    open();
    state->done = true;
    EXPECT_TRUE(state->seen) << "no modal dialog appeared";
}

std::string DialogBench::Screenshot(formkit::Form& form, const std::string& name) {
    paneltest::app().process_messages();
    const WindowPicture picture = CaptureClientArea(form.handle());
    if (picture.width == 0) {
        ADD_FAILURE() << name << ": the form has no size";
        return {};
    }
    // Fewer than three colours is taken as a form that never painted. The failure is recorded
    // without ending the test, and the caller gets an empty path.
    if (picture.colours < 3) {
        ADD_FAILURE() << name << ": the picture is one flat colour; the form did not draw";
        return {};
    }
    const std::string folder = std::string(SCREENSHOT_DIR) + "\\dialogs";
    make_folders(folder);
    const std::string path = folder + "\\" + name + ".png";
    if (!WritePng(path, picture.width, picture.height, picture.rgb)) {
        ADD_FAILURE() << "cannot write " << path;
        return {};
    }
    return path;
}

}  // namespace bench
