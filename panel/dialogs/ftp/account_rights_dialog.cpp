/*
 * Shows and edits the accounts of the FTP server's settings file, either its users or its groups
 * as the users flag says. LoadAccounts reads the file into document_ and fills ListView1; picking
 * a row there runs DisplayAccount, and picking a folder in ListView2 loads its eight rights into
 * the boxes. Edits of folders and rights change only the XML nodes in memory, and SaveDocument
 * writes them to disk. Handlers look up the selected account afresh through Selected, so document_
 * has to be loaded before they can do anything.
 */
#include "panel/dialogs/ftp/account_rights_dialog.h"

#include <windows.h>

#include "panel/core/main_window/tform1.h"
#include "panel/dialogs/folder_protection/folder_choice.h"
#include "panel/formkit/application.h"

using formkit::Control;
using formkit::ControlKind;

namespace {

// The rights boxes and the options they stand for, in the order of the boxes.
constexpr const wchar_t* kRightOptions[8] = {L"FileRead",  L"FileWrite", L"FileDelete", L"FileAppend",
                                             L"DirCreate", L"DirDelete", L"DirList",    L"DirSubdirs"};

}  // namespace

// The flag picks the captions and moves the lower controls of the first page: for users they sit
// 84 pixels further down (Edit2 at 120 instead of 36), which leaves room above them. The page
// control reaches to 10 pixels from the right edge and ends 10 above Button3: height - 42 against
// height - 32. Parents must be built before their children, so PageControl1 precedes the sheets
// and these precede what is put on them; rights_ comes after the boxes it points to.
TAccountRightsDialog::TAccountRightsDialog(formkit::Application& app, TForm1& main, const std::wstring& caption,
                                           int width, int height, bool users)
    : formkit::Form(app, caption, width, height),
      ListView1(add_control(ControlKind::ListView, L"ListView1", L"", 10, 10, 200, 350)),
      Button1(add_control(ControlKind::Button, L"Button1", users ? L"Neuer Nutzer" : L"Neue Gruppe", 10, 368, 98, 25)),
      Button2(add_control(ControlKind::Button, L"Button2", users ? L"Nutzer l\u00f6schen" : L"Gruppe l\u00f6schen", 112,
                          368, 98, 25)),
      Button3(add_control(ControlKind::Button, L"Button3", L"Speichern", width - 98, height - 32, 88, 25)),
      PageControl1(add_control(ControlKind::PageControl, L"PageControl1", L"", 218, 10, width - 228, height - 52)),
      TabSheet1(add_control(ControlKind::TabSheet, L"TabSheet1", L"Allgemein", 0, 0, 0, 0, &PageControl1)),
      TabSheet2(add_control(ControlKind::TabSheet, L"TabSheet2", L"Rechte", 0, 0, 0, 0, &PageControl1)),
      TabSheet3(add_control(ControlKind::TabSheet, L"TabSheet3", L"Limits", 0, 0, 0, 0, &PageControl1)),
      TabSheetEmpty(add_control(ControlKind::TabSheet, L"TabSheetEmpty", users ? L"Benutzerrechte" : L"Gruppenrechte", 0,
                                0, 0, 0, &PageControl1)),
      Label3(add_control(ControlKind::Label, L"Label3",
                         users ? L"W\u00e4hlen Sie einen Benutzer in der Liste" : L"W\u00e4hlen Sie eine Gruppe in der Liste",
                         20, 20, 340, 16, &TabSheetEmpty)),
      CheckBox1(Put(ControlKind::CheckBox, L"CheckBox1", users ? L"Account aktviert" : L"Gruppe aktviert", 10, 10, 300,
                    17, TabSheet1)),
      Label4(Put(ControlKind::Label, L"Label4", L"Maximale Verbindungs-Anzahl:", 10, users ? 124 : 40, 200, 16, TabSheet1)),
      Edit2(Put(ControlKind::Edit, L"Edit2", L"", 215, users ? 120 : 36, 70, 21, TabSheet1)),
      Label5(Put(ControlKind::Label, L"Label5", L"Verbindungs-Limit per IP:", 10, users ? 152 : 68, 200, 16, TabSheet1)),
      Edit3(Put(ControlKind::Edit, L"Edit3", L"", 215, users ? 148 : 64, 70, 21, TabSheet1)),
      CheckBox10(Put(ControlKind::CheckBox, L"CheckBox10", L"Benutzerlimit des Servers umgehen", 10,
                     users ? 180 : 96, 300, 17,
                     TabSheet1)),
      ListView2(Put(ControlKind::ListView, L"ListView2", L"", 8, 8, 218, 230, TabSheet2)),
      GroupBox2(Put(ControlKind::GroupBox, L"GroupBox2", L"Dateirechte", 232, 4, 134, 108, TabSheet2)),
      CheckBox2(Put(ControlKind::CheckBox, L"CheckBox2", L"Lesen", 242, 24, 110, 17, TabSheet2)),
      CheckBox3(Put(ControlKind::CheckBox, L"CheckBox3", L"Schreiben", 242, 46, 110, 17, TabSheet2)),
      CheckBox4(Put(ControlKind::CheckBox, L"CheckBox4", L"L\u00f6schen", 242, 68, 110, 17, TabSheet2)),
      CheckBox5(Put(ControlKind::CheckBox, L"CheckBox5", L"Hinzuf\u00fcgen", 242, 90, 110, 17, TabSheet2)),
      GroupBox3(Put(ControlKind::GroupBox, L"GroupBox3", L"Ordnerrechte", 232, 118, 134, 108, TabSheet2)),
      CheckBox6(Put(ControlKind::CheckBox, L"CheckBox6", L"Erstellen", 242, 138, 110, 17, TabSheet2)),
      CheckBox7(Put(ControlKind::CheckBox, L"CheckBox7", L"L\u00f6schen", 242, 160, 110, 17, TabSheet2)),
      CheckBox8(Put(ControlKind::CheckBox, L"CheckBox8", L"Auflisten", 242, 182, 110, 17, TabSheet2)),
      CheckBox9(Put(ControlKind::CheckBox, L"CheckBox9", users ? L"+Unterverzeichnisse" : L"Unterverzeichnisse", 242,
                    204, 118, 17, TabSheet2)),
      Hinzufuegen(Put(ControlKind::Button, L"Hinzufuegen", L"Hinzufuegen", 8, 246, 110, 25, TabSheet2)),
      Button4(Put(ControlKind::Button, L"Button4", L"L\u00f6schen", 116, 246, 110, 25, TabSheet2)),
      GroupBox6(Put(ControlKind::GroupBox, L"GroupBox6", L"Download Speed Limits", 8, 4, 358, 132, TabSheet3)),
      GroupBox5(Put(ControlKind::GroupBox, L"GroupBox5", L"Upload Speed Limits", 8, 142, 358, 132, TabSheet3)),
      main_(main),
      users_(users),
      rights_{&CheckBox2, &CheckBox3, &CheckBox4, &CheckBox5, &CheckBox6, &CheckBox7, &CheckBox8, &CheckBox9} {
    // The first column of each list is also the key: the name or folder in cell 0 is what the XML
    // entry is looked up by.
    ListView1.add_column(users ? L"Username" : L"Gruppenname", 160);
    ListView2.add_column(L"Ordner", 196);
    PopupMenu1.add(L"AlsHeimverzeichnisfestlegen1", L"Als Heimverzeichnis festlegen");
    PopupMenu1.add(L"Lschen1", L"L\u00f6schen");
    // Kept as a replaceable function that HinzufuegenClick calls. The column caption is read at
    // the time of the call, so a caption changed later shows up as the prompt.
    ChooseDirectory = [this] { return panel::ChooseFolder(*this, ListView2.column_caption(0)); };

    ListView1.OnChange = [this] { DisplayAccount(); };
    ListView2.OnChange = [this] { ListView2Click(); };
    ListView2.OnContextMenu = [this](int x, int y) { PopupMenu1.popup(x, y); };
    // The position links a box to its option: rights_[0], CheckBox2, is "FileRead" and rights_[7],
    // CheckBox9, is "DirSubdirs". A change of order in one array needs the same change in the
    // other.
    for (int i = 0; i < 8; ++i) {
        Control* box = rights_[i];
        const wchar_t* option = kRightOptions[i];
        // box and option are captured by value, as both are locals of the loop body and gone when
        // the click comes.
        box->OnClick = [this, box, option] { RightClick(*box, option); };
    }
    Hinzufuegen.OnClick = [this] { HinzufuegenClick(); };
    Button4.OnClick = [this] { Button4Click(); };
    // Closing drops the document together with any edits not saved.
    OnClose = [this] { document_.reset(); };
}

