#include "panel/app/program_forms.h"

#include "panel/core/about/about_box.h"
#include "panel/core/basic_settings/basic_settings.h"
#include "panel/core/commands/dialog_registry.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/updates/updates_config.h"
#include "panel/core/updates/updates_install.h"
#include "panel/formkit/application.h"

// The main window first: its creation step runs before any dialog exists.
// Each dialog joins this list, in its place of the order, as it is built.
void create_program_forms(formkit::Application& app) {
    Form1 = new TForm1(app);
    AboutBox = new TAboutBox(app);
    BasicSettings = new TBasicSettings(app, *Form1);
    UpdatesConfig = new TUpdatesConfig(app, *Form1);
    UpdatesInstall = new TUpdatesInstall(app, *Form1);
    // The server dialogs of panel/dialogs/, each registered by its own file.
    panel::CreateRegisteredDialogs(app, *Form1);
}

// The reverse of creation.
void free_program_forms() {
    panel::FreeRegisteredDialogs();
    delete UpdatesInstall;
    UpdatesInstall = nullptr;
    delete UpdatesConfig;
    UpdatesConfig = nullptr;
    delete BasicSettings;
    BasicSettings = nullptr;
    delete AboutBox;
    AboutBox = nullptr;
    delete Form1;
    Form1 = nullptr;
}
