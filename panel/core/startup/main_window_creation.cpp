// The main window's creation and show steps.
#include "panel/core/main_window/tform1.h"
#include "panel/core/startup/creation_choices.h"
#include "panel/core/startup/hosts_repair.h"
#include "panel/core/translation/translate_form.h"
#include "panel/formkit/application.h"
#include "panel/formkit/color_scheme.h"

void TForm1::FormCreate() {
    app().OnMinimize = [this] { AppMinimize(); };

    // A hosts file that cannot be read or saved is left as it is.
    repair_localhost_entry(hosts_file_path());

    IsPortable = PortableBuild;

    ZConnection1.set_database(ProgramFolder + L"settings.s3db");
    ZConnection1.connect();
    Delay(25);

    app().set_hint_hide_pause(hint_hide_pause_ms(GetSetting(L"general", L"hint_delay")));

    LangCode = lang_code_for(GetSetting(L"general", L"lang"));

    if constexpr (PortableBuild) MakeAppsPortable();

    // A changed theme takes effect at the next start.
    if (const wchar_t* style = style_for_theme(GetSetting(L"general", L"theme"))) {
        for (formkit::Control* button : {&JvArrowButton1, &JvArrowButton2, &JvArrowButton3}) {
            button->set_left(button->left() - 10);
        }
        app().set_color_scheme(formkit::find_color_scheme(style));
    }
}

void TForm1::FormShow() {
    // The set-up dialogs' portable locks come with those dialogs.
    if constexpr (PortableBuild) FilezillaCreateButton.set_enabled(false);
    // Ends by arranging the four server groups.
    TranslateForm(L"main");
    ShowAddonButtons();
    SetProxy();
}
