// The panel's program block with one addition: a first start arms the main
// window's restart timer at once, as the update installer does after it has
// replaced the executable. The start it makes ("restart") only runs.
#include <windows.h>

#include "panel/core/main_window/tform1.h"
#include "panel/core/startup/handoff.h"
#include "panel/formkit/application.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    formkit::Application app;
    std::wstring first = first_command_line_parameter();
    run_handoff(app, first);
    app.set_title(kApplicationTitle);
    TForm1 form(app);
    form.show();
    if (first != L"restart") form.AppRestartTimer.set_enabled(true);
    app.run();
    return 0;
}
