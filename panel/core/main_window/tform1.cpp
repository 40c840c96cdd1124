/*
 * Builds the main window and ties it to the application. The constructor lays out the controls,
 * fills the menus, binds the events, shows the tray icon, registers the form for translation and
 * runs FormCreate as its last step, when everything else is in place. The destructor takes back
 * what the form left with the translation code and the application. The heights have to add up to
 * the window's 500 pixels: 41 for the header, 344 for the groups, 92 for the log and 23 for the
 * strip.
 */
#include "panel/core/main_window/tform1.h"

#include <windows.h>

#include "panel/core/translation/translate_form.h"
#include "panel/formkit/application.h"

using formkit::ControlKind;

// Starts as null, and the constructor does not assign it in its own body.
TForm1* Form1 = nullptr;
// The start value is English, although most captions written in the constructor and in BuildMenus
// are German.
std::wstring LangCode = L"en";

namespace {

// A COLORREF keeps blue in its high byte, so this is 0x00FF0000 and not 0x000000FF.
constexpr COLORREF kNotSetUpBlue = RGB(0, 0, 255);
constexpr wchar_t kSponsorCaption[] = L"www.vantora.example.org";

}  // namespace

// Layout in pixels: a 41-pixel header, the four server groups stacked in a
// 344-pixel band, then the log above a 23-pixel link strip. In each group
// the set-up and configuration buttons share one place (17,32), the start
// button (with its drop-down part) and the stop button another (417,32).
TForm1::TForm1(formkit::Application& app, std::wstring folder)
    : formkit::Form(app, L"Vantora", 552, 500),
      Panel1(add_control(ControlKind::Panel, L"Panel1", L"", 0, 0, 552, 41)),
      JvArrowButton1(add_control(ControlKind::Button, L"JvArrowButton1", L"Konfiguration", 398, 10, 89, 25)),
      JvArrowButton2(add_control(ControlKind::Button, L"JvArrowButton2", L"Tools", 322, 10, 63, 25)),
      JvArrowButton3(add_control(ControlKind::Button, L"JvArrowButton3", L"?", 501, 10, 43, 25)),
      GroupBox1(add_control(ControlKind::GroupBox, L"GroupBox1", L"Apache und PHP", 0, 41, 552, 81)),
      GroupBox4(add_control(ControlKind::GroupBox, L"GroupBox4", L"MySQL-Server", 0, 122, 552, 80)),
      GroupBox3(add_control(ControlKind::GroupBox, L"GroupBox3", L"Filezilla FTP-Server", 0, 202, 552, 82)),
      GroupBox2(add_control(ControlKind::GroupBox, L"GroupBox2", L"Tolvane/32 Mail-Server", 0, 284, 552, 88)),
      Label1(add_control(ControlKind::Label, L"Label1", L"Nicht eingerichtet", 160, 48, 115, 16, &GroupBox1)),
      Label4(add_control(ControlKind::Label, L"Label4", L"Nicht eingerichtet", 160, 48, 115, 16, &GroupBox4)),
      Label3(add_control(ControlKind::Label, L"Label3", L"Nicht eingerichtet", 160, 48, 115, 16, &GroupBox3)),
      Label2(add_control(ControlKind::Label, L"Label2", L"Nicht eingerichtet", 160, 48, 115, 16, &GroupBox2)),
      ApacheCreateButton(add_control(ControlKind::Button, L"ApacheCreateButton", L"Einrichten", 17, 32, 113, 33, &GroupBox1)),
      MySQLCreateButton(add_control(ControlKind::Button, L"MySQLCreateButton", L"Einrichten", 17, 32, 113, 33, &GroupBox4)),
      FilezillaCreateButton(add_control(ControlKind::Button, L"FilezillaCreateButton", L"Einrichten", 17, 32, 113, 33, &GroupBox3)),
      MailCreateButton(add_control(ControlKind::Button, L"MailCreateButton", L"Einrichten", 17, 32, 113, 33, &GroupBox2)),
      ApacheConfigButton(add_control(ControlKind::Button, L"ApacheConfigButton", L"Konfiguration", 17, 32, 113, 33, &GroupBox1)),
      MySQLConfigButton(add_control(ControlKind::Button, L"MySQLConfigButton", L"Konfiguration", 17, 32, 113, 33, &GroupBox4)),
      FileZillaConfigButton(add_control(ControlKind::Button, L"FileZillaConfigButton", L"Konfiguration", 17, 32, 113, 33, &GroupBox3)),
      MailConfigButton(add_control(ControlKind::Button, L"MailConfigButton", L"Konfiguration", 17, 32, 113, 33, &GroupBox2)),
      ApacheStartButton(add_control(ControlKind::Button, L"ApacheStartButton", L"Start", 417, 32, 94, 33, &GroupBox1)),
      MySQLStartButton(add_control(ControlKind::Button, L"MySQLStartButton", L"Start", 417, 32, 94, 33, &GroupBox4)),
      FileZillaStartButton(add_control(ControlKind::Button, L"FileZillaStartButton", L"Start", 417, 32, 94, 33, &GroupBox3)),
      MailStartButton(add_control(ControlKind::Button, L"MailStartButton", L"Start", 417, 32, 94, 33, &GroupBox2)),
      ApacheStartDrop(add_control(ControlKind::Button, L"ApacheStartDrop", L"", 511, 32, 19, 33, &GroupBox1)),
      MySQLStartDrop(add_control(ControlKind::Button, L"MySQLStartDrop", L"", 511, 32, 19, 33, &GroupBox4)),
      FileZillaStartDrop(add_control(ControlKind::Button, L"FileZillaStartDrop", L"", 511, 32, 19, 33, &GroupBox3)),
      MailStartDrop(add_control(ControlKind::Button, L"MailStartDrop", L"", 511, 32, 19, 33, &GroupBox2)),
      ApacheStopButton(add_control(ControlKind::Button, L"ApacheStopButton", L"Stop", 417, 32, 113, 33, &GroupBox1)),
      MySQLStopButton(add_control(ControlKind::Button, L"MySQLStopButton", L"Stop", 417, 32, 113, 33, &GroupBox4)),
      FileZillaStopButton(add_control(ControlKind::Button, L"FileZillaStopButton", L"Stop", 417, 32, 113, 33, &GroupBox3)),
      MailStopButton(add_control(ControlKind::Button, L"MailStopButton", L"Stop", 417, 32, 113, 33, &GroupBox2)),
      Memo1(add_control(ControlKind::Memo, L"Memo1", L"Vantora is ready.\r\n   ", 0, 385, 552, 92)),
      Panel4(add_control(ControlKind::Panel, L"Panel4", L"", 0, 477, 552, 23)),
      AppRestartTimer(*this, 500, false),
      ZQuery1(ZConnection1),
      ProgramFolder(std::move(folder)) {
    // The labels carry the numbers of their group boxes, which do not follow the order on screen:
    // from top to bottom they are 1 for Apache, 4 for MySQL, 3 for FileZilla and 2 for mail.
    for (formkit::Control* status : {&Label1, &Label4, &Label3, &Label2}) {
        status->set_font(L"Tahoma", 10, true);
        status->set_font_color(kNotSetUpBlue);
    }
    // All four buttons get the same bitmap. Each sits at 417 + 94 = 511 and is 19 wide, so start
    // button and drop-down part together cover the 113 pixels of the stop button.
    for (formkit::Control* drop : {&ApacheStartDrop, &MySQLStartDrop, &FileZillaStartDrop, &MailStartDrop})
        drop->set_image(DropArrow());
    Panel4.set_font(L"Tahoma", 8, true);
    Panel4.set_text(kSponsorCaption);
    Panel4.set_hand_cursor(true);
    // The log is not cut at the edit control's default 30,000 characters;
    // the oldest lines go instead (see memo_lines.h).
    SendMessageW(Memo1.handle(), EM_SETLIMITTEXT, 0, 0);
    for (formkit::Control* hidden : {&JvArrowButton2, &MySQLStopButton, &FileZillaStopButton, &MailStopButton})
        hidden->set_visible(false);
    // The menus are built before BindEvents and before the form is registered for translation, so
    // their entries exist by then.
    BuildMenus();
    BindEvents();
    TrayIcon1.set_hint(L"Vantora");
    TrayIcon1.BalloonTitle = L"Info";
    TrayIcon1.BalloonFlags = NIIF_INFO;
    // The icon gets a pointer to the form's own menu, not a menu of its own.
    TrayIcon1.Menu = &TrayPopup;
    // Shown after hint and menu are set, so the icon does not appear without them.
    TrayIcon1.set_visible(true);
    center_on_screen();

    // Uses the member, since the folder parameter was moved from in the initializer list and its
    // content can no longer be relied on.
    panel::SetLanguageFolder(ProgramFolder);
    panel::RegisterTranslatedForm(L"main", *this);

    // The main form from the start: a hand-off message handled while the
    // creation step waits for messages must end the program.
    app.set_main_form(this);
    // The handlers are set before FormCreate, because messages handled while that step waits can
    // already call for them.
    OnShow = [this] { FormShow(); };
    AppRestartTimer.OnTimer = [this] { AppRestartTimerTimer(); };
    UpdateTimer.OnTimer = [this] { UpdateTimerTimer(); };
    // The application keeps this closure with a bare pointer to the form, so the destructor has to
    // clear it.
    app.OnMessage = [this](MSG& msg, bool& handled) { ApplicationEvents1Message(msg, handled); };
    // As the framework does, an error in the creation step is shown in an
    // error box and ends the step; the window still comes up.
    app.run_handler([this] { FormCreate(); });
}

