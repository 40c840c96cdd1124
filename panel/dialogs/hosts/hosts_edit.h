// The hosts-file editor: the local test domains ("Fake-Domains") of table
// hosts, each mapped to 127.0.0.1 in the Windows hosts file, and the whole
// file for editing by hand. Opened modally from the web server's menu; form
// key "hosts_edit".
#pragma once

#include <string>

#include "panel/core/text/text_file_encoding.h"
#include "panel/formkit/form.h"

class TForm1;

class THostsEdit : public formkit::Form {
public:
    THostsEdit(formkit::Application& app, TForm1& main);
    ~THostsEdit() override;

    formkit::Control& Label1;
    formkit::Control& Label2;
    formkit::Control& ListView1;
    formkit::Control& Button3;
    formkit::Control& Button4;
    formkit::Control& GroupBox1;
    formkit::Control& Memo1;
    formkit::Control& Button1;
    formkit::Control& Button2;

    // The system's hosts file unless a test gives another.
    std::wstring HostsPath;

    void FormShow();
    void GetList();
    // The memo is the working copy of the file: every change is made in it,
    // then the whole memo replaces the file (through a file beside it and
    // one rename). False, after saying why, when it cannot.
    bool SaveMemo();
    // Removes the domain's line from the memo and saves it: Removed when
    // the file changed, NoLine when the file held no line for it (the memo
    // is saved all the same), NotSaved after saying why it could not be.
    enum class Deletion { Removed, NoLine, NotSaved };
    Deletion DeleteEntry(const std::wstring& entry);
    void Button1Click();
    void Button3Click();
    void Button4Click();

private:
    TForm1& main_;
    // False when the file exists but could not be read: the memo then does
    // not hold it, and writing the memo over it would lose it.
    bool file_loaded_ = false;
    // The encoding and line ends the file came in, kept when it is written.
    panel::TextFileForm form_;
};
