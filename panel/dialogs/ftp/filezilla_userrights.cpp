/*
 * Shows one FTP user's password, group and speed limits beside the fields that
 * TAccountRightsDialog handles, and writes them back to the settings document. FormShow loads the
 * file first and then fills the group list from it; DisplayAccount copies the chosen user's XML
 * into the controls, and Button3Click copies the controls back and saves. password_edited_ links
 * those two by telling a typed password from the placeholder. New users come from an owned child
 * dialog, which edits the file itself and then calls LoadUsers here.
 */
#include "panel/dialogs/ftp/filezilla_userrights.h"

#include <windows.h>

#include "panel/core/commands/dialog_registry.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/translation/translate_form.h"
#include "panel/dialogs/ftp/filezilla_userrights_newuser.h"
#include "panel/formkit/application.h"

using formkit::ControlKind;

namespace {

// Constructed during static initialisation, so the dialog is known by this key without any call
// from here; the key's spelling is part of the look-up.
panel::DialogRegistration registration{L"FileillaUserrights", [](formkit::Application& app, TForm1& main) {
                                           return std::make_unique<TFileillaUserrights>(app, main);
                                       }};

}  // namespace

// WS_GROUP on RadioButton1 and RadioButton4 starts a new button group for each direction, and on
// Edit4 and Edit5 it ends that group. Without it, a choice for downloads would clear the one for
// uploads. new_user_ receives *this while this object is still being built.
TFileillaUserrights::TFileillaUserrights(formkit::Application& app, TForm1& main)
    : TAccountRightsDialog(app, main, L"Filezilla Benutzerrechte", 611, 410, true),
      Label1(Put(ControlKind::Label, L"Label1", L"Passwort:", 10, 40, 200, 16, TabSheet1)),
      Edit1(Put(ControlKind::Edit, L"Edit1", L"", 215, 36, 130, 21, TabSheet1, ES_PASSWORD)),
      Label2(Put(ControlKind::Label, L"Label2", L"Gruppe:", 10, 68, 200, 16, TabSheet1)),
      ComboBox1(Put(ControlKind::ComboBox, L"ComboBox1", L"", 215, 64, 130, 160, TabSheet1)),
      Label6(Put(ControlKind::Label, L"Label6", L"(optinal)", 215, 90, 130, 16, TabSheet1)),
      RadioButton1(Put(ControlKind::RadioButton, L"RadioButton1", L"Standard", 18, 24, 200, 17, TabSheet3, WS_GROUP)),
      RadioButton2(Put(ControlKind::RadioButton, L"RadioButton2", L"Kein Limit", 18, 46, 200, 17, TabSheet3)),
      RadioButton3(Put(ControlKind::RadioButton, L"RadioButton3", L"Konstantes Limit von", 18, 68, 150, 17, TabSheet3)),
      Edit4(Put(ControlKind::Edit, L"Edit4", L"", 172, 66, 60, 21, TabSheet3, WS_GROUP)),
      Label7(Put(ControlKind::Label, L"Label7", L"kb/s", 238, 70, 40, 16, TabSheet3)),
      CheckBox11(Put(ControlKind::CheckBox, L"CheckBox11", L"Server-Limits umgehen", 18, 98, 250, 17, TabSheet3)),
      RadioButton4(Put(ControlKind::RadioButton, L"RadioButton4", L"Standard", 18, 162, 200, 17, TabSheet3, WS_GROUP)),
      RadioButton5(Put(ControlKind::RadioButton, L"RadioButton5", L"Kein Limit", 18, 184, 200, 17, TabSheet3)),
      RadioButton6(Put(ControlKind::RadioButton, L"RadioButton6", L"Konstantes Limit von", 18, 206, 150, 17, TabSheet3)),
      Edit5(Put(ControlKind::Edit, L"Edit5", L"", 172, 204, 60, 21, TabSheet3, WS_GROUP)),
      Label8(Put(ControlKind::Label, L"Label8", L"kb/s", 238, 208, 40, 16, TabSheet3)),
      CheckBox12(Put(ControlKind::CheckBox, L"CheckBox12", L"Server-Limits umgehen", 18, 236, 250, 17, TabSheet3)),
      new_user_(std::make_unique<TFilezillaUserrightsNewUser>(app, main, *this)) {
    center_on_screen();
    panel::RegisterTranslatedForm(L"filezilla_userrights", *this);
    OnShow = [this] { FormShow(); };
    // Filling the field from code may look like typing, so DisplayAccount and FormShow lower the
    // flag as their last step on it.
    Edit1.OnChange = [this] { password_edited_ = true; };
    Button1.OnClick = [this] { Button1Click(); };
    Button2.OnClick = [this] { Button2Click(); };
    Button3.OnClick = [this] { Button3Click(); };
    PopupMenu1.item(L"AlsHeimverzeichnisfestlegen1").OnClick = [this] { AlsHeimverzeichnisfestlegen1Click(); };
    PopupMenu1.item(L"Lschen1").OnClick = [this] { Button4Click(); };
}

TFileillaUserrights::~TFileillaUserrights() { panel::ForgetTranslatedForm(*this); }

// LoadUsers has to come before the group list, because GetGroups reads the document that it loads.
void TFileillaUserrights::FormShow() {
    LoadUsers();
    ListView2.clear_items();
    ComboBox1.clear_items();
    // The blank entry at index 0 stands for no group; choosing it makes Button3Click store an
    // empty Group.
    ComboBox1.add_item(L"");
    for (const std::wstring& group : GetGroups()) ComboBox1.add_item(group);
    ShowAccountPages(false);
    for (formkit::Control* box : {&CheckBox2, &CheckBox3, &CheckBox4, &CheckBox5, &CheckBox6, &CheckBox7, &CheckBox8,
                                  &CheckBox9})
        box->set_checked(false);
    password_edited_ = false;
    TranslateForm(L"filezilla_userrights");
}

