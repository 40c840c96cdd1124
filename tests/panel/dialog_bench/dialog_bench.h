// The dialog test bench: one panel installation in a scratch folder, with
// the stand-in servers and tools in the places the dialogs run them from,
// the main window on its own settings, and every road out of the panel
// watched:
//   - outside tools (mysql, mysqladmin, mysqldump, htpasswd, net, sc,
//     grant) are stand-ins that record each call (ToolCalls) and answer as
//     the real tool would, or as the test says (Answer, Hang);
//   - the firewall, programs started in a window and shell opens are
//     recorded instead of done (firewall, started, opened);
//   - message boxes are recorded and answered (boxes, AnswerBoxes);
//   - the services' registry root can be moved (ServicesRoot).
// Tests drive a dialog through its controls as a user would (Show, Type,
// Leave, Click, Choose, ChooseRow, WhileModal) and save a picture of it
// into the build tree (Screenshot).
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "panel/formkit/form.h"
#include "panel/formkit/message_box_capture.h"
#include "tests/panel/dialog_bench/tool_calls.h"
#include "tests/panel/support/standin_tree.h"
#include "tests/support/test_support.h"

class TForm1;

namespace bench {

struct FirewallEntry {
    std::wstring name, executable;
};
struct ShellOpen {
    std::wstring file, parameters;
};

class DialogBench {
public:
    // Lays out the installation (see folder()) and makes the main window on
    // its settings. The language is German, as a fresh installation.
    DialogBench();
    ~DialogBench();
    DialogBench(const DialogBench&) = delete;
    DialogBench& operator=(const DialogBench&) = delete;

    // The panel's folder with its trailing backslash: settings.s3db, lang\,
    // Apache2\bin\{httpd,htpasswd}.exe, Apache2\conf\httpd.conf,
    // mysql\bin\{mysqld,mysql,mysqladmin,mysqldump}.exe, mysql\my.ini,
    // mysql\data\, filezilla\, Tolvane\, tools\{net,sc,grant}.exe; and
    // tool-bench\ where the tools record their calls.
    const std::string& folder() const { return tree_->root; }
    std::wstring wfolder() const;
    std::string path(const std::string& relative) const { return folder() + relative; }
    // The ports the stand-in servers listen on (db_port: mysql\my.ini).
    const paneltest::StandinTree& tree() const { return *tree_; }

    TForm1& main() { return *main_; }

    // --- Outside tools ---
    std::vector<ToolCall> Calls() const;
    std::vector<ToolCall> CallsOf(const std::string& tool) const;
    void ClearCalls();
    // The tool answers every later call with this exit code and text
    // (standard output for 0, standard error otherwise) instead of acting.
    void Answer(const std::string& tool, int exit_code, const std::string& text = "");
    // The tool never ends.
    void Hang(const std::string& tool);
    void ClearAnswer(const std::string& tool);
    // Fails naming the call when a recorded command line holds one of the
    // secrets (empty ones are ignored).
    ::testing::AssertionResult CommandLinesFreeOf(const std::vector<std::string>& secrets) const;

    // --- The stand-in database server (mysql\bin\mysqld.exe on the port
    // of mysql\my.ini) and its data (mysql\data) ---
    // Keeps accounts: from now on only listed logins are accepted.
    void SetMysqlAccount(const std::string& user, const std::string& host, const std::string& password);
    std::optional<std::string> MysqlPassword(const std::string& user, const std::string& host) const;
    void AddDatabase(const std::string& name, const std::string& statements = "");
    bool DatabaseExists(const std::string& name) const;
    // The statements imported into the database.
    std::string DatabaseStatements(const std::string& name) const;
    // Starts the server as a plain process and waits until it answers.
    void StartMysqld();
    // Ends the server this bench started and any other process of the
    // tree's mysql\bin\mysqld.exe (one the panel started).
    void StopMysqld();
    // A Windows service the test makes the panel install: stopped and
    // removed again with the bench.
    void RemoveServiceAtEnd(const std::wstring& name) { services_.push_back(name); }

    // --- Seams ---
    std::vector<FirewallEntry> firewall;
    std::vector<std::wstring> started;  // command lines started in a window
    std::vector<ShellOpen> opened;
    // A registry key (under HKEY_LOCAL_MACHINE) standing for "SYSTEM" in
    // the service-key look-up, made empty; removed again with the bench.
    std::wstring ServicesRoot();

    // --- Message boxes: recorded, answered in order (then IDOK) ---
    std::vector<formkit::ShownMessage>& boxes() { return capture_->shown; }
    void AnswerBoxes(std::deque<int> answers);
    // The texts of the boxes shown so far, one per line (for messages).
    std::string BoxTexts() const;

    // --- Driving a dialog ---
    // Shows the form as the program does (its show handler runs) without
    // a modal loop; Hide takes it away again.
    void Show(formkit::Form& form);
    void Hide(formkit::Form& form);
    // Types text into an edit or editable combo box, replacing its text.
    void Type(formkit::Control& control, const std::wstring& text);
    // Moves the focus out of the field (its exit handler runs).
    void Leave(formkit::Control& control);
    // Presses a button or box; false when it is disabled or hidden.
    bool Click(formkit::Control& control);
    // Picks the line with that text in a combo or list box (its change
    // handler runs); false when there is none.
    bool Choose(formkit::Control& control, const std::wstring& text);
    // Chooses the list-view row whose first column reads text.
    bool ChooseRow(formkit::Control& list, const std::wstring& text);
    // The captions of a page control's tabs, left to right: a sheet whose
    // tab is hidden has none.
    std::vector<std::wstring> Tabs(const formkit::Control& pages) const;
    // Clicks the tab with that caption as the mouse does (the tab control
    // chooses it and tells the form); false when no tab reads so.
    bool ClickTab(formkit::Control& pages, const std::wstring& caption);
    // Runs open (a click that shows a modal dialog); inside gets the modal
    // form once its loop runs, and the form is closed after it unless
    // inside closed it. Fails the test when no modal form appeared.
    void WhileModal(const std::function<void()>& open, const std::function<void(formkit::Form&)>& inside);

    // --- Pictures ---
    // Saves the form as it is drawn now as <build>/tests/panel/screenshot/
    // dialogs/<name>.png; returns the file's path, empty (with a test
    // failure) when the picture could not be taken or is one flat colour.
    std::string Screenshot(formkit::Form& form, const std::string& name);

private:
    testsupport::ScratchDir dir_{"dialog"};
    std::unique_ptr<paneltest::StandinTree> tree_;
    std::unique_ptr<TForm1> main_;
    std::unique_ptr<formkit::MessageBoxCapture> capture_;
    std::wstring services_root_;
    std::vector<std::wstring> services_;
    HANDLE mysqld_ = nullptr;
};

}  // namespace bench
