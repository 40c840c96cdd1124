// The text of a message as a Unix mailbox stores it: every line ends in
// CR LF, and a line that begins "From " is written as ">From ", so that
// nothing inside a message can be taken for the separator line of the next.
// Works on the stream of blocks a copy writes, whatever the block bounds.
#pragma once

#include <string>

class from_line_writer {
public:
    // Appends the stored form of the data to out.
    void put(const char* data, size_t count, std::string& out);
    // Ends the message: held-back bytes, then a line end when the message
    // did not end with one (the next separator must start a line).
    void finish(std::string& out);

private:
    void put_char(char c, std::string& out);
    void emit(char c, std::string& out);

    std::string line_start_;  // bytes at a line start that may still become "From "
    bool at_line_start_ = true;
    bool cr_pending_ = false;
    char last_ = '\n';
    bool empty_ = true;
};
