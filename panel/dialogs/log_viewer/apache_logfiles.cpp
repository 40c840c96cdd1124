/*
 * Shows the Apache access and error logs of the main server or of a chosen virtual host, one log
 * per tab. Showing the form fills the host list; picking a host looks up its two log settings,
 * turns them into full paths and loads the end of each file into its memo. A path is remembered
 * only after its log has loaded, and the Notepad buttons open the remembered paths. The queries
 * run on the main window's query object, which is closed again after each use.
 */
#include "panel/dialogs/log_viewer/apache_logfiles.h"

#include <windows.h>
#include <commctrl.h>

#include <memory>

#include "panel/core/commands/dialog_registry.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/process/process_launch.h"
#include "panel/core/text/code_page.h"
#include "panel/core/translation/translate_form.h"
#include "panel/formkit/application.h"

using formkit::ControlKind;

namespace {

// Registers the dialog under its name during static initialisation; the lambda builds a new form
// on request and hands its ownership to the caller.
panel::DialogRegistration registration{L"ApacheLogfiles",
                                       [](formkit::Application& app, TForm1& main) {
                                           return std::make_unique<TApacheLogfiles>(app, main);
                                       },
                                       panel::DialogMode::Modeless};

// Puts a carriage return before each line feed that lacks one, because a multiline edit control
// breaks lines at CR LF. Pairs that are already complete stay as they are: "a\nb\r\nc" becomes
// "a\r\nb\r\nc". The reserved extra sixteenth is only a size hint; the string still grows past it
// when lines are short.
std::wstring with_crlf(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) out += L'\r';
        out += text[i];
    }
    return out;
}

std::wstring system_error_text(DWORD code) {
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // through the pointer, hence the cast; LocalFree has to release it. A code without a system
    // message leaves text null and yields the word "error" with the number.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring out = text ? text : L"error " + std::to_wstring(code);
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == L'\n' || out.back() == L'\r')) out.pop_back();
    return out;
}

}  // namespace

