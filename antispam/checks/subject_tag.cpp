#include "antispam/checks/subject_tag.h"

#include "antispam/lib/text_utils.h"

namespace skorvel {

namespace {

template <typename Change>
void for_subject_lines(TMyStringList& lines, Change change) {
    for (std::size_t i = 0; i < lines.Count(); ++i) {
        const std::string& line = lines[i];
        if (line.empty()) return;  // end of the header
        if (StartsWith(UpperCase(line), "SUBJECT")) {
            std::string changed = line;
            if (change(changed)) lines.Put(i, std::move(changed));
        }
    }
}

}  // namespace

void AddSubjectTag(const TSkorvelSettings& settings, TMyStringList& lines) {
    if (settings.Subject.empty()) return;
    const std::string mark = "[" + settings.Subject + "]";
    for_subject_lines(lines, [&](std::string& line) {
        if (line.find(mark) != std::string::npos) return false;
        const std::string left = TextBefore(line, ":");
        const std::string right = TextAfter(line, ":");
        if (left == right) return false;  // no colon
        line = left + ": " + mark + right;
        return true;
    });
}

void RemoveSubjectTag(const TSkorvelSettings& settings, TMyStringList& lines) {
    if (settings.Subject.empty()) return;
    const std::string mark = "[" + settings.Subject + "]";
    for_subject_lines(lines, [&](std::string& line) {
        if (line.find(mark) == std::string::npos) return false;
        const std::string left = TextBefore(line, mark);
        const std::string right = TextAfter(line, mark);
        if (left == right) return false;
        line = left + right;
        return true;
    });
}

}  // namespace skorvel
