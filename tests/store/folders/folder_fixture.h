// Mailboxes with folders of every format, and what a folder holds read back
// through the store.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "mailcore/store/folders/folder_operations.h"
#include "mailcore/store/formats/format_table.h"
#include "mailcore/store/messages/msgfile.h"
#include "tests/store/mailbox/mailbox_fixture.h"

namespace foldertest {

constexpr const char* kVersion2 = nullptr;  // the default format
constexpr const char* kUnix = "Unix Mailbox Format";
constexpr const char* kSystemwide = "Systemwide Folders";

// A message's bytes as its module hands them out.
inline std::string message_bytes(message_summary* summary) {
    std::string bytes;
    msgfile_handle handle = msgfile_open_message(summary, 0);
    if (!handle) return "<cannot open>";
    char block[4096];
    for (int got; (got = msgfile_read(handle, block, sizeof block)) > 0;) bytes.append(block, got);
    msgfile_close(handle);
    return bytes;
}

inline std::vector<message_summary*> listed(folder_record* folder) {
    std::vector<message_summary*> out;
    if (!folder || !folder->summaries) return out;
    for (list_node* node = folder->summaries->first; node; node = node->next)
        out.push_back(static_cast<message_summary*>(dlist_element(folder->summaries, node)));
    return out;
}

inline std::string text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// Windows messages an owner window received from the store.
struct Notice {
    UINT code;
    LPARAM argument;
    std::string subject;  // of the summary, for 1175 and 1176
};

class OwnerWindow {
public:
    OwnerWindow();
    ~OwnerWindow();
    HWND handle() const { return window_; }
    static std::vector<Notice>& notices();

private:
    HWND window_ = nullptr;
};

class Folders : public mailboxtest::Mailboxes {
protected:
    void SetUp() override {
        SetEnvironmentVariableA("MAI", nullptr);
        Mailboxes::SetUp();
    }
    void TearDown() override {
        Mailboxes::TearDown();
        SetEnvironmentVariableA("MAI", nullptr);
    }
    // The shared directory of the systemwide folders, set for the next opens.
    std::string share_folders() {
        std::string shared = dir.file("SHARED");
        CreateDirectoryA(shared.c_str(), nullptr);
        SetEnvironmentVariableA("MAI", shared.c_str());
        return shared;
    }
    std::string crlf_message(const std::string& subject, const std::string& body) const {
        return "From: Ann Example <ann@example.com>\r\nSubject: " + subject +
               "\r\nDate: Tue, 15 Dec 2026 10:20:30 +0100\r\n\r\n" + body;
    }
};

}  // namespace foldertest