TApacheLogfiles::TApacheLogfiles(formkit::Application& app, TForm1& main)
    : formkit::Form(app, L"Apache Logdateien", 720, 440),
      ListView1(add_control(ControlKind::ListView, L"ListView1", L"", 8, 8, 200, 424)),
      PageControl1(add_control(ControlKind::PageControl, L"PageControl1", L"", 216, 8, 496, 424)),
      TabSheet1(add_control(ControlKind::TabSheet, L"TabSheet1", L"AccessLog", 0, 0, 0, 0, &PageControl1)),
      Memo1(add_control(ControlKind::Memo, L"Memo1", L"", 4, 4, 480, 350, &TabSheet1, WS_HSCROLL | ES_READONLY)),
      Button2(add_control(ControlKind::Button, L"Button2", L"Mit Notepad \u00f6ffnen", 4, 362, 140, 25, &TabSheet1)),
      TabSheet2(add_control(ControlKind::TabSheet, L"TabSheet2", L"ErrorLog", 0, 0, 0, 0, &PageControl1)),
      Memo2(add_control(ControlKind::Memo, L"Memo2", L"", 4, 4, 480, 350, &TabSheet2, WS_HSCROLL | ES_READONLY)),
      Button1(add_control(ControlKind::Button, L"Button1", L"Mit Notepad \u00f6ffnen", 4, 362, 140, 25, &TabSheet2)),
      main_(main) {
    ListView1.add_column(L"VHost", 190);
    // The zero-width column keeps the vhost id with its row but out of sight; ListView1SelectItem
    // reads it as the key of its query.
    ListView1.add_column(L"id", 0);
    // A log is as long as it is: the edit controls take what we give them.
    SendMessageW(Memo1.handle(), EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
    SendMessageW(Memo2.handle(), EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
    show_tab_sheet(TabSheet1);
    center_on_screen();
    panel::RegisterTranslatedForm(L"apache_logfiles", *this);
    OnShow = [this] { FormShow(); };
    ListView1.OnChange = [this] { ListView1SelectItem(); };
    Button1.OnClick = [this] { Button1Click(); };
    Button2.OnClick = [this] { Button2Click(); };
}

TApacheLogfiles::~TApacheLogfiles() { panel::ForgetTranslatedForm(*this); }

void TApacheLogfiles::FormShow() {
    GetList();
    TranslateForm(L"apache_logfiles");
}

void TApacheLogfiles::GetList() {
    ListView1.clear_items();
    // This has to stay the first row: ListView1SelectItem takes row 0 for the main server and does
    // not read its empty id.
    ListView1.add_row({L"Default", L""});
    main_.ZQuery1.set_sql(L"SELECT id,servername FROM vhost");
    main_.ZQuery1.open();
    while (!main_.ZQuery1.eof()) {
        ListView1.add_row({main_.ZQuery1.field(1), main_.ZQuery1.field(0)});
        main_.ZQuery1.next();
    }
    main_.ZQuery1.close();
}

std::wstring TApacheLogfiles::LogPath(const std::wstring& setting) const {
    std::wstring relative = setting;
    for (wchar_t& c : relative)
        if (c == L'/') c = L'\\';
    return main_.ProgramFolder + L"Apache2\\" + relative;
}

bool TApacheLogfiles::Load(const std::wstring& path, formkit::Control& memo) {
    // The web server keeps writing its logs: they are read while it may.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        app().message_box(path + L": " + system_error_text(GetLastError()), main_.GetTranslatedString(L"fehler"),
                          MB_OK | MB_ICONERROR);
        return false;
    }
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    std::string bytes;
    std::wstring note;
    // For a log of 5000000 bytes and the default ShownBytes of 4194304, reading starts at byte
    // 805696 and the note names that number. The cut goes by bytes, so the first line shown may be
    // incomplete.
    if (static_cast<unsigned long long>(size.QuadPart) > ShownBytes) {
        LARGE_INTEGER from{};
        from.QuadPart = size.QuadPart - static_cast<LONGLONG>(ShownBytes);
        SetFilePointerEx(file, from, nullptr, FILE_BEGIN);
        note = L"[... " + std::to_wstring(from.QuadPart) + L" bytes before this point are not shown ...]\r\n";
    }
    char buffer[65536];
    DWORD got = 0;
    // The loop has a limit of its own because the log may grow while it is read; it also ends at
    // the end of the file or at a failed read. A short read can make the last block overshoot the
    // limit, so the surplus is cut off below.
    while (bytes.size() < ShownBytes && ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(file);
    if (bytes.size() > ShownBytes) bytes.resize(ShownBytes);
    memo.set_text(note + with_crlf(panel::FromCodePage(bytes, CP_ACP)));
    return true;
}

void TApacheLogfiles::ListView1SelectItem() {
    const int row = ListView1.selected_row();
    // A change can also leave no row selected; the pages and the remembered paths then stay as
    // they are.
    if (row < 0) return;
    std::wstring access, error;
    if (row == 0) {
        access = main_.GetSetting(L"apache_settings", L"accesslog");
        error = main_.GetSetting(L"apache_settings", L"errorlog");
    } else {
        main_.ZQuery1.set_sql(L"SELECT accesslog,errorlog FROM vhost WHERE id = :id");
        main_.ZQuery1.bind("id", ListView1.cell(row, 1));
        main_.ZQuery1.open();
        if (!main_.ZQuery1.eof()) {
            access = main_.ZQuery1.field(0);
            error = main_.ZQuery1.field(1);
        }
        main_.ZQuery1.close();
    }
    // Each log on its own: one that cannot be read keeps its page as it
    // was and does not keep the other from showing.
    const std::wstring access_path = LogPath(access);
    if (Load(access_path, Memo1)) AccessLogPath = access_path;
    const std::wstring error_path = LogPath(error);
    if (Load(error_path, Memo2)) ErrorLogPath = error_path;
}

namespace {

// True when sheet is the tab in front: the page control's current selection is compared with the
// sheet's own index.
bool chosen_tab(const formkit::Control& sheet) {
    return SendMessageW(sheet.page_control(), TCM_GETCURSEL, 0, 0) == sheet.tab_index();
}

}  // namespace

void TApacheLogfiles::Button2Click() {
    if (!chosen_tab(TabSheet1)) return;
    // The quotes keep a path with spaces together as one argument for Notepad.
    panel::StartProcess(L"notepad.exe \"" + AccessLogPath + L"\"", SW_SHOWNORMAL);
}

void TApacheLogfiles::Button1Click() {
    if (!chosen_tab(TabSheet2)) return;
    panel::StartProcess(L"notepad.exe \"" + ErrorLogPath + L"\"", SW_SHOWNORMAL);
}
