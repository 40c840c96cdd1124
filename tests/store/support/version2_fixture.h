// Version-2 folders written byte by byte for the tests, sound or damaged on
// purpose, and what a folder holds read back the way the store reads it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "mailcore/store/formats/format_module.h"
#include "mailcore/store/formats/version2/version2_layout.h"

namespace v2fixture {

// "From:", "Subject:", "Date:" and "Message-Number:" lines, a blank line and
// a body of about body_bytes bytes that names the number.
std::string make_message(int number, size_t body_bytes = 200);

struct message {
    message(std::string text, uint32_t message_flags = 0, std::string message_id = {})
        : bytes(std::move(text)), flags(message_flags), id(std::move(message_id)) {}
    std::string bytes;  // without the Ctrl+Z
    uint32_t flags;
    std::string id;     // empty: "W" and the number
};

struct layout {
    std::string master;  // header + messages, each followed by Ctrl+Z
    std::vector<IMESSAGE> records;
};

// The files of a sound folder holding the messages in order.
layout build(const std::vector<message>& messages, const char* display_name = "Inbox");
std::string index_bytes(const std::vector<IMESSAGE>& records);

// Writes both files; the index path is the master's with ".ZFI".
void write(const std::string& master_path, const layout& folder);
void write_raw(const std::string& master_path, const std::string& master, const std::string& index);

std::vector<IMESSAGE> read_index(const std::string& master_path);
folder_header read_header(const std::string& master_path);

// Every live (not deleted) message as the store reads it: from its offset,
// its recorded length (without a Ctrl+Z that length counts as its end mark).
std::vector<std::string> live_messages(const std::string& master_path);

// The messages as sorted texts, to compare folders regardless of order.
std::vector<std::string> sorted(std::vector<std::string> texts);

}  // namespace v2fixture
