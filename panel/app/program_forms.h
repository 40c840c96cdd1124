// Every form of the panel is created once at start, in a fixed order, and
// lives until the program ends.
#pragma once

namespace formkit {
class Application;
}

void create_program_forms(formkit::Application& app);
void free_program_forms();