TAccountRightsDialog::~TAccountRightsDialog() = default;

// Positions count from the sheet, even for boxes drawn inside a group box: CheckBox2 at 242, 24
// lies within GroupBox2 at 232, 4, but both are children of the sheet.
Control& TAccountRightsDialog::Put(ControlKind kind, const std::wstring& name, const std::wstring& text, int left,
                                   int top, int width, int height, Control& sheet, DWORD extra_style) {
    return add_control(kind, name, text, left, top, width, height, &sheet, extra_style);
}

void TAccountRightsDialog::Report(const std::string& text) {
    app().message_box(formkit::widen(text), caption(), MB_OK | MB_ICONERROR);
}

// Reads the file anew and discards unsaved edits. The new document is kept in a local until the
// names have been read, so a settings error leaves document_ empty and the list cleared, not half
// filled.
void TAccountRightsDialog::LoadAccounts() {
    document_.reset();
    ListView1.clear_items();
    try {
        auto file = std::make_unique<ftp::SettingsFile>(ftp::SettingsFilePath(main_.ProgramFolder));
        const std::vector<std::wstring> names = users_ ? file->UserNames() : file->GroupNames();
        if (!users_) file->Section("Groups");
        document_ = std::move(file);
        for (const std::wstring& name : names) ListView1.add_row({name});
    } catch (const ftp::SettingsFileError& error) {
        Report(error.what());
    }
}

