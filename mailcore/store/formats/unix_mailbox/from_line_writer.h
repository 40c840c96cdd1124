// The text of a message as a Unix mailbox stores it: every line ends in
// CR LF, and a line that begins "From " is written as ">From ", so that
// nothing inside a message can be taken for the separator line of the next.
// A message whose first line begins "From " already carries its separator
// line (a message kept from another mailbox): that line becomes the
// separator, as Python's mailbox module and other mailbox writers take it,
// instead of being quoted into the place of the message's first header
// line. Works on the stream of blocks a copy writes, whatever the block
// bounds.
#pragma once

#include <string>

class from_line_writer {
public:
    // Starts a message whose separator line is written first: the message's
    // own "From " line when it begins with one, else this line (with its
    // CR LF). Without a call no separator is written.
    void begin(std::string separator);
    // Appends the stored form of the data to out.
    void put(const char* data, size_t count, std::string& out);
    // Ends the message: held-back bytes, then a line end when the message
    // did not end with one (the next separator must start a line).
    void finish(std::string& out);

private:
    void put_char(char c, std::string& out);
    void put_first_line_char(char c, std::string& out);
    void write_separator(std::string& out);
    void emit(char c, std::string& out);

    std::string line_start_;  // bytes at a line start that may still become "From "
    bool at_line_start_ = true;
    bool cr_pending_ = false;
    char last_ = '\n';
    bool empty_ = true;
    bool separator_pending_ = false;
    std::string separator_;   // the separator line to use when the message has none
    std::string first_line_;  // the message's first line while it may be its separator
};
