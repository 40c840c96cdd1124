/*
 * Creates a mail account from the dialog's input, in the database and in the core's files.
 * Button1Click lets the input pass two checks, its form and whether the user exists, before
 * anything is written. The mailbox comes first, then the row, then the files that the chosen
 * rights call for. At the end the configuration dialog reloads its list through config_ and a
 * restart of the server is offered.
 */
#include "panel/dialogs/mail/mailserver_newacc.h"

#include <windows.h>

#include "panel/core/main_window/tform1.h"
#include "panel/core/text/code_page.h"
#include "panel/core/translation/translate_form.h"
#include "panel/dialogs/mail/mail_account_files.h"
#include "panel/dialogs/mail/mail_server_state.h"
#include "panel/dialogs/mail/mailserver_config.h"
#include "panel/formkit/application.h"

namespace {

constexpr wchar_t kAccountExists[] = L"Ein Account mit diesem Benutzernamen existiert bereits.";
constexpr wchar_t kNoMailbox[] = L"Das Postfach des Accounts konnte nicht angelegt werden.";

}  // namespace

// The input fields and Button1 come from MailAccountControls. Form is the first base and so is
// already built when *this is handed to it. config is kept as a reference and must outlive this
// dialog.
TTolvaneMailServerNewAcc::TTolvaneMailServerNewAcc(formkit::Application& app, TForm1& main,
                                                   TTolvaneMailServerConfig& config)
    : formkit::Form(app, L"Neuer Account", 352, 220),
      panel::MailAccountControls(*this, L"Einrichten"),
      main_(main),
      config_(config) {
    center_on_screen();
    panel::RegisterTranslatedForm(L"tolvane_mailserver_newacc", *this);
    OnShow = [this] { FormShow(); };
    Button1.OnClick = [this] { Button1Click(); };
}

TTolvaneMailServerNewAcc::~TTolvaneMailServerNewAcc() { panel::ForgetTranslatedForm(*this); }

void TTolvaneMailServerNewAcc::FormShow() { TranslateForm(L"tolvane_mailserver_newacc"); }

// The core knows users without regard to case, so neither a row nor a line
// of the user list may name the user in another spelling.
bool TTolvaneMailServerNewAcc::AccountExists(const std::wstring& user) {
    main_.ZQuery1.set_sql(L"SELECT username FROM mail_user WHERE username = :username COLLATE NOCASE");
    main_.ZQuery1.bind("username", user);
    main_.ZQuery1.open();
    const bool row = !main_.ZQuery1.eof();
    main_.ZQuery1.close();
    // A user counts as taken if either place has the name, so a leftover line without a row blocks
    // it too. With "anna" stored, "Anna" is refused. The list is consulted only when no row was
    // found.
    return row || panel::MailAccountFiles(main_.ProgramFolder + L"Tolvane\\").Listed(user);
}

void TTolvaneMailServerNewAcc::Button1Click() {
    const std::wstring user = username.text(), password = passwort.text(), full_name = name.text();
    if (const std::wstring error = panel::MailAccountInputError(user, password, full_name); !error.empty()) {
        app().message_box(error, caption(), MB_OK | MB_ICONWARNING);
        return;
    }
    if (AccountExists(user)) {
        app().message_box(kAccountExists, caption(), MB_OK | MB_ICONWARNING);
        return;
    }
    const panel::MailAccountFiles files(main_.ProgramFolder + L"Tolvane\\");
    // Made before the row, so a mailbox that cannot be created ends the run with no account in the
    // database or the user list.
    if (!files.CreateMailbox(user)) {
        app().message_box(kNoMailbox, caption(), MB_OK | MB_ICONERROR);
        return;
    }
    main_.ZQuery1.set_sql(
        L"INSERT INTO  mail_user  (username,passwort,name,smtp,pop3) VALUES (:username,:passwort,:name,:smtp,:pop3)");
    main_.ZQuery1.bind("username", user);
    // The row holds the password as EncryptString returns it from the ANSI code page bytes; the
    // file calls below are given the text as typed.
    main_.ZQuery1.bind("passwort", formkit::widen(main_.EncryptString(panel::ToCodePage(password, CP_ACP))));
    main_.ZQuery1.bind("name", full_name);
    main_.ZQuery1.bind("smtp", smtp.checked() ? L"1" : L"0");
    main_.ZQuery1.bind("pop3", pop3.checked() ? L"1" : L"0");
    main_.ZQuery1.exec_sql();

    // The rights decide which files are written, while the user line is added in either case. With
    // SMTP ticked and POP3 cleared, the row holds smtp "1" and pop3 "0", and the user gets an SMTP
    // line but no password file.
    if (pop3.checked()) files.WritePasswordFile(user, password);
    files.AddUserLine(user, full_name);
    if (smtp.checked()) files.AddSmtpLine(user, password);

    config_.LoadUsers();
    app().message_box(L"Account angelegt.", L"Fertig", MB_OK | MB_ICONINFORMATION);
    panel::OfferMailServerRestart(main_, *this);
    close();
}