// The tabs of the three account pages, or only the empty page's tab; the
// controls of a page whose tab is hidden hide with it.
void TAccountRightsDialog::ShowAccountPages(bool shown) {
    for (Control* sheet : {&TabSheet1, &TabSheet2, &TabSheet3}) set_tab_visible(*sheet, shown);
    set_tab_visible(TabSheetEmpty, !shown);
    // One of the visible sheets is brought to the front, since the one that was active may just
    // have been hidden.
    show_tab_sheet(shown ? TabSheet1 : TabSheetEmpty);
}

// Without a document or a selected row the node is null and tests false, which is how the handlers
// notice that there is nothing to act on. Nodes belong to document_, so none may be kept across a
// LoadAccounts.
pugi::xml_node TAccountRightsDialog::Selected() const {
    const int row = ListView1.selected_row();
    if (!document_ || row < 0) return {};
    const std::wstring name = ListView1.cell(row, 0);
    return users_ ? document_->User(name) : document_->Group(name);
}

// An empty string stands for no selected folder, and the handlers return on it.
std::wstring TAccountRightsDialog::SelectedDirectory() const {
    const int row = ListView2.selected_row();
    return row < 0 ? std::wstring() : ListView2.cell(row, 0);
}

// Sets every button of the group explicitly, so exactly the chosen one ends up checked; a null
// chosen clears them all.
void TAccountRightsDialog::ChooseRadio(std::initializer_list<Control*> group, Control* chosen) {
    for (Control* radio : group) radio->set_checked(radio == chosen);
}

void TAccountRightsDialog::DisplayCommon(pugi::xml_node account) {
    ShowAccountPages(true);
    ListView2.clear_items();
    // Rights belong to a folder, not to the account, and the folder list has just been refilled.
    // The boxes stay cleared and disabled until ListView2Click finds a selected folder.
    for (Control* box : rights_) {
        box->set_checked(false);
        box->set_enabled(false);
    }
    CheckBox1.set_checked(ftp::OptionOn(account, L"Enabled"));
    Edit2.set_text(ftp::OptionText(account, L"User Limit"));
    Edit3.set_text(ftp::OptionText(account, L"IP Limit"));
    CheckBox10.set_checked(ftp::OptionOn(account, L"Bypass server userlimit"));
    for (const std::wstring& dir : ftp::Directories(account)) ListView2.add_row({dir});
}