void TFileillaUserrights::LoadUsers() { LoadAccounts(); }

// Without a loaded document the list is empty, so both dialogs then offer just their blank entry.
std::vector<std::wstring> TFileillaUserrights::GetGroups() const {
    return document_ ? document_->GroupNames() : std::vector<std::wstring>{};
}

std::wstring TFileillaUserrights::HashIt(const std::wstring& password) { return ftp::PasswordDigest(password); }

void TFileillaUserrights::DisplayAccount() {
    pugi::xml_node user = Selected();
    if (!user) return;
    DisplayCommon(user);
    show_tab_sheet(TabSheet1);
    // The file holds a digest, from which the password can't be shown, so a fixed text marks the
    // field as filled. The flag is lowered after set_text, not before, so that this text never
    // counts as a typed password.
    Edit1.set_text(L"XXXXX");
    password_edited_ = false;
    if (ftp::Option(user, L"Group")) {
        const std::wstring group = ftp::OptionText(user, L"Group");
        int chosen = -1;
        // Stops at the first match, ignoring case: a stored "Staff" against the entries "",
        // "admins", "staff" gives index 2, and an empty stored group gives 0. A group that is not
        // in the list leaves -1, which is no selection.
        for (int i = 0; i < ComboBox1.item_count() && chosen < 0; ++i)
            if (ftp::SameName(ComboBox1.item(i), group)) chosen = i;
        ComboBox1.set_item_index(chosen);
    }
    // A type the dialog does not know selects nothing, so a save keeps it;
    // the rate shown is always this user's own.
    auto show = [](const std::wstring& type, formkit::Control& standard, formkit::Control& none,
                   formkit::Control& constant) {
        ChooseRadio({&standard, &none, &constant}, type == L"0"   ? &standard
                                                   : type == L"1" ? &none
                                                   : type == L"2" ? &constant
                                                                  : nullptr);
    };
    // A missing SpeedLimits element or attribute reads as an empty string, so it selects no radio
    // button, just as an unknown type does.
    show(ftp::SpeedLimit(user, "DlType"), RadioButton1, RadioButton2, RadioButton3);
    Edit4.set_text(ftp::SpeedLimit(user, "DlLimit"));
    CheckBox11.set_checked(ftp::SpeedLimit(user, "ServerDlLimitBypass") == L"1");
    show(ftp::SpeedLimit(user, "UlType"), RadioButton4, RadioButton5, RadioButton6);
    Edit5.set_text(ftp::SpeedLimit(user, "UlLimit"));
    CheckBox12.set_checked(ftp::SpeedLimit(user, "ServerUlLimitBypass") == L"1");
}

// Nothing has to be reloaded once the modal call returns: the child calls LoadUsers itself after a
// successful save.
void TFileillaUserrights::Button1Click() { new_user_->show_modal(); }

void TFileillaUserrights::Button2Click() { DeleteAccount(L"Bitte vorher Nutzer ausw\u00e4hlen."); }

// Edits the chosen user's node in memory, field by field, and saves once at the end. With no user
// chosen it neither changes nor saves anything.
void TFileillaUserrights::Button3Click() {
    pugi::xml_node user = Selected();
    if (!user) return;
    ftp::SetOption(user, L"Enabled", CheckBox1.checked() ? L"1" : L"0");
    // An untouched field holds the placeholder, and hashing that would replace the user's real
    // password, so Pass is written just after an edit.
    if (password_edited_) ftp::SetOption(user, L"Pass", HashIt(Edit1.text()));
    const int group = ComboBox1.item_index();
    ftp::SetOption(user, L"Group", group < 0 ? std::wstring() : ComboBox1.item(group));
    ftp::SetOption(user, L"User Limit", Edit2.text());
    ftp::SetOption(user, L"IP Limit", Edit3.text());
    ftp::SetOption(user, L"Bypass server userlimit", CheckBox10.checked() ? L"1" : L"0");
    // Writes one direction. With no button checked, both type and rate stay as they were in the
    // file. The rate is stored with type 2 alone: a constant 50 gives DlType 2 and DlLimit 50, and
    // a later change to no limit writes DlType 1 and leaves the 50 in place.
    auto save_direction = [&user](const char* type, const char* limit, formkit::Control& standard,
                                  formkit::Control& none, formkit::Control& constant, formkit::Control& rate) {
        if (standard.checked()) ftp::SetSpeedLimit(user, type, L"0");
        if (none.checked()) ftp::SetSpeedLimit(user, type, L"1");
        if (constant.checked()) {
            ftp::SetSpeedLimit(user, type, L"2");
            ftp::SetSpeedLimit(user, limit, rate.text());
        }
    };
    save_direction("DlType", "DlLimit", RadioButton1, RadioButton2, RadioButton3, Edit4);
    ftp::SetSpeedLimit(user, "ServerDlLimitBypass", CheckBox11.checked() ? L"1" : L"0");
    save_direction("UlType", "UlLimit", RadioButton4, RadioButton5, RadioButton6, Edit5);
    ftp::SetSpeedLimit(user, "ServerUlLimitBypass", CheckBox12.checked() ? L"1" : L"0");
    SaveDocument();
}