// Runs before the members and the base class go, so the controls still exist while the form is
// taken out of the translation list.
TForm1::~TForm1() {
    panel::ForgetTranslatedForm(*this);
    // The form owns the bitmap the four drop-down buttons share, so it is deleted once, here.
    if (drop_arrow_) DeleteObject(drop_arrow_);
    // A message arriving after this point would otherwise be passed to a form that is gone.
    app().OnMessage = nullptr;
    app().OnMinimize = nullptr;
}

// A small down-pointing triangle, drawn rather than taken from a symbol
// font that a system may lack.
HBITMAP TForm1::DropArrow() {
    // Drawn on the first call and reused, so the constructor's loop makes one bitmap for four
    // buttons. The system colours are read at that first call, and a later change of them does not
    // alter the arrow.
    if (drop_arrow_) return drop_arrow_;
    constexpr int kWidth = 7, kHeight = 4;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made to match the screen, not the new memory DC: that one starts with a monochrome bitmap,
    // and a bitmap compatible with it would have no colours.
    drop_arrow_ = CreateCompatibleBitmap(screen, kWidth, kHeight);
    HGDIOBJ previous = SelectObject(dc, drop_arrow_);
    RECT all{0, 0, kWidth, kHeight};
    // A new bitmap's pixels are undefined, so the whole area is painted first, in the button
    // colour. The brush belongs to the system and must not be deleted.
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
    // Each row loses one pixel on both sides: row 0 covers x 0 to 6, row 1 covers 1 to 5, row 2
    // covers 2 to 4, and row 3 is the tip at x 3. With a width of 7, four rows end in a single
    // pixel.
    for (int row = 0; row < kHeight; ++row)
        for (int x = row; x < kWidth - row; ++x) SetPixel(dc, x, row, GetSysColor(COLOR_BTNTEXT));
    // The bitmap has to leave the DC before the DC is deleted and before the buttons use it, as a
    // bitmap can be selected into only one DC at a time.
    SelectObject(dc, previous);
    DeleteDC(dc);
    // A DC from GetDC is released, while the one from CreateCompatibleDC above is deleted.
    ReleaseDC(nullptr, screen);
    return drop_arrow_;
}

