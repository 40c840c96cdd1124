// Unix mailboxes through the store: appends with their separator lines, the
// index rebuilt after another program changed the mailbox, deletion marks,
// and Python's mailbox module reading what the store wrote and the store
// reading what Python wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailcore/store/formats/unix_mailbox/unix_mailbox_index.h"
#include "tests/store/folders/folder_fixture.h"

using testsupport::file_exists;
using testsupport::read_file;
using testsupport::write_file;

namespace foldertest {
namespace {

using UnixMailbox = Folders;

std::string mailbox_file(const std::string& box, folder_record* folder) {
    return box + "\\" + text(folder->file_name, sizeof folder->file_name);
}

// Runs the referee script and waits for its output file; the fields of each
// record.
std::vector<std::vector<std::string>> referee(const std::string& mode, const std::string& mbox_name,
                                              const std::string& out_name) {
    std::string out_win = std::string(REFEREE_DIR_WIN) + "\\" + out_name;
    DeleteFileA(out_win.c_str());
    std::string command = std::string("\"") + PYTHON_WIN + "\" " + REFEREE_SCRIPT + " " + mode + " " +
                          REFEREE_DIR_UNIX + "/" + mbox_name + " " + REFEREE_DIR_UNIX + "/" + out_name;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return {};
    // Wine starts a Linux program without Windows handles worth closing.
    if (pi.hProcess) {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    for (int i = 0; i < 1200 && !file_exists(out_win); ++i) Sleep(50);
    std::string data = read_file(out_win);
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> fields;
    std::string field;
    for (char c : data) {
        if (c == '\x1f') {
            fields.push_back(field);
            field.clear();
        } else if (c == '\x1e') {
            records.push_back(fields);
            fields.clear();
        } else {
            field += c;
        }
    }
    return records;
}

std::string without_cr(std::string text) {
    std::string out;
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

TEST_F(UnixMailbox, AppendsIndexesAndDeletionMarks) {
    mailbox_record* mailbox = open_mailbox("ann", nullptr, 0);
    ASSERT_NE(mailbox, nullptr);
    folder_record* folder = folder_create(mailbox, kUnix, "Unix");
    ASSERT_NE(folder, nullptr);
    std::string name = text(folder->file_name, sizeof folder->file_name);
    EXPECT_EQ(name.substr(0, 3), "UNX");
    EXPECT_EQ(name.substr(name.size() - 4), ".MBX");
    for (int i = 0; i < 3; ++i) {
        std::string path = dir.file("m" + std::to_string(i));
        // Bare LF line ends, as another program may hand them over.
        ASSERT_TRUE(write_file(path, "From: A <a@example.com>\nSubject: n" + std::to_string(i) + "\n\nbody\n"));
        ASSERT_EQ(folder_import_message_file(folder, path.c_str(), nullptr, 0, 0), 1);
    }
    std::string stored = read_file(mailbox_file(box("ann"), folder));
    EXPECT_EQ(stored.substr(0, 13), "From ???@??? ");
    // "From ???@??? Www Mmm dd hh:mm:ss yyyy" and CR LF.
    EXPECT_EQ(stored.find("\r\n"), 37u);
    EXPECT_NE(stored.find("\r\nSubject: n1\r\n\r\nbody\r\n"), std::string::npos);

    ASSERT_EQ(folder_open(folder, nullptr, 0), 1);
    std::vector<message_summary*> messages = listed(folder);
    ASSERT_EQ(messages.size(), 3u);
    std::string id = text(messages[0]->id, sizeof messages[0]->id);
    EXPECT_EQ(id.substr(id.size() - 4), ".CNM");
    EXPECT_EQ(message_bytes(messages[1]), "From: A <a@example.com>\r\nSubject: n1\r\n\r\nbody\r\n");
    ASSERT_EQ(folder_delete_message(messages[1], 0), 1);
    folder_close(folder);
    // Deleted: no longer listed, its bytes still in the mailbox.
    ASSERT_EQ(folder_open(folder, nullptr, 0), 1);
    EXPECT_EQ(folder->messages, 2);
    EXPECT_EQ(read_file(mailbox_file(box("ann"), folder)), stored);
    folder_close(folder);

    // Another program appends: the next open rebuilds the index, which lists
    // the new message and forgets the deletion mark.
    ASSERT_TRUE(write_file(mailbox_file(box("ann"), folder),
                           stored + "From someone Thu Dec 17 10:00:00 2026\nSubject: outside\n\nadded\n"));
    ASSERT_EQ(folder_open(folder, nullptr, 0), 1);
    messages = listed(folder);
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_STREQ(messages[1]->subject, "n1");
    EXPECT_STREQ(messages[3]->subject, "outside");
    EXPECT_EQ(message_bytes(messages[3]), "Subject: outside\n\nadded\n");
    folder_close(folder);
    close_mailbox(mailbox, 0);
}

TEST_F(UnixMailbox, PythonReadsWhatTheStoreWrote) {
    mailbox_record* mailbox = open_mailbox("ann", nullptr, 0);
    ASSERT_NE(mailbox, nullptr);
    folder_record* folder = folder_create(mailbox, kUnix, "For Python");
    ASSERT_NE(folder, nullptr);
    struct Sent {
        std::string subject, from, body;
        std::string separator;  // a "From " line the message brings along
    };
    std::vector<Sent> sent = {
        {"plain", "Ann <ann@example.com>", "hello\r\n", ""},
        {"separator lookalikes", "Bob <bob@example.com>",
         "From the start\r\nFrom: a header line\r\n>From quoted once\r\nmid From line\r\n", ""},
        {"ends without line end", "Cy <cy@example.com>", "last", ""},
        // A message kept from another mailbox with its separator line: that
        // line is the separator here too, not a line of its header.
        {"kept from a mailbox", "Di <di@example.com>", "body\r\n", "From di@example.com Thu Dec 17 10:00:00 2026\r\n"},
        {"ends with an empty line", "Ed <ed@example.com>", "text\r\n\r\n", ""},
    };
    for (const Sent& s : sent) {
        std::string path = dir.file("in.txt");
        ASSERT_TRUE(write_file(path, s.separator + "From: " + s.from + "\r\nSubject: " + s.subject + "\r\n\r\n" +
                                         s.body));
        ASSERT_EQ(folder_import_message_file(folder, path.c_str(), nullptr, 0, 0), 1);
    }
    std::string stored = read_file(mailbox_file(box("ann"), folder));
    EXPECT_NE(stored.find("\r\nFrom di@example.com Thu Dec 17 10:00:00 2026\r\nFrom: Di"), std::string::npos)
        << stored;
    ASSERT_TRUE(CopyFileA(mailbox_file(box("ann"), folder).c_str(),
                          (std::string(REFEREE_DIR_WIN) + "\\store.mbx").c_str(), FALSE));
    auto records = referee("read", "store.mbx", "store.out");
    ASSERT_EQ(records.size(), sent.size()) << "python3 did not read the mailbox";
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(sent[i].subject);
        ASSERT_EQ(records[i].size(), 4u);
        EXPECT_EQ(records[i][0], sent[i].subject);
        EXPECT_EQ(records[i][1], sent[i].from);
        // Python reads the quoted form, as it reads every mailbox of this kind.
        std::string body = without_cr(sent[i].body);
        for (size_t at = 0; (at = body.find("From ", at)) != std::string::npos; at += 6)
            if (at == 0 || body[at - 1] == '\n') body.insert(at, ">");
        if (body.back() != '\n') body += '\n';
        EXPECT_EQ(without_cr(records[i][2]), body);
    }
    // Python and the store read every message of the mailbox byte for byte alike.
    ASSERT_EQ(folder_open(folder, nullptr, 0), 1);
    std::vector<message_summary*> messages = listed(folder);
    ASSERT_EQ(messages.size(), records.size());
    for (size_t i = 0; i < messages.size(); ++i) EXPECT_EQ(message_bytes(messages[i]), records[i][3]) << i;
    folder_close(folder);
    close_mailbox(mailbox, 0);
}

TEST_F(UnixMailbox, TheStoreReadsWhatPythonWrote) {
    auto records = referee("write", "python.mbx", "python.out");
    ASSERT_EQ(records.size(), 4u) << "python3 did not write the mailbox";
    ASSERT_TRUE(CopyFileA((std::string(REFEREE_DIR_WIN) + "\\python.mbx").c_str(), in_box("ann", "PYTHON.MBX").c_str(),
                          FALSE));
    mailbox_record* mailbox = open_mailbox("ann", nullptr, 0);
    ASSERT_NE(mailbox, nullptr);
    // Listed with an index made now.
    folder_record* folder = find_folder_by_name(mailbox, "PYTHON.MBX");
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(file_exists(in_box("ann", "PYTHON.ZFG")));
    ASSERT_EQ(folder_open(folder, nullptr, 0), 1);
    std::vector<message_summary*> messages = listed(folder);
    ASSERT_EQ(messages.size(), records.size());
    for (size_t i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(records[i][0]);
        EXPECT_EQ(std::string(messages[i]->subject), records[i][0]);
        // Byte for byte as Python reads it: without the empty line Python
        // writes after each message, which is no part of it.
        EXPECT_EQ(message_bytes(messages[i]), records[i][2]);
    }
    folder_close(folder);
    close_mailbox(mailbox, 0);
}

}  // namespace
}  // namespace foldertest
