/*
 * Shows and edits one group of the FTP server's settings file at a time. The base class holds the
 * account list, the loaded document and the directory rights; this class adds the speed limits and
 * the saving of the group. FormShow loads the document, DisplayAccount copies the chosen group's
 * values into the controls, and Button3Click copies them back into the same element before writing
 * the document out. The new-group dialog works on the file itself and calls LoadGroups afterwards.
 */
#include "panel/dialogs/ftp/filezilla_grouprights.h"

#include <windows.h>

#include "panel/core/commands/dialog_registry.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/translation/translate_form.h"
#include "panel/dialogs/ftp/filezilla_grouprights_newgroup.h"
#include "panel/formkit/application.h"

using formkit::ControlKind;

namespace {

panel::DialogRegistration registration{L"FilezillaGroupRights", [](formkit::Application& app, TForm1& main) {
                                           return std::make_unique<TFilezillaGroupRights>(app, main);
                                       }};

}  // namespace

// WS_GROUP on the first radio button of each direction and on the edit after the pair keeps the
// download and upload choices apart, although all four buttons sit on TabSheet3. The new-group
// dialog receives *this while this object is still being built, which works because its
// constructor only stores the reference.
TFilezillaGroupRights::TFilezillaGroupRights(formkit::Application& app, TForm1& main)
    : TAccountRightsDialog(app, main, L"Filezilla Gruppenrechte", 613, 412, false),
      RadioButton2(Put(ControlKind::RadioButton, L"RadioButton2", L"Kein Limit", 18, 30, 200, 17, TabSheet3, WS_GROUP)),
      RadioButton3(Put(ControlKind::RadioButton, L"RadioButton3", L"Konstantes Limit von", 18, 56, 150, 17, TabSheet3)),
      Edit4(Put(ControlKind::Edit, L"Edit4", L"", 172, 54, 60, 21, TabSheet3, WS_GROUP)),
      Label7(Put(ControlKind::Label, L"Label7", L"kb/s", 238, 58, 40, 16, TabSheet3)),
      CheckBox11(Put(ControlKind::CheckBox, L"CheckBox11", L"Server-Limits umgehen", 18, 90, 250, 17, TabSheet3)),
      RadioButton5(Put(ControlKind::RadioButton, L"RadioButton5", L"Kein Limit", 18, 168, 200, 17, TabSheet3, WS_GROUP)),
      RadioButton6(Put(ControlKind::RadioButton, L"RadioButton6", L"Konstantes Limit von", 18, 194, 150, 17, TabSheet3)),
      Edit5(Put(ControlKind::Edit, L"Edit5", L"", 172, 192, 60, 21, TabSheet3, WS_GROUP)),
      Label8(Put(ControlKind::Label, L"Label8", L"kb/s", 238, 196, 40, 16, TabSheet3)),
      CheckBox12(Put(ControlKind::CheckBox, L"CheckBox12", L"Server-Limits umgehen", 18, 228, 250, 17, TabSheet3)),
      new_group_(std::make_unique<TFilezillaGrouprightsNewgroup>(app, main, *this)) {
    center_on_screen();
    panel::RegisterTranslatedForm(L"filezilla_grouprights", *this);
    OnShow = [this] { FormShow(); };
    Button1.OnClick = [this] { Button1Click(); };
    Button2.OnClick = [this] { Button2Click(); };
    Button3.OnClick = [this] { Button3Click(); };
    // The directory list's menu acts here as in the users dialog.
    PopupMenu1.item(L"AlsHeimverzeichnisfestlegen1").OnClick = [this] { AlsHeimverzeichnisfestlegen1Click(); };
    PopupMenu1.item(L"Lschen1").OnClick = [this] { Button4Click(); };
}

// Undoes the constructor's registration while the members and the base part still exist.
TFilezillaGroupRights::~TFilezillaGroupRights() { panel::ForgetTranslatedForm(*this); }

