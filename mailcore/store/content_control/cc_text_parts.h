// The text parts of a message, decoded for scanning: made once per message
// and shared by every definition. A copy lives in memory up to 1 MB and in a
// temporary file beyond.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct cc_text_part {
    std::string text;  // the decoded copy in memory, or
    std::string path;  // its temporary file when it is large
    bool html = false;
    int32_t comments = 0;     // HTML comment tags (HTML parts)
    uint32_t findings = 0;    // the HTML findings (HTML parts)
    long long bytes = 0;      // the decoded copy's size
};

// Walks the message once (multiparts nested up to 32 deep); every part whose
// main type is TEXT is decoded from Base64 or quoted-printable into a copy of
// its own, an HTML part also stripped of its markup. Past 256 parts the rest
// of the text goes into the last copy, so a message of countless parts costs
// no more copies. False when the message cannot be read.
bool extract_cc_text_parts(const char* message_path, std::vector<cc_text_part>& parts);
void delete_cc_text_parts(std::vector<cc_text_part>& parts);
