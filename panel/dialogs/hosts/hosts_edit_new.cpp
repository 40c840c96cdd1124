/*
 * Asks for one domain name, checks it, and adds it to the hosts file and then to table hosts. The
 * dialog holds no copy of the file: it appends to the editor's memo, has the editor save it, and
 * puts the old text back if that fails. The editor must therefore outlive the dialog and have
 * loaded its file, or SaveMemo refuses.
 */
#include "panel/dialogs/hosts/hosts_edit_new.h"

#include <windows.h>

#include <cwctype>

#include "panel/core/main_window/tform1.h"
#include "panel/core/translation/translate_form.h"
#include "panel/dialogs/hosts/hosts_edit.h"
#include "panel/dialogs/hosts/hosts_entries.h"
#include "panel/formkit/application.h"

using formkit::ControlKind;

bool IsValidHostName(const std::wstring& text) {
    if (text.empty() || text.size() > 253) return false;
    std::size_t start = 0;
    // The "<=" lets an empty last label be seen: for "a." start becomes 2, the text's size, and
    // the length of 0 refuses the name. For "a.b" the labels are [0,1) and [2,3), and the missing
    // second dot ends the loop.
    while (start <= text.size()) {
        std::size_t dot = text.find(L'.', start);
        std::size_t end = dot == std::wstring::npos ? text.size() : dot;
        const std::size_t length = end - start;
        // The length is tested first, so text[start] and text[end - 1] are read only for a label
        // with at least one character.
        if (length == 0 || length > 63 || text[start] == L'-' || text[end - 1] == L'-') return false;
        for (std::size_t i = start; i < end; ++i) {
            const wchar_t c = text[i];
            // Plain ASCII ranges, independent of the locale: a name with an umlaut is refused.
            const bool ascii_alnum = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
            if (!ascii_alnum && c != L'-') return false;
        }
        if (dot == std::wstring::npos) break;
        start = dot + 1;
    }
    return true;
}

THostsEditNew::THostsEditNew(formkit::Application& app, TForm1& main, THostsEdit& editor)
    : formkit::Form(app, L"Neuen Host anlegen", 380, 130),
      Label1(add_control(ControlKind::Label, L"Label1", L"Domain:", 10, 14, 60, 16)),
      Edit1(add_control(ControlKind::Edit, L"Edit1", L"", 74, 10, 296, 21)),
      Label2(add_control(ControlKind::Label, L"Label2", L"Achtung: Ein Host beinhaltet nicht denselben Namen mit \"www.\"", 10,
                         42, 360, 16)),
      Label3(add_control(ControlKind::Label, L"Label3", L"davor, daf\u00fcr ist ein eigener Eintrag n\u00f6tig.", 10, 58,
                         360, 16)),
      Button1(add_control(ControlKind::Button, L"Button1", L"Erstellen", 290, 96, 80, 25)),
      main_(main),
      editor_(editor) {
    center_on_screen();
    panel::RegisterTranslatedForm(L"hosts_edit_new", *this);
    OnShow = [this] { FormShow(); };
    Button1.OnClick = [this] { Button1Click(); };
}

THostsEditNew::~THostsEditNew() { panel::ForgetTranslatedForm(*this); }

void THostsEditNew::FormShow() { TranslateForm(L"hosts_edit_new"); }

void THostsEditNew::Button1Click() {
    const std::wstring domain = Edit1.text();
    // A blank, "#" or line end in the name would make the line mean
    // something else; such a name is refused before anything changes.
    if (!IsValidHostName(domain)) {
        app().message_box(L"\"" + domain + L"\": " + main_.GetTranslatedString(L"fehler"), caption(),
                          MB_OK | MB_ICONERROR);
        return;
    }
    // Kept with any unsaved hand edits, which a successful save writes together with the new line.
    const std::wstring before = editor_.Memo1.text();
    editor_.Memo1.set_text(panel::AddHostEntry(before, domain));
    // The table follows the file: a domain whose line could not be written
    // is not listed either.
    if (!editor_.SaveMemo()) {
        editor_.Memo1.set_text(before);
        return;
    }
    main_.ZQuery1.set_sql(L"INSERT INTO  hosts (domain) VALUES (:domain)");
    main_.ZQuery1.bind("domain", domain);
    main_.ZQuery1.exec_sql();
    // After the insert, since GetList reuses ZQuery1 and has to read the new row.
    editor_.GetList();
    app().message_box(L"Host angelegt.", L"Fertig", MB_OK | MB_ICONINFORMATION);
    // Only success closes the dialog; a refused name or failed save returns earlier and leaves the
    // input for another try.
    close();
}
