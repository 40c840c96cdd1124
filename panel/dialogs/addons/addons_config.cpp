/*
 * Shows the add-ons in two lists, available and installed, and lets the user install or remove the
 * selected one. The settings in section "addons" decide which list an add-on belongs to, and
 * LoadItems rebuilds both lists from them. Installing is handed to the installation dialog;
 * removing happens here, by deleting the folder and then setting the add-on to "0". The name in
 * the first column links a row to its catalogue entry.
 */
#include "panel/dialogs/addons/addons_config.h"

#include <windows.h>

#include <memory>

#include "panel/core/addons/addon_catalogue.h"
#include "panel/core/addons/folder_tree_delete.h"
#include "panel/core/commands/dialog_registry.h"
#include "panel/core/download/http_download.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/translation/translate_form.h"
#include "panel/dialogs/addons/addons_installation.h"
#include "panel/formkit/application.h"

using formkit::ControlKind;

namespace {

// Constructing this static object registers the dialog under its name at program start, with the
// function that creates it.
panel::DialogRegistration registration{L"AddonsConfig", [](formkit::Application& app, TForm1& main) {
                                           return std::make_unique<TAddonsConfig>(app, main);
                                       }};

// The order must match the rows LoadItems adds, and the name must stay first because the buttons
// read cell 0.
void add_columns(formkit::Control& list) {
    list.add_column(L"Software", 170);
    list.add_column(L"Version", 70);
    list.add_column(L"Groesse", 70);
    list.add_column(L"F\u00fcr", 70);
}

}  // namespace

TAddonsConfig::TAddonsConfig(formkit::Application& app, TForm1& main)
    : formkit::Form(app, L"Addon-Verwaltung", 420, 330),
      Label2(add_control(ControlKind::Label, L"Label2", L"Verf\u00fcgbare Addons:", 8, 8, 300, 16)),
      ListView1(add_control(ControlKind::ListView, L"ListView1", L"", 8, 26, 404, 110)),
      Label1(add_control(ControlKind::Label, L"Label1", L"Installierte Addons:", 8, 146, 300, 16)),
      ListView2(add_control(ControlKind::ListView, L"ListView2", L"", 8, 164, 404, 110)),
      Button1(add_control(ControlKind::Button, L"Button1", L"Installieren", 172, 290, 116, 25)),
      Button2(add_control(ControlKind::Button, L"Button2", L"Entfernen", 296, 290, 116, 25)),
      main_(main) {
    add_columns(ListView1);
    add_columns(ListView2);
    center_on_screen();
    panel::RegisterTranslatedForm(L"addons_config", *this);
    OnShow = [this] { FormShow(); };
    Button1.OnClick = [this] { Button1Click(); };
    Button2.OnClick = [this] { Button2Click(); };
    Timer1.OnTimer = [this] { Timer1Timer(); };
}

TAddonsConfig::~TAddonsConfig() { panel::ForgetTranslatedForm(*this); }

// The lists are reloaded at each showing, so changes made while the window was closed appear.
void TAddonsConfig::FormShow() {
    LoadItems();
    TranslateForm(L"addons_config");
}

// Only "1" counts as installed; a missing or different setting puts the add-on among the available
// ones. Both lists are cleared first, or a reload would show rows twice. The size column shows the
// installed size in one list and the available size in the other.
void TAddonsConfig::LoadItems() {
    ListView1.clear_rows();
    ListView2.clear_rows();
    for (const panel::Addon& addon : panel::Addons()) {
        if (main_.GetSetting(L"addons", addon.key) == L"1")
            ListView2.add_row({addon.name, addon.version, addon.size_installed, addon.for_server});
        else
            ListView1.add_row({addon.name, addon.version, addon.size_available, addon.for_server});
    }
}

void TAddonsConfig::Button1Click() {
    const int row = ListView1.selected_row();
    if (row < 0) {
        app().message_box(main_.GetTranslatedString(L"bitte_markieren"), L"", MB_OK);
        return;
    }
    // A dialog set in Installation takes precedence over the registered one. The cast gives null
    // when the dialog found is of another type, which is then reported as not available.
    TAddonsInstallation* installation =
        Installation ? Installation : dynamic_cast<TAddonsInstallation*>(panel::FindDialog(L"AddonsInstallation"));
    if (!installation) {
        main_.DialogNotAvailable(L"AddonsInstallation");
        return;
    }
    // An add-on is code the panel or the web server will run, and over plain
    // http nothing vouches for the archive: the administrator decides first.
    const panel::Addon* addon = panel::FindAddon(ListView1.cell(row, 0));
    const std::wstring server = main_.GetSetting(L"general", L"download_server");
    // The question appears only for a known add-on with a server configured and an address that is
    // not https. Any answer but OK leaves before the download starts.
    if (addon && !server.empty() && !panel::IsHttpsAddress(panel::AddonArchiveAddress(server, *addon)) &&
        app().message_box(L"Das Addon wird \u00fcber eine ungesicherte Verbindung (http) geladen; seine Herkunft kann "
                          L"nicht gepr\u00fcft werden. Trotzdem installieren?",
                          main_.GetTranslatedString(L"bestaetigen"), MB_OKCANCEL | MB_ICONWARNING) != IDOK)
        return;
    // Manager and App are set before the download starts, and the download starts before
    // show_modal, which does not return until the window is closed.
    installation->Manager = this;
    installation->App = ListView1.cell(row, 0);
    installation->StartDownload();
    installation->show_modal();
}

void TAddonsConfig::Button2Click() {
    const int row = ListView2.selected_row();
    if (row < 0) {
        app().message_box(main_.GetTranslatedString(L"bitte_markieren"), L"", MB_OK);
        return;
    }
    const panel::Addon* addon = panel::FindAddon(ListView2.cell(row, 0));
    if (!addon) return;
    const std::wstring folder = main_.ProgramFolder + addon->folder;
    std::wstring failure;
    // The setting changes only once the whole folder is gone. If something could not be deleted,
    // the add-on stays in the installed list and removal can be tried again.
    if (!panel::DeleteFolderTree(folder)) {
        failure = L"Der Ordner " + folder + L" konnte nicht vollst\u00e4ndig gel\u00f6scht werden.";
    } else {
        main_.UpdateSetting(L"addons", addon->key, L"0");
        // Only interpreter add-ons need the web server configuration rewritten, and this comes
        // after the setting has changed. If writing fails, the add-on remains removed and the
        // error takes the place of the success message.
        if (addon->interpreter) {
            try {
                main_.WriteApacheConfig();
            } catch (const std::exception& error) {
                failure = L"Die Webserver-Konfiguration konnte nicht geschrieben werden: " + formkit::widen(error.what());
            }
        }
    }
    if (failure.empty())
        app().message_box(main_.GetTranslatedString(L"addon_ent_erfolg"), main_.GetTranslatedString(L"hinweis"),
                          MB_OK | MB_ICONINFORMATION);
    else
        app().message_box(failure, L"Fehler", MB_OK | MB_ICONERROR);
    // Runs after a failure as well, so the lists and the main window's buttons follow the settings
    // as they now stand.
    LoadItems();
    main_.ShowAddonButtons();
}

// Switches itself off after one reload, so enabling the timer once gives a single refresh.
void TAddonsConfig::Timer1Timer() {
    LoadItems();
    Timer1.set_enabled(false);
}
