/*
 * Edits the Windows hosts file and keeps the test domains of table hosts in step with it. FormShow
 * loads the file into Memo1 and the table into ListView1; after that, adding, deleting and hand
 * edits all work on the memo, and SaveMemo writes it whole. Adding and deleting change the file
 * first and touch the table only after a successful save. The list is filled from the table alone,
 * so a domain typed into the memo by hand does not appear in it.
 */
#include "panel/dialogs/hosts/hosts_edit.h"

#include <windows.h>

#include <memory>
#include <stdexcept>

#include "panel/core/commands/dialog_registry.h"
#include "panel/core/config_writers/config_file_output.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/startup/hosts_repair.h"
#include "panel/core/text/code_page.h"
#include "panel/core/translation/translate_form.h"
#include "panel/dialogs/hosts/hosts_edit_new.h"
#include "panel/dialogs/hosts/hosts_entries.h"
#include "panel/formkit/application.h"

using formkit::ControlKind;

namespace {

// The edit control shows lines only when they end in CR LF.
std::wstring with_crlf(const std::wstring& text) {
    // A "\n" gets a "\r" unless one stands before it: "a\nb\r\nc" becomes "a\r\nb\r\nc", and text
    // already in that form comes back unchanged.
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) out += L'\r';
        out += text[i];
    }
    return out;
}

// An object at namespace scope: its constructor receives the name and the factory during static
// initialisation, without a call from elsewhere.
panel::DialogRegistration registration{L"HostsEdit", [](formkit::Application& app, TForm1& main) {
                                           return std::make_unique<THostsEdit>(app, main);
                                       }};

}  // namespace

// The control members are references, bound in the order the header declares them. GroupBox1 has
// to stay declared before Memo1 and Button1, which take it as their parent.
THostsEdit::THostsEdit(formkit::Application& app, TForm1& main)
    : formkit::Form(app, L"hosts bearbeiten", 520, 450),
      Label1(add_control(ControlKind::Label, L"Label1",
                         L"Mit \"Fake-Domains\"/hosts k\u00f6nnen Sie zum authentischeren Testen virtuelle Domains erstellen, ",
                         10, 8, 500, 16)),
      Label2(add_control(ControlKind::Label, L"Label2", L"die allerdings nur auf ihrem eigenen PC funktionieren.", 10, 24,
                         500, 16)),
      ListView1(add_control(ControlKind::ListView, L"ListView1", L"", 10, 46, 330, 150)),
      Button3(add_control(ControlKind::Button, L"Button3", L"Neue Fake-Domain anlegen", 348, 46, 162, 25)),
      Button4(add_control(ControlKind::Button, L"Button4", L"Ausgew\u00e4hlte Domain l\u00f6schen", 348, 76, 162, 25)),
      GroupBox1(add_control(ControlKind::GroupBox, L"GroupBox1", L"F\u00fcr Experten", 10, 204, 500, 204)),
      Memo1(add_control(ControlKind::Memo, L"Memo1", L"", 10, 20, 480, 146, &GroupBox1)),
      Button1(add_control(ControlKind::Button, L"Button1", L"Speichern", 410, 172, 80, 25, &GroupBox1)),
      Button2(add_control(ControlKind::Button, L"Button2", L"OK", 430, 416, 80, 25)),
      HostsPath(hosts_file_path()),
      main_(main) {
    ListView1.add_column(L"Domain", 250);
    // The present style is read and one bit added; writing WS_HSCROLL alone would clear the memo's
    // other style bits.
    SetWindowLongW(Memo1.handle(), GWL_STYLE, GetWindowLongW(Memo1.handle(), GWL_STYLE) | WS_HSCROLL);
    Button2.ModalResult = formkit::mrOk;
    center_on_screen();

    panel::RegisterTranslatedForm(L"hosts_edit", *this);
    OnShow = [this] { FormShow(); };
    Button1.OnClick = [this] { Button1Click(); };
    // OK only closes and does not call SaveMemo, so hand edits not saved before are not written to
    // the file.
    Button2.OnClick = [this] { close(); };
    Button3.OnClick = [this] { Button3Click(); };
    Button4.OnClick = [this] { Button4Click(); };
}

THostsEdit::~THostsEdit() { panel::ForgetTranslatedForm(*this); }