// Fills the form's popup menus; run it once, as a second run would add the entries again. The
// first argument is the name by which item() finds an entry, the second its text. No name is used
// twice here, even across menus, which is why similar entries carry different numbers. Each
// submenu is filled through the reference add returned, before its parent gets the next entry.
void TForm1::BuildMenus() {
    OptionsPopupMenu1.add(L"Grundeinstellungen4", L"Grundeinstellungen");
    OptionsPopupMenu1.add(L"N2", L"-");
    OptionsPopupMenu1.add(L"Updates1", L"Updates");
    OptionsPopupMenu1.add(L"Addons1", L"Addons");
    OptionsPopupMenu1.add(L"N3", L"-");
    formkit::MenuItem& languages = OptionsPopupMenu1.add(L"Languages1", L"&Languages");
    languages.add(L"English1", L"English");
    languages.add(L"GermanDeutsch1", L"German (Deutsch)");

    // The one entry added to this menu starts hidden, as does the button captioned Tools.
    ToolsPopupMenu.add(L"SQLiteDatabaseBrowser1", L"SQLite DatabaseBrowser").set_visible(false);

    HelpPopup.add(L"Webseite1", L"Vantora Homepage");
    HelpPopup.add(L"Forum1", L"Vantora Forum");
    HelpPopup.add(L"N4", L"-");
    HelpPopup.add(L"ber1", L"\u00dcber...");

    ApacheConfigPopup.add(L"localhostffnen1", L"localhost \u00f6ffnen");
    ApacheConfigPopup.add(L"htdocsffnen1", L"htdocs-Ordner \u00f6ffnen");
    ApacheConfigPopup.add(L"N5", L"-");
    // The & marks the following letter as the entry's access key, here A.
    formkit::MenuItem& apache = ApacheConfigPopup.add(L"ApacheWebserver1", L"&Apache");
    apache.add(L"Grundeinstellungen1", L"Grundeinstellungen");
    apache.add(L"Benutzerkontondern1", L"Service-Benutzerkonto \u00e4ndern");
    apache.add(L"N6", L"-");
    // A third level: the two entries for directory protection hang below the Apache submenu, not
    // below the popup itself.
    formkit::MenuItem& protection = apache.add(L"Verzeichnisschutz1", L"Verzeichnisschutz (htaccess)");
    protection.add(L"Erstellen1", L"Erstellen");
    protection.add(L"Entfernen4", L"Entfernen");
    apache.add(L"VHostsDomains1", L"Domain-Konfig. (vhosts)");
    apache.add(L"N7", L"-");
    apache.add(L"Logfiles1", L"Logdateien");
    formkit::MenuItem& php = ApacheConfigPopup.add(L"PHP1", L"&PHP");
    php.add(L"Einstellungen2", L"Einstellungen");
    php.add(L"N8", L"-");
    php.add(L"phpinfo1", L"phpinfo()");
    php.add(L"myini1", L"php.ini \u00f6ffnen");
    // add returns the new entry, so the chained call puts the test below Perl. Hiding Perl further
    // down takes the test out of reach with it.
    ApacheConfigPopup.add(L"Perl1", L"Perl").add(L"HalloWeltTest2", L"\"Hallo Welt\"-Test");
    formkit::MenuItem& python = ApacheConfigPopup.add(L"Python1", L"Python");
    python.add(L"Konsole1", L"Konsole");
    python.add(L"HalloWeltTest1", L"\"Hallo Welt\"-Test");
    ApacheConfigPopup.add(L"N9", L"-");
    ApacheConfigPopup.add(L"N1ClickInstallation1", L"1-Click-Installation");
    ApacheConfigPopup.add(L"FakeDomains1", L"&Fake-Domains (hosts)");
    // Shown once their add-ons are installed (ShowAddonButtons).
    ApacheConfigPopup.item(L"Perl1").set_visible(false);
    ApacheConfigPopup.item(L"Python1").set_visible(false);

    MySQLConfigPopup.add(L"PHPMyAdmin1", L"PHPMyAdmin");
    // Starts hidden, while the rest of this menu shows from the start.
    MySQLConfigPopup.add(L"MySQLWorkbench1", L"MySQL Workbench").set_visible(false);
    MySQLConfigPopup.add(L"N10", L"-");
    MySQLConfigPopup.add(L"Grundeinstellungen2", L"Einstellungen");
    MySQLConfigPopup.add(L"ServiceBenutzerkontondern1", L"Service-Benutzerkonto \u00e4ndern");
    MySQLConfigPopup.add(L"N11", L"-");
    formkit::MenuItem& import = MySQLConfigPopup.add(L"Datenbankimportieren1", L"Datenbank(en) importieren");
    import.add(L"EinzelneDatei1", L"Einzelne Datei");
    import.add(L"MultiImport1", L"Multi-Import");
    MySQLConfigPopup.add(L"Datenbankenexportieren1", L"Datenbank(en) exportieren");
    MySQLConfigPopup.add(L"N12", L"-");
    MySQLConfigPopup.add(L"myinibearbeiten1", L"my.ini \u00f6ffnen");

    FileZillaConfigPopup.add(L"Grundeinstellungen3", L"Grundeinstellungen");
    formkit::MenuItem& rights = FileZillaConfigPopup.add(L"Benutzerrechte1", L"Zugriffsrechte");
    rights.add(L"Benutzer1", L"Benutzer");
    rights.add(L"Gruppen1", L"Gruppen");
    FileZillaConfigPopup.add(L"N13", L"-");
    FileZillaConfigPopup.add(L"ServiceBenutzerkontondern2", L"Service-Benutzerkonto \u00e4ndern");
    FileZillaConfigPopup.add(L"N14", L"-");
    FileZillaConfigPopup.add(L"FileZillaInterface1", L"FileZilla Interface");

    TolvaneConfigPopup.add(L"Einstellungen1", L"Einstellungen");
    TolvaneConfigPopup.add(L"ServiceBenutzerkontondern3", L"Service-Benutzerkonto \u00e4ndern");
    TolvaneConfigPopup.add(L"N15", L"-");
    TolvaneConfigPopup.add(L"TolvaneInterface1", L"Tolvane Interface");

    // One menu per server, each with a single entry of its own name, so the entry chosen already
    // tells which server is meant. The numbers follow no order: 2 is Apache, 1 MySQL, 3 FileZilla
    // and 5 mail.
    ApacheEntfMenu.add(L"Entfernen2", L"Entfernen");
    MySQLEntfMenu.add(L"Entfernen1", L"Entfernen");
    FileZillaEntfMenu.add(L"Entfernen3", L"Entfernen");
    MailEntfMenu.add(L"Entfernen5", L"Entfernen");

    // The menu that TrayIcon1.Menu points to.
    TrayPopup.add(L"ffnen1", L"\u00d6ffnen");
    TrayPopup.add(L"Beenden1", L"Beenden");
    TrayPopup.add(L"N16", L"-");
    // Start and stop entries are numbered in menu order: 1 Apache, 2 MySQL, 3 FTP, 4 mail. The
    // group boxes are numbered differently, with MySQL as 4 and mail as 2, so a number cannot be
    // carried over from one to the other.
    formkit::MenuItem& web = TrayPopup.add(L"Apache1", L"Apache");
    web.add(L"Start1", L"Start");
    web.add(L"Stop1", L"Stop");
    formkit::MenuItem& database = TrayPopup.add(L"MySQL1", L"MySQL");
    database.add(L"Start2", L"Start");
    database.add(L"Stop2", L"Stop");
    formkit::MenuItem& ftp = TrayPopup.add(L"FTPServer1", L"FTP-Server");
    ftp.add(L"Start3", L"Start");
    ftp.add(L"Stop3", L"Stop");
    formkit::MenuItem& mail = TrayPopup.add(L"MailServer1", L"Mail-Server");
    mail.add(L"Start4", L"Start");
    mail.add(L"Stop4", L"Stop");
}
