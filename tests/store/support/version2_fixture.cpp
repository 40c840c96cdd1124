/*
 * Builds a folder in memory as a master image with matching index records, stores the two as a
 * pair of files, and reads such a pair back for checking. build notes each message's offset while
 * the master grows; write turns the records into bytes and passes both strings to write_raw, which
 * also takes bytes that a test has damaged itself. Writing and reading derive the index path by
 * the same rule, so a master path is enough to find both files.
 */
#include "tests/store/support/version2_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tests/support/test_support.h"

namespace v2fixture {

// The body grows by whole lines until it reaches body_bytes, so it may run over. With 200 bytes
// asked for, message 1 gets 8 lines of 25 bytes, exactly 200, and message 12 gets 8 lines of 26,
// which is 208.
std::string make_message(int number, size_t body_bytes) {
    char head[256];
    snprintf(head, sizeof head,
             "From: Sender %d <s%d@example.org>\r\nSubject: Message %d\r\nDate: Mon, 3 Feb 2025 10:%02d:00 +0100\r\n"
             "Message-Number: %d\r\n\r\n",
             number, number, number, number % 60, number);
    std::string text = head;
    std::string line = "Body line of message " + std::to_string(number) + ".\r\n";
    while (text.size() < strlen(head) + body_bytes) text += line;
    return text;
}

layout build(const std::vector<message>& messages, const char* display_name) {
    layout folder;
    folder_header header{};
    strncpy(header.name, display_name, sizeof header.name - 1);
    folder.master.assign(reinterpret_cast<const char*>(&header), sizeof header);
    for (size_t i = 0; i < messages.size(); ++i) {
        IMESSAGE record{};
        record.flags = messages[i].flags;
        // Taken before the bytes are appended, so the first message starts right after the folder
        // header.
        record.offset = static_cast<uint32_t>(folder.master.size());
        record.record_number = static_cast<uint16_t>(i);
        std::string id = messages[i].id.empty() ? "W" + std::to_string(1000000 + i) + ".CNF" : messages[i].id;
        strncpy(record.id, id.c_str(), sizeof record.id - 1);
        strncpy(record.from, "Sender", sizeof record.from - 1);
        snprintf(record.subject, sizeof record.subject, "Message %zu", i);
        // The Ctrl+Z added below is not counted, so the next offset is this one plus length plus
        // 1.
        record.length = static_cast<uint32_t>(messages[i].bytes.size());
        folder.master += messages[i].bytes;
        folder.master += '\x1A';
        folder.records.push_back(record);
    }
    return folder;
}

std::string index_bytes(const std::vector<IMESSAGE>& records) {
    return std::string(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(IMESSAGE));
}

static std::string index_path(const std::string& master_path) {
    return master_path.substr(0, master_path.rfind('.')) + ".ZFI";
}

void write_raw(const std::string& master_path, const std::string& master, const std::string& index) {
    testsupport::write_file(master_path, master);
    testsupport::write_file(index_path(master_path), index);
}

void write(const std::string& master_path, const layout& folder) {
    write_raw(master_path, folder.master, index_bytes(folder.records));
}

std::vector<IMESSAGE> read_index(const std::string& master_path) {
    std::string bytes = testsupport::read_file(index_path(master_path));
    // The division drops an incomplete record at the end of the index.
    std::vector<IMESSAGE> records(bytes.size() / sizeof(IMESSAGE));
    if (!records.empty()) memcpy(records.data(), bytes.data(), records.size() * sizeof(IMESSAGE));
    return records;
}

folder_header read_header(const std::string& master_path) {
    std::string bytes = testsupport::read_file(master_path);
    folder_header header{};
    memcpy(&header, bytes.data(), std::min(bytes.size(), sizeof header));
    return header;
}

std::vector<std::string> live_messages(const std::string& master_path) {
    std::string master = testsupport::read_file(master_path);
    std::vector<std::string> texts;
    for (const IMESSAGE& record : read_index(master_path)) {
        if (record.flags & MSG_DELETED) continue;
        // substr would throw for such an offset, so a marker text stands in and shows up in the
        // comparison.
        if (record.offset > master.size()) {
            texts.push_back("<offset past the end>");
            continue;
        }
        std::string text = master.substr(record.offset, record.length);
        // substr cuts the length at the end of the file, so the following byte is located from
        // what was really read; -1 is passed when there is none.
        size_t after = static_cast<size_t>(record.offset) + text.size();
        if (!text.empty())
            text.resize(v2_message_bytes(static_cast<uint32_t>(text.size()), text.back(),
                                         after < master.size() ? static_cast<unsigned char>(master[after]) : -1));
        texts.push_back(text);
    }
    return texts;
}

std::vector<std::string> sorted(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

}  // namespace v2fixture
