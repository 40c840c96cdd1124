// The web server's access and error logs of the main server or of one
// virtual host, with a button that opens each in Notepad. The one dialog
// shown beside the main window without blocking it; form key
// "apache_logfiles".
#pragma once

#include <string>

#include "panel/formkit/form.h"

class TForm1;

class TApacheLogfiles : public formkit::Form {
public:
    TApacheLogfiles(formkit::Application& app, TForm1& main);
    ~TApacheLogfiles() override;

    formkit::Control& ListView1;
    formkit::Control& PageControl1;
    formkit::Control& TabSheet1;  // AccessLog
    formkit::Control& Memo1;
    formkit::Control& Button2;
    formkit::Control& TabSheet2;  // ErrorLog
    formkit::Control& Memo2;
    formkit::Control& Button1;

    // The logs last shown (empty until a host was chosen).
    std::wstring AccessLogPath;
    std::wstring ErrorLogPath;
    // The most of a log's end that is shown; a longer log shows its last
    // part, after a line saying so.
    std::size_t ShownBytes = 4 * 1024 * 1024;

    void FormShow();
    void GetList();
    void ListView1SelectItem();
    void Button1Click();
    void Button2Click();

    // The full path of a stored log setting ("logs/access.log").
    std::wstring LogPath(const std::wstring& setting) const;

private:
    // Fills memo from the file; false (after saying why) when it cannot be read.
    bool Load(const std::wstring& path, formkit::Control& memo);
    TForm1& main_;
};
