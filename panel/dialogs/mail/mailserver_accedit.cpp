/*
 * Edits one existing mail account. On show, the form loads the password and rights for the user
 * name its opener has filled in; on save, it checks the input, updates the files whose marks are
 * set, writes the database row, refreshes the account list and offers a restart. The marks are set
 * by the controls' events and cleared at the end of loading.
 */
#include "panel/dialogs/mail/mailserver_accedit.h"

#include <windows.h>

#include <optional>

#include "panel/core/main_window/tform1.h"
#include "panel/core/text/code_page.h"
#include "panel/core/translation/translate_form.h"
#include "panel/dialogs/mail/mail_account_files.h"
#include "panel/dialogs/mail/mail_server_state.h"
#include "panel/dialogs/mail/mailserver_config.h"
#include "panel/formkit/application.h"

TTolvaneMailServerAccEdit::TTolvaneMailServerAccEdit(formkit::Application& app, TForm1& main,
                                                     TTolvaneMailServerConfig& config)
    : formkit::Form(app, L"Account editieren", 352, 220),
      panel::MailAccountControls(*this, L"Speichern"),
      main_(main),
      config_(config) {
    // The name is the key to the row, the mailbox and the lines in both text files, so it is shown
    // but cannot be edited.
    username.set_enabled(false);
    center_on_screen();
    panel::RegisterTranslatedForm(L"tolvane_mailserver_accedit", *this);
    OnShow = [this] { FormShow(); };
    Button1.OnClick = [this] { Button1Click(); };
    passwort.OnChange = [this] { password_changed = true; };
    name.OnChange = [this] { name_changed = true; };
    smtp.OnClick = [this] { smtp_changed = true; };
    pop3.OnClick = [this] { pop3_changed = true; };
}

TTolvaneMailServerAccEdit::~TTolvaneMailServerAccEdit() { panel::ForgetTranslatedForm(*this); }

void TTolvaneMailServerAccEdit::FormShow() {
    const std::wstring user = username.text();
    std::wstring stored_password;
    main_.ZQuery1.set_sql(L"SELECT passwort,smtp,pop3 FROM mail_user WHERE username = :username");
    main_.ZQuery1.bind("username", user);
    main_.ZQuery1.open();
    if (!main_.ZQuery1.eof()) {
        // Undoes the steps of saving in reverse order: narrow the field, decrypt it, then decode
        // the code page bytes.
        stored_password = panel::FromCodePage(main_.DecryptString(formkit::narrow(main_.ZQuery1.field(0))), CP_ACP);
        smtp.set_checked(main_.ZQuery1.field(1) == L"1");
        pop3.set_checked(main_.ZQuery1.field(2) == L"1");
    }
    main_.ZQuery1.close();
    // The password the POP3 and IMAP modules check; an account without
    // that right has no password file and shows the one it was made with.
    const std::optional<std::wstring> in_file = panel::MailAccountFiles(main_.ProgramFolder + L"Tolvane\\").Password(user);
    passwort.set_text(in_file && !in_file->empty() ? *in_file : stored_password);
    // Comes after the fields are filled, so that values set by the program do not count as the
    // user's changes.
    password_changed = name_changed = smtp_changed = pop3_changed = false;
    TranslateForm(L"tolvane_mailserver_accedit");
}

void TTolvaneMailServerAccEdit::Button1Click() {
    const std::wstring user = username.text(), password = passwort.text(), full_name = name.text();
    // Checked before the first file is touched, so refused input changes nothing and the dialog
    // stays open.
    if (const std::wstring error = panel::MailAccountInputError(user, password, full_name); !error.empty()) {
        app().message_box(error, caption(), MB_OK | MB_ICONWARNING);
        return;
    }
    const panel::MailAccountFiles files(main_.ProgramFolder + L"Tolvane\\");
    // A right that is not ticked stays removed whatever else changed.
    if (smtp_changed || password_changed) {
        // Removing first makes this a replacement rather than a second line. If the password
        // changes while SMTP is not ticked, the old line goes and none is added.
        files.RemoveSmtpLines(user);
        if (smtp.checked()) files.AddSmtpLine(user, password);
    }
    if (pop3_changed || password_changed) {
        if (pop3.checked()) {
            // The folder comes first because PASSWD.ZF lies inside it. It may be missing when the
            // account did not have this right before.
            files.CreateMailbox(user);
            files.WritePasswordFile(user, password);
        } else {
            // Taking the right away empties only the password file; the mailbox and its mails
            // stay.
            files.EmptyPasswordFile(user);
        }
    }
    if (name_changed) {
        files.RemoveUserLines(user);
        files.AddUserLine(user, full_name);
    }
    // Unlike the files, the row is written with all four values whatever the marks say; values not
    // edited go back as they were shown.
    main_.ZQuery1.set_sql(L"UPDATE mail_user SET passwort = :passwort, name = :name, smtp = :smtp, pop3 = :pop3 "
                          L"WHERE username = :username");
    main_.ZQuery1.bind("passwort", formkit::widen(main_.EncryptString(panel::ToCodePage(password, CP_ACP))));
    main_.ZQuery1.bind("name", full_name);
    main_.ZQuery1.bind("smtp", smtp.checked() ? L"1" : L"0");
    main_.ZQuery1.bind("pop3", pop3.checked() ? L"1" : L"0");
    main_.ZQuery1.bind("username", user);
    main_.ZQuery1.exec_sql();

    main_.WriteTolvaneConfig();
    // Reads the table again, so it has to follow the UPDATE for the list behind this dialog to
    // show the new name.
    config_.LoadUsers();
    app().message_box(L"Benutzer ge\u00e4ndert.", L"Fertig", MB_OK | MB_ICONINFORMATION);
    panel::OfferMailServerRestart(main_, *this);
    close();
}
