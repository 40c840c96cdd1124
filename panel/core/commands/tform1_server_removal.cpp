// Removing a server from the remove menu of its start button: stop it,
// unregister its service, and only once the service (or the process) is
// really gone show the group as not set up and report success.
#include <windows.h>

#include "panel/core/main_window/tform1_parts.h"
#include "panel/core/process/process_launch.h"
#include "panel/core/servers/server_table.h"
#include "panel/formkit/application.h"
#include "panel/core/process/process_search.h"
#include "panel/core/servers/service_status.h"

using panel::ServerId;

namespace {

constexpr const wchar_t* kSetUpAgain =
    L"Eine Neueinrichtung ist \u00fcber \"Einrichten\" jederzeit wieder m\u00f6glich.";

constexpr int kGonePollMs = 250;

struct Removal {
    const wchar_t* question;  // built-in text, or null: translated "mysql_entf_ask"
    const wchar_t* stop_service;
    const wchar_t* uninstall_image;  // relative to the panel's folder
    const wchar_t* uninstall_switches;
    int process_wait_ms;
    bool service_wait_blocks;  // sleep without handling messages between stop and uninstall
    const wchar_t* not_set_up;  // built-in label text, or null: translated "nicht_eingerichtet"
    const wchar_t* success_id;  // null: the built-in web-server text
};

const Removal& RemovalOf(ServerId id) {
    static const Removal web{
        L"Apache-Webserver entfernen?\n\nHinweis: Dies betrifft nur den Dienst und die Einstellungen, Dokumente "
        L"bleiben selbstverst\u00e4ndlich enthalten.\n",
        L"net stop ApacheServer", L"Apache2\\bin\\httpd.exe", L" -k uninstall -n ApacheServer", 2000, false, nullptr,
        nullptr};
    static const Removal database{nullptr, L"net stop MySQL", L"mysql\\bin\\mysqld.exe", L" --remove", 1500, true,
                                  L"Nicht eingerichtet.", L"mysql_ent_erfolg"};
    static const Removal ftp{
        L"FileZilla FTP-Sever entfernen?\n\nHinweis: Dies betrifft nur den Dienst, Daten bleiben "
        L"selbstverst\u00e4ndlich enthalten.\n",
        L"net stop FileZillaServer", L"filezilla\\FileZilla server.exe", L" /uninstall", 0, true,
        L"Nicht eingerichtet.", L"filezilla_ent_erfolg"};
    static const Removal mail{
        L"Tolvane/32 Mailserver entfernen?\n\nHinweis: Dies betrifft nur den Dienst und evtl. einige Einstellungen, "
        L"Dokumente bleiben selbstverst\u00e4ndlich enthalten.\n",
        L"net stop Tolvane32Monitoring", L"q32m.exe", L" -u", 2000, false, nullptr, L"tolvane_ent_erfolg"};
    switch (id) {
    case ServerId::Web: return web;
    case ServerId::Database: return database;
    case ServerId::Ftp: return ftp;
    default: return mail;
    }
}

std::wstring crlf(std::wstring text) {
    for (size_t at = 0; (at = text.find(L'\n', at)) != std::wstring::npos; at += 2) text.insert(at, 1, L'\r');
    return text;
}

}  // namespace

bool TForm1::RemoveServer(ServerId id) {
    const panel::ServerInfo& server = panel::Server(id);
    const Removal& removal = RemovalOf(id);

    const std::wstring question =
        removal.question ? crlf(std::wstring(removal.question) + kSetUpAgain) : GetTranslatedString(L"mysql_entf_ask");
    if (app().message_box(question, L"Vantora", MB_YESNO | MB_ICONQUESTION) != IDYES) return false;

    const bool service_mode = id == ServerId::Ftp || GetSetting(L"general", server.mode_key) == L"1";
    const std::wstring image = server.image ? ProgramFolder + server.image : std::wstring();
    if (!service_mode) {
        KillTask(image);
        Delay(removal.process_wait_ms);
    } else {
        parts_->RunKonsole(removal.stop_service);
        if (removal.service_wait_blocks)
            Sleep(2000);
        else
            Delay(2000);
        parts_->RunKonsole(panel::QuoteArgument(ProgramFolder + removal.uninstall_image) + removal.uninstall_switches);
    }

    // The commands above report nothing back; what counts is whether the
    // service (or the process) is gone.
    auto gone = [&] {
        return service_mode ? panel::ServiceGetStatus(nullptr, server.service) == -1
                            : panel::FindProcessesByImage(image, true).empty();
    };
    for (int waited = 0; !gone() && waited < RemovalWaitMs; waited += kGonePollMs) Delay(kGonePollMs);
    if (!gone()) {
        const bool english = LangCode == L"en";
        const std::wstring what = service_mode ? (english ? L"The service \"" : L"Der Dienst \"") + std::wstring(server.service) +
                                                     (english ? L"\" is still registered." : L"\" ist noch eingetragen.")
                                               : (english ? L"The server's process is still running."
                                                          : L"Der Prozess des Servers l\u00e4uft noch.");
        app().message_box(what + (english ? L"\r\nThe server has not been removed; see the log."
                                          : L"\r\nDer Server wurde nicht entfernt; siehe Protokoll."),
                          GetTranslatedString(L"fehler"), MB_OK | MB_ICONERROR);
        return false;
    }

    parts_->ShowGroupState(id, panel::ServerState::NotSetUp);
    if (removal.not_set_up) parts_->SetGroupText(id, removal.not_set_up);
    UpdateSetting(L"general", server.install_key, L"0");

    if (removal.success_id)
        app().message_box(GetTranslatedString(removal.success_id), GetTranslatedString(L"hinweis"),
                          MB_OK | MB_ICONINFORMATION);
    else
        app().message_box(L"Der Apache-Webserver wurde erfolgreich entfernt.", L"Hinweis", MB_OK | MB_ICONINFORMATION);
    return true;
}
