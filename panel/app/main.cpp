// vantora.exe: hand-off to a running panel, then the forms and the loop.
#include <windows.h>

#include "panel/app/program_forms.h"
#include "panel/core/startup/handoff.h"
#include "panel/formkit/application.h"
#include "panel/formkit/form.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    formkit::Application app;
    run_handoff(app, first_command_line_parameter());
    app.set_title(kApplicationTitle);
    create_program_forms(app);
    app.main_form()->show();
    app.run();
    free_program_forms();
    return 0;
}
