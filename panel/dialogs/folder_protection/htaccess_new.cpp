/*
 * Protects a folder with a user name and password. Button1Click checks the input and composes the
 * ".htaccess" text first, then has htpasswd.exe write ".htpasswd", and writes ".htaccess" last. A
 * failure at any step shows one message and leaves the dialog open with its fields intact, so the
 * user can correct them and try again.
 */
#include "panel/dialogs/folder_protection/htaccess_new.h"

#include <windows.h>

#include <memory>

#include "panel/core/commands/dialog_registry.h"
#include "panel/core/config_writers/config_file_output.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/text/code_page.h"
#include "panel/core/tools/tool_run.h"
#include "panel/core/translation/translate_form.h"
#include "panel/dialogs/folder_protection/folder_choice.h"
#include "panel/dialogs/folder_protection/htaccess_file.h"
#include "panel/formkit/application.h"

using formkit::ControlKind;

namespace {

constexpr wchar_t kFolderPrompt[] = L"Zu sch\u00fctzendes Verzeichnis ausw\u00e4hlen:";

panel::DialogRegistration registration{L"htaccessNew", [](formkit::Application& app, TForm1& main) {
                                           return std::make_unique<ThtaccessNew>(app, main);
                                       }};

// Shared by the realm, the folder and the password, so the server's files and the tool's input use
// one encoding.
std::string utf8(const std::wstring& text) { return panel::ToCodePage(text, CP_UTF8); }

}  // namespace

ThtaccessNew::ThtaccessNew(formkit::Application& app, TForm1& main)
    : formkit::Form(app, L"Verzeichnisschutz erstellen", 420, 200),
      Label1(add_control(ControlKind::Label, L"Label1", L"Verzeichnis:", 10, 14, 90, 16)),
      jdir(add_control(ControlKind::Edit, L"jdir", L"", 104, 10, 276, 21)),
      jdirButton(add_control(ControlKind::Button, L"jdirButton", L"...", 384, 9, 26, 23)),
      GroupBox1(add_control(ControlKind::GroupBox, L"GroupBox1", L"", 10, 40, 400, 112)),
      Label4(add_control(ControlKind::Label, L"Label4", L"Hinweis:", 10, 20, 110, 16, &GroupBox1)),
      Edit3(add_control(ControlKind::Edit, L"Edit3", L"Bitte authorisieren Sie sich mit Ihren Zugangsdaten", 124, 16, 266, 21,
                        &GroupBox1)),
      Label2(add_control(ControlKind::Label, L"Label2", L"Benutzername:", 10, 50, 110, 16, &GroupBox1)),
      Edit1(add_control(ControlKind::Edit, L"Edit1", L"", 124, 46, 266, 21, &GroupBox1)),
      Label3(add_control(ControlKind::Label, L"Label3", L"Kenntwort:", 10, 80, 110, 16, &GroupBox1)),
      Edit2(add_control(ControlKind::Edit, L"Edit2", L"", 124, 76, 266, 21, &GroupBox1, ES_PASSWORD)),
      Button1(add_control(ControlKind::Button, L"Button1", L"Schutz erstellen", 290, 164, 120, 25)),
      main_(main) {
    center_on_screen();
    panel::RegisterTranslatedForm(L"htaccess_new", *this);
    OnShow = [this] { FormShow(); };
    jdirButton.OnClick = [this] {
        if (auto folder = panel::ChooseFolder(*this, kFolderPrompt)) jdir.set_text(*folder);
    };
    Button1.OnClick = [this] { Button1Click(); };
}

ThtaccessNew::~ThtaccessNew() { panel::ForgetTranslatedForm(*this); }

// Runs at each showing, so a folder typed earlier is replaced by the panel's own. The size test
// keeps the backslash of a drive root: "C:\panel\" becomes "C:\panel", but "C:\" stays.
void ThtaccessNew::FormShow() {
    std::wstring own = main_.ProgramFolder;
    if (own.size() > 3 && own.back() == L'\\') own.pop_back();
    jdir.set_text(own);
    TranslateForm(L"htaccess_new");
}

void ThtaccessNew::Button1Click() {
    const std::wstring user = Edit1.text();
    const std::wstring password = Edit2.text();
    // Shows the error and returns nothing, which lets each check below leave the method with a
    // single "return refuse(...)".
    auto refuse = [this](const std::wstring& what) {
        app().message_box(what, main_.GetTranslatedString(L"fehler"), MB_OK | MB_ICONERROR);
    };
    // Everything is checked before anything is written.
    auto folder = panel::ExistingFolder(jdir.text());
    if (!folder) return refuse(L"\"" + jdir.text() + L"\": kein vorhandenes Verzeichnis.");
    // A colon separates name and hash in the password file, and each entry is one line, so neither
    // a colon nor a line break can be part of a name.
    if (user.empty() || user.find_first_of(L":\r\n") != std::wstring::npos)
        return refuse(L"Der Benutzername darf nicht leer sein und kein \":\" enthalten.");
    // The tool reads the password as one line of its input.
    if (password.empty() || password.find_first_of(L"\r\n") != std::wstring::npos)
        return refuse(L"Das Kennwort darf nicht leer sein und keinen Zeilenumbruch enthalten.");
    // Composed this early because it can fail on the realm or the folder; at this point no file
    // has been changed yet.
    auto text = panel::HtaccessText(utf8(*folder), utf8(Edit3.text()));
    if (!text) return refuse(L"\"" + Edit3.text() + L"\": kann so nicht als Hinweis geschrieben werden.");

    // The password goes to htpasswd on its standard input, never on its
    // command line, where every process of the machine could read it.
    panel::ToolCommand command;
    command.program = main_.ProgramFolder + L"Apache2\\bin\\htpasswd.exe";
    // "-c" creates the file anew, so users of an existing ".htpasswd" are replaced by this one.
    // "-i" makes the tool read the password from its input.
    command.arguments = {L"-c", L"-i", *folder + L"\\.htpasswd", user};
    command.input = utf8(password) + "\n";
    command.time_limit_ms = 60 * 1000;
    panel::ToolResult result = main_.RunOutsideTool(command);
    // Stopping here means no ".htaccess" is written that demands a login from a password file the
    // tool failed to make.
    if (!result.succeeded()) return refuse(panel::ToolFailureText(command, result));
    try {
        // From this write on the server can demand the login, so the password file has to be
        // complete before it.
        panel::write_config_file(*folder + L"\\.htaccess", *text);
    } catch (const std::exception& error) {
        return refuse(formkit::widen(error.what()));
    }
    app().message_box(main_.GetTranslatedString(L"schutz_erfolg"), main_.GetTranslatedString(L"erfolg"),
                      MB_OK | MB_ICONINFORMATION);
    close();
}
