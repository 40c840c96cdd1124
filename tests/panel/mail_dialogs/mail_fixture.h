// The bench as the mail dialogs find an installation: the mail server's
// folder with its configuration file, the host name set up, and helpers to
// read the account files back.
#pragma once

#include <string>

#include "panel/core/main_window/tform1.h"
#include "tests/panel/dialog_bench/dialog_bench.h"

namespace mailtest {

inline void PrepareMailFolder(bench::DialogBench& bench) {
    // The values are chosen to reveal their source: the host differs from the hostname setting
    // stored below, and the port carries a trailing comment to strip. The POP3 and IMAP ports are
    // left out, so that a dialog has to fall back on its defaults.
    testsupport::write_file(bench.path("Tolvane\\Tolvane.ini"),
                            "[General]\r\nMYNAME: shipped.example\r\n\r\n[TolvaneS]\r\nServer_Port: 2525   # submission\r\n"
                            "Interface: 127.0.0.1\r\n\r\n[TolvaneP]\r\nMark_Read: 0\r\n\r\n[Tolvane]\r\ngullible: 1\r\n");
    // CreateDirectoryA makes only the last folder of a path, so Tolvane must exist by now.
    CreateDirectoryA(bench.path("Tolvane\\MAIL").c_str(), nullptr);
    bench.main().UpdateSetting(L"mail_settings", L"hostname", L"mail.example");
    bench.main().UpdateSetting(L"mail_settings", L"smtp", L"1");
}

// The marker keeps an absent file apart from an empty one, which would read as "".
inline std::string Read(bench::DialogBench& bench, const std::string& relative) {
    const std::string path = bench.path(relative);
    return testsupport::file_exists(path) ? testsupport::read_file(path) : std::string("<missing>");
}

inline bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would
    // pass as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The rows of mail_user as "username|name|smtp|pop3" lines.
inline std::string AccountRows(TForm1& main) {
    std::wstring rows;
    // Borrows the main window's own query object, replacing its SQL and closing its result; ORDER
    // BY keeps the text comparable between runs.
    main.ZQuery1.set_sql(L"SELECT username,name,smtp,pop3 FROM mail_user ORDER BY username");
    for (main.ZQuery1.open(); !main.ZQuery1.eof(); main.ZQuery1.next())
        rows += main.ZQuery1.field(0) + L"|" + main.ZQuery1.field(1) + L"|" + main.ZQuery1.field(2) + L"|" +
                main.ZQuery1.field(3) + L"\n";
    main.ZQuery1.close();
    return formkit::narrow(rows);
}

inline std::string StoredPassword(TForm1& main, const std::wstring& user) {
    main.ZQuery1.set_sql(L"SELECT passwort FROM mail_user WHERE username = :u");
    main.ZQuery1.bind("u", user);
    main.ZQuery1.open();
    // An unknown user and an empty stored password both come back as "".
    const std::wstring stored = main.ZQuery1.eof() ? L"" : main.ZQuery1.field(0);
    main.ZQuery1.close();
    return formkit::narrow(stored);
}

}  // namespace mailtest