void TAccountRightsDialog::ListView2Click() {
    pugi::xml_node account = Selected();
    const std::wstring dir = SelectedDirectory();
    if (!account || dir.empty()) return;
    pugi::xml_node entry = ftp::Directory(account, dir);
    for (int i = 0; i < 8; ++i) {
        rights_[i]->set_enabled(true);
        rights_[i]->set_checked(ftp::OptionOn(entry, kRightOptions[i]));
    }
}

// Writes the box's new state to the selected folder's entry at once, as "1" or "0". Without an
// account, a folder or an entry the click changes nothing in the document.
void TAccountRightsDialog::RightClick(Control& box, const wchar_t* option) {
    pugi::xml_node account = Selected();
    const std::wstring dir = SelectedDirectory();
    if (!account || dir.empty()) return;
    pugi::xml_node entry = ftp::Directory(account, ftp::WithoutTrailingBackslash(dir));
    if (entry) ftp::SetOption(entry, option, box.checked() ? L"1" : L"0");
}

void TAccountRightsDialog::HinzufuegenClick() {
    pugi::xml_node account = Selected();
    if (!account) return;
    const std::optional<std::wstring> chosen = ChooseDirectory();
    if (!chosen || chosen->empty()) return;
    const std::wstring dir = ftp::WithoutTrailingBackslash(*chosen);
    // A second entry of one directory would never be found: look-ups take
    // the first.
    if (ftp::DirectoryListed(account, dir)) {
        app().message_box(dir + (LangCode == L"en" ? L": this folder is listed already."
                                                   : L": Dieser Ordner ist bereits eingetragen."),
                          caption(), MB_OK | MB_ICONWARNING);
        return;
    }
    // The path goes in without its trailing backslash, in the same form that was checked for
    // duplicates above.
    ftp::AppendDirectory(account, dir);
    DisplayAccount();
    // DisplayCommon brings the first page to the front, so after a refresh the user is returned to
    // the folder list.
    show_tab_sheet(TabSheet2);
}

void TAccountRightsDialog::Button4Click() {
    pugi::xml_node account = Selected();
    const std::wstring dir = SelectedDirectory();
    if (!account || dir.empty()) return;
    // Removes the folder from the account's settings in memory; the folder on disk is not touched.
    ftp::RemoveDirectoryEntry(account, dir);
    DisplayAccount();
    show_tab_sheet(TabSheet2);
}

void TAccountRightsDialog::AlsHeimverzeichnisfestlegen1Click() {
    pugi::xml_node account = Selected();
    const std::wstring dir = SelectedDirectory();
    if (!account || dir.empty()) return;
    ftp::SetHomeDirectory(account, ftp::WithoutTrailingBackslash(dir));
}

// Returns true only when the file was written. Errors are reported here, so a caller needs no
// message of its own; a missing document gives false without any message.
bool TAccountRightsDialog::SaveDocument() {
    if (!document_) return false;
    try {
        document_->Save();
        return true;
    } catch (const std::exception& error) {
        Report(error.what());
        return false;
    }
}

void TAccountRightsDialog::DeleteAccount(const std::wstring& no_selection_text) {
    pugi::xml_node account = Selected();
    if (!account) {
        app().message_box(no_selection_text, caption(), MB_OK);
        return;
    }
    // The node is removed through its parent, so the same line serves users and groups. The handle
    // is dead afterwards and must not be used again.
    account.parent().remove_child(account);
    ShowAccountPages(false);
    // Saves the whole document, so other pending edits are written along with the deletion. The
    // reload follows whatever the outcome, so that the list shows what the file holds.
    SaveDocument();
    LoadAccounts();
}
