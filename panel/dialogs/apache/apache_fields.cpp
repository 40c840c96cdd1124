/*
 * Helpers that move web-server settings between their stored text and the dialog controls, and
 * check input before it is stored. The Show and Choose functions fill controls, and their
 * counterparts read back the text to store. The two checks show their own message and return
 * false, so a caller only has to stop.
 */
#include "panel/dialogs/apache/apache_fields.h"

#include <windows.h>

#include "panel/core/main_window/tform1.h"
#include "panel/dialogs/apache/port_field.h"
#include "panel/dialogs/mysql/mysql_server.h"
#include "panel/formkit/application.h"

namespace panel {

void AddAccessLogLevels(formkit::Control& box) {
    for (const wchar_t* level : {L"common", L"combined"}) box.add_item(level);
}

void AddErrorLogLevels(formkit::Control& box) {
    for (const wchar_t* level : {L"debug", L"info", L"notice", L"warn", L"error", L"crit", L"alert", L"emerg"})
        box.add_item(level);
}

// Clears the selection first, so an unknown text does not leave the previous line chosen. The
// comparison is exact, including case, and the first match wins.
void ChooseEntry(formkit::Control& box, const std::wstring& text) {
    box.set_item_index(-1);
    for (int i = 0; i < box.item_count(); ++i)
        if (box.item(i) == text) {
            box.set_item_index(i);
            return;
        }
}

std::wstring ChosenEntry(const formkit::Control& box) {
    return box.item_index() < 0 ? std::wstring() : box.item(box.item_index());
}

void ShowErrorPage(formkit::Control& box, formkit::Control& file, const std::wstring& stored) {
    const bool standard = stored == L"default";
    box.set_checked(standard);
    file.set_text(standard ? L"" : stored);
}

// Reverse of ShowErrorPage: a ticked box wins over whatever the field holds, and an unticked box
// with an empty field gives an empty value.
std::wstring ErrorPageValue(const formkit::Control& box, const formkit::Control& file) {
    return box.checked() ? L"default" : file.text();
}

bool DocumentRootAllowed(formkit::Form& form, TForm1& main, const std::wstring& root) {
    // Outside the portable edition the first operand accepts every folder. Otherwise rfind from
    // position 0 can match only at the start: with docroot C:\http, C:\http\shop passes and
    // D:\shop does not.
    if (!main.IsPortable || root.rfind(main.GetSetting(L"apache_settings", L"docroot"), 0) == 0) return true;
    form.app().message_box(main.GetTranslatedString(L"problem_dokumentenv") + L"\n\n" +
                               main.GetTranslatedString(L"problem_dokumentenv_1"),
                           main.GetTranslatedString(L"fehler"), MB_OK | MB_ICONERROR);
    return false;
}

bool HostAddressUsable(formkit::Form& form, TForm1& main, const formkit::Control& address,
                       const formkit::Control& port) {
    const std::wstring host = address.text();
    // Blanks, quotes and angle brackets separate or enclose arguments in Apache's configuration
    // syntax, so they cannot be part of an address.
    if (host.empty() || host.find_first_of(L" \t<>\"") != std::wstring::npos) {
        form.app().message_box(L"Bitte geben Sie eine Host-IP an (* f\u00fcr alle Adressen).", form.caption(),
                               MB_OK | MB_ICONERROR);
        return false;
    }
    // An empty port is allowed and skips the number check.
    if (!port.text().empty() && !PortNumber(port.text())) {
        form.app().message_box(main.GetTranslatedString(L"port_zahl"), form.caption(), MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

// Only arms the timer and returns at once; the restart itself does not happen in this call.
void OfferWebServerRestart(TForm1& main, formkit::Form& form) {
    if (!WebServerRuns(main)) return;
    if (form.app().message_box(main.GetTranslatedString(L"apache_restart_yn"), main.GetTranslatedString(L"bestaetigen"),
                               MB_YESNO | MB_ICONWARNING) == IDYES)
        main.ApacheRestartTimer.set_enabled(true);
}

}  // namespace panel
