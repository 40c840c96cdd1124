// What the web-server dialogs share: the log-level lists, the error-page
// fields (a "use the standard page" box and a file field per code), and the
// question whether to restart the running web server.
#pragma once

#include <string>

class TForm1;
namespace formkit {
class Control;
class Form;
}

namespace panel {

void AddAccessLogLevels(formkit::Control& box);  // "common", "combined"
void AddErrorLogLevels(formkit::Control& box);   // "debug" to "emerg"

// Selects the line with that text; none when the list has no such line.
void ChooseEntry(formkit::Control& box, const std::wstring& text);
// The selected line; empty when none is selected.
std::wstring ChosenEntry(const formkit::Control& box);

// A stored error page: "default" ticks the box and empties the field; any
// other value unticks it and shows the value.
void ShowErrorPage(formkit::Control& box, formkit::Control& file, const std::wstring& stored);
std::wstring ErrorPageValue(const formkit::Control& box, const formkit::Control& file);

// The portable edition keeps every host's document root inside the main
// one; says so (a box owned by form) and gives false for one outside it.
bool DocumentRootAllowed(formkit::Form& form, TForm1& main, const std::wstring& root);

// A host's address and port as the web server can take them: an address
// ("*" for every one) and a port of 1 to 65535 or none. Says what is wrong
// (a box owned by form) and gives false otherwise.
bool HostAddressUsable(formkit::Form& form, TForm1& main, const formkit::Control& address,
                       const formkit::Control& port);

// When the web server runs, asks (owned by form) whether to restart it and
// on Yes arms the main window's restart timer.
void OfferWebServerRestart(TForm1& main, formkit::Form& form);

}  // namespace panel
