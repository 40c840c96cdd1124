// The open dialog for SQL scripts ("SQL-Script (*.sql)|*.sql").
#pragma once

#include <string>
#include <vector>

namespace formkit {
class Form;
}

namespace panel {

// The chosen files as full paths; empty when cancelled.
std::vector<std::wstring> ChooseScripts(formkit::Form& owner, bool several);

}  // namespace panel