void THostsEdit::FormShow() {
    // A missing file is an empty one (the first entry creates it); one that
    // exists but cannot be read is reported and left alone.
    file_loaded_ = false;
    form_ = {};
    Memo1.set_text(L"");
    // Only "file not found" counts as an empty file. Other failures, such as a missing folder or
    // denied access, go on to the read below. GetLastError has to follow the failed call directly,
    // as another API call could overwrite its value.
    if (GetFileAttributesW(HostsPath.c_str()) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND) {
        file_loaded_ = true;
    } else {
        try {
            panel::DecodedText decoded = panel::DecodeTextFile(panel::read_config_file(HostsPath));
            form_ = decoded.form;
            Memo1.set_text(decoded.text);
            // Set last, so that an exception from reading or decoding leaves it false and SaveMemo
            // refuses to write.
            file_loaded_ = true;
        } catch (const std::exception& error) {
            app().message_box(HostsPath + L": " + formkit::widen(error.what()), caption(), MB_OK | MB_ICONERROR);
        }
    }
    GetList();
    TranslateForm(L"hosts_edit");
}

// Runs on the main form's shared ZQuery1 and replaces its statement, so a caller must have
// finished its own query first.
void THostsEdit::GetList() {
    ListView1.clear_items();
    main_.ZQuery1.set_sql(L"SELECT domain FROM hosts");
    main_.ZQuery1.open();
    while (!main_.ZQuery1.eof()) {
        ListView1.add_row({main_.ZQuery1.field(0)});
        main_.ZQuery1.next();
    }
    main_.ZQuery1.close();
}

bool THostsEdit::SaveMemo() {
    if (!file_loaded_) {
        app().message_box(HostsPath + L": " + main_.GetTranslatedString(L"fehler"), caption(), MB_OK | MB_ICONERROR);
        return false;
    }
    try {
        // form_ comes from the last load, or is the default one when the file was missing.
        panel::write_config_file(HostsPath, panel::EncodeTextFile(with_crlf(Memo1.text()), form_));
        return true;
    } catch (const std::exception& error) {
        app().message_box(formkit::widen(error.what()), caption(), MB_OK | MB_ICONERROR);
        return false;
    }
}

THostsEdit::Deletion THostsEdit::DeleteEntry(const std::wstring& entry) {
    // This includes hand edits not yet saved: a deletion writes them along with the removal, and a
    // failed save puts them back into the memo.
    const std::wstring before = Memo1.text();
    const std::wstring after = panel::RemoveHostEntry(before, entry);
    Memo1.set_text(after);
    if (!SaveMemo()) {
        Memo1.set_text(before);
        return Deletion::NotSaved;
    }
    return after == before ? Deletion::NoLine : Deletion::Removed;
}

void THostsEdit::Button1Click() {
    if (SaveMemo())
        app().message_box(main_.GetTranslatedString(L"aenderung_gespeichert"), main_.GetTranslatedString(L"fertig"),
                          MB_OK | MB_ICONINFORMATION);
}

void THostsEdit::Button3Click() {
    // The dialog gets this form itself, because it adds its line to Memo1, saves with SaveMemo and
    // refreshes with GetList.
    THostsEditNew create(app(), main_, *this);
    create.show_modal();
}

void THostsEdit::Button4Click() {
    const int row = ListView1.selected_row();
    if (row < 0) {
        app().message_box(main_.GetTranslatedString(L"bitte_markieren"), caption(), MB_OK);
        return;
    }
    const std::wstring domain = ListView1.cell(row, 0);
    // The file first: a domain whose line is still in the file stays listed.
    const Deletion deletion = DeleteEntry(domain);
    if (deletion == Deletion::NotSaved) return;
    // Reached for NoLine as well, so a domain whose line was already taken out by hand can still
    // be removed from the table. Duplicate rows of the domain go together.
    main_.ZQuery1.set_sql(L"DELETE FROM hosts WHERE domain = :domain");
    main_.ZQuery1.bind("domain", domain);
    main_.ZQuery1.exec_sql();
    app().message_box(main_.GetTranslatedString(deletion == Deletion::Removed ? L"eintrag_gel" : L"eintrag_nicht_in_hosts"),
                      main_.GetTranslatedString(L"fertig"), MB_OK | MB_ICONINFORMATION);
    GetList();
}