// Each showing starts from the file on disk, so changes not saved before the last close are gone.
// No group is chosen at first, hence the empty directory list and the hidden pages.
void TFilezillaGroupRights::FormShow() {
    LoadGroups();
    ListView2.clear_items();
    ShowAccountPages(false);
    TranslateForm(L"filezilla_grouprights");
}

void TFilezillaGroupRights::LoadGroups() { LoadAccounts(); }

// Reads the loaded document, not the file; while no document could be loaded the result is an
// empty list.
std::vector<std::wstring> TFilezillaGroupRights::GetGroups() const {
    return document_ ? document_->GroupNames() : std::vector<std::wstring>{};
}

void TFilezillaGroupRights::DisplayAccount() {
    pugi::xml_node group = Selected();
    if (!group) return;
    DisplayCommon(group);
    show_tab_sheet(TabSheet1);
    // The dialog offers "no limit" and "constant limit" only: any other type
    // selects nothing, so a save keeps it; the rate is the group's own.
    auto show = [](const std::wstring& type, formkit::Control& none, formkit::Control& constant) {
        // Type "2" turns the constant button on and the other off. With "3" the nullptr turns both
        // off, which also clears what the group shown before had left.
        ChooseRadio({&none, &constant}, type == L"1" ? &none : type == L"2" ? &constant : nullptr);
    };
    show(ftp::SpeedLimit(group, "DlType"), RadioButton2, RadioButton3);
    Edit4.set_text(ftp::SpeedLimit(group, "DlLimit"));
    // Only the text "1" ticks the box; with anything else the next save writes "0".
    CheckBox11.set_checked(ftp::SpeedLimit(group, "ServerDlLimitBypass") == L"1");
    show(ftp::SpeedLimit(group, "UlType"), RadioButton5, RadioButton6);
    Edit5.set_text(ftp::SpeedLimit(group, "UlLimit"));
    CheckBox12.set_checked(ftp::SpeedLimit(group, "ServerUlLimitBypass") == L"1");
}

void TFilezillaGroupRights::Button1Click() { new_group_->show_modal(); }

// The base class removes the group, saves and reloads; the text passed is for the case that no
// group is chosen.
void TFilezillaGroupRights::Button2Click() { DeleteAccount(main_.GetTranslatedString(L"bitte_nutzer_ausw")); }

// The values go into the element inside the loaded document and reach the disk only with
// SaveDocument at the end, which writes the whole document.
void TFilezillaGroupRights::Button3Click() {
    pugi::xml_node group = Selected();
    if (!group) return;
    ftp::SetOption(group, L"Enabled", CheckBox1.checked() ? L"1" : L"0");
    ftp::SetOption(group, L"User Limit", Edit2.text());
    ftp::SetOption(group, L"IP Limit", Edit3.text());
    ftp::SetOption(group, L"Bypass server userlimit", CheckBox10.checked() ? L"1" : L"0");
    // With the constant button on and "50" in the edit, the type becomes "2" and the limit "50".
    // With "no limit" the type becomes "1" and the old rate stays in the file; with neither button
    // on, both items stay untouched.
    auto save_direction = [&group](const char* type, const char* limit, formkit::Control& none,
                                   formkit::Control& constant, formkit::Control& rate) {
        if (none.checked()) ftp::SetSpeedLimit(group, type, L"1");
        if (constant.checked()) {
            ftp::SetSpeedLimit(group, type, L"2");
            ftp::SetSpeedLimit(group, limit, rate.text());
        }
    };
    save_direction("DlType", "DlLimit", RadioButton2, RadioButton3, Edit4);
    ftp::SetSpeedLimit(group, "ServerDlLimitBypass", CheckBox11.checked() ? L"1" : L"0");
    save_direction("UlType", "UlLimit", RadioButton5, RadioButton6, Edit5);
    ftp::SetSpeedLimit(group, "ServerUlLimitBypass", CheckBox12.checked() ? L"1" : L"0");
    SaveDocument();
}
