/*
 * Adds a local mail domain and has the core's configuration written again with it. The row has to
 * be inserted before WriteTolvaneConfig runs, since that call takes the domains from the database
 * and not as an argument. If it throws, the row is deleted and the exception passed on. Only after
 * it succeeds does the configuration dialog reload its list and the restart offer appear.
 */
#include "panel/dialogs/mail/mailserver_newdomain.h"

#include <windows.h>

#include "panel/core/main_window/tform1.h"
#include "panel/core/translation/translate_form.h"
#include "panel/dialogs/mail/mail_server_state.h"
#include "panel/dialogs/mail/mailserver_config.h"
#include "panel/formkit/application.h"

using formkit::ControlKind;

namespace {

constexpr wchar_t kDomainExists[] = L"Diese Domain ist bereits angelegt.";
constexpr wchar_t kDomainMissing[] = L"Bitte geben Sie eine Domain ein.";

}  // namespace

// config is held as a reference and used after the insert, so the configuration dialog must
// outlive this one.
TTolvaneMailServerNewDomain::TTolvaneMailServerNewDomain(formkit::Application& app, TForm1& main,
                                                         TTolvaneMailServerConfig& config)
    : formkit::Form(app, L"Neue Domain", 330, 110),
      Label1(add_control(ControlKind::Label, L"Label1", L"Domain:", 12, 16, 70, 16)),
      Edit1(add_control(ControlKind::Edit, L"Edit1", L"", 86, 12, 230, 21)),
      Label2(add_control(ControlKind::Label, L"Label2", L"(ohne \"www.\", z. B. example.com)", 86, 40, 230, 16)),
      Button1(add_control(ControlKind::Button, L"Button1", L"Erstellen", 206, 72, 110, 25)),
      main_(main),
      config_(config) {
    Edit1.set_hint(L"Achtung: Bitte geben Sie die Domain ohne www oder andere Prefixe ein.");
    center_on_screen();
    panel::RegisterTranslatedForm(L"tolvane_mailserver_newdomain", *this);
    OnShow = [this] { FormShow(); };
    Button1.OnClick = [this] { Button1Click(); };
}

TTolvaneMailServerNewDomain::~TTolvaneMailServerNewDomain() { panel::ForgetTranslatedForm(*this); }

void TTolvaneMailServerNewDomain::FormShow() { TranslateForm(L"tolvane_mailserver_newdomain"); }

void TTolvaneMailServerNewDomain::Button1Click() {
    const std::wstring domain = Edit1.text();
    // An empty name is turned away before the database is touched, and the dialog stays open for
    // another try.
    if (domain.empty()) {
        app().message_box(kDomainMissing, caption(), MB_OK | MB_ICONWARNING);
        return;
    }
    // Domain names compare without regard to case: a second spelling of one
    // domain would be a second [Domains] line for the same mail.
    main_.ZQuery1.set_sql(L"SELECT domain FROM mail_domains WHERE domain = :domain COLLATE NOCASE");
    main_.ZQuery1.bind("domain", domain);
    main_.ZQuery1.open();
    // The result is read before close and kept in known. With "example.com" stored, "Example.COM"
    // finds that row and is refused.
    const bool known = !main_.ZQuery1.eof();
    main_.ZQuery1.close();
    if (known) {
        app().message_box(kDomainExists, caption(), MB_OK | MB_ICONWARNING);
        return;
    }
    main_.ZQuery1.set_sql(L"INSERT INTO  mail_domains (domain) VALUES (:domain)");
    main_.ZQuery1.bind("domain", domain);
    main_.ZQuery1.exec_sql();
    try {
        main_.WriteTolvaneConfig();
    } catch (...) {
        // A name the configuration cannot hold leaves no row behind.
        main_.ZQuery1.set_sql(L"DELETE FROM mail_domains WHERE domain = :domain");
        // Matching the exact spelling is enough: the lookup above found no row in any spelling, so
        // this removes just the one inserted here.
        main_.ZQuery1.bind("domain", domain);
        main_.ZQuery1.exec_sql();
        // Passing the exception on skips the reload, the success message and close, so the list in
        // the configuration dialog never shows the refused name.
        throw;
    }
    config_.LoadDomains();
    app().message_box(L"Domain angelegt.", L"Fertig", MB_OK | MB_ICONINFORMATION);
    // The offer takes this form as an argument, so it comes before close.
    panel::OfferMailServerRestart(main_, *this);
    close();
}
