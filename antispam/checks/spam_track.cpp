/*
 * Keeps a spam count per recipient by loading the whole text file, raising one line's count or
 * adding a line, and saving the file again. A missing file starts as an empty list.
 */
#include "antispam/checks/spam_track.h"

#include <windows.h>

#include <cstdlib>

#include "antispam/checks/header_tests.h"
#include "antispam/lib/line_list.h"
#include "antispam/lib/text_utils.h"

namespace skorvel {

void TrackSpamRecipient(const TSkorvelSettings& settings, const std::string& recipient) {
    const std::string path = settings.bayDataDir + "spamtrck.txt";
    TMyStringList lines;
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) lines.LoadFromFile(path);
    const std::string wanted = LowerCase(recipient);
    bool found = false;
    // Stops at the first matching line; later duplicates of the address stay as they are.
    for (std::size_t i = 0; i < lines.Count() && !found; ++i) {
        const std::string line(lines[i]);
        const std::size_t eq = line.find('=');
        // With no '=' the whole line is the name and the value is empty.
        const std::string name = line.substr(0, eq);
        if (LowerCase(name) != wanted) continue;
        const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        char* end = nullptr;
        long long count = std::strtoll(value.c_str(), &end, 10);
        // A count that is empty, negative or followed by other text restarts: "a@b=7" becomes 8,
        // but "a@b=7x" becomes 1.
        if (value.empty() || *end != '\0' || count < 0) count = 0;
        lines.Put(i, name + "=" + std::to_string(count + 1));
        found = true;
    }
    if (!found) lines.Add(recipient + "=1");
    lines.SaveToFile(path);
}

}  // namespace skorvel
